#include "parse/rest_transport.h"

#include "parse/bounded_reply.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace parse {

Q_LOGGING_CATEGORY(lcTransport, "parse.transport", QtInfoMsg)

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

const char *verbOf(RestTransport::Method method)
{
    switch (method) {
    case RestTransport::Method::Get: return "GET";
    case RestTransport::Method::Post: return "POST";
    case RestTransport::Method::Put: return "PUT";
    case RestTransport::Method::Delete: return "DELETE";
    }
    return "GET";
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ParseError connectionError(QString message)
{
    return ParseError{ParseError::ConnectionFailed, std::move(message), 0};
}

} // namespace

std::optional<ParseError> refuseInsecureUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return connectionError(QStringLiteral("The server address is not a valid URL."));
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return std::nullopt;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        if (isLoopbackHost(url.host()))
            return std::nullopt;
        return connectionError(QStringLiteral("Refusing an unencrypted connection to %1: use https or wss.")
                                   .arg(url.host()));
    }
    return connectionError(QStringLiteral("Unsupported scheme \"%1\" in the server address.").arg(url.scheme()));
}

RestTransport::RestTransport(ClientSettings settings) : m_settings(std::move(settings)) {}

QCoro::Task<Result<QJsonValue>> RestTransport::send(Request request)
{
    QUrl url = m_settings.serverUrl;
    if (auto refused = refuseInsecureUrl(url))
        co_return *refused;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QLatin1Char('/') + request.path);

    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("X-Parse-Application-Id", m_settings.applicationId.toUtf8());
    networkRequest.setRawHeader("X-Parse-Client-Key", m_settings.clientKey.toUtf8());
    if (!request.sessionToken.isEmpty())
        networkRequest.setRawHeader("X-Parse-Session-Token", request.sessionToken.toUtf8());
    networkRequest.setRawHeader("Accept", "application/json");
    const auto timeout = request.timeout.count() > 0 ? request.timeout : m_settings.requestTimeout;
    networkRequest.setTransferTimeout(static_cast<int>(timeout.count()));

    QByteArray data;
    if (request.rawBody) {
        data = *request.rawBody;
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 request.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                               : request.contentType);
    } else if (request.body) {
        data = request.body->isArray() ? QJsonDocument(request.body->toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(request.body->toObject()).toJson(QJsonDocument::Compact);
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }

    const char *verb = verbOf(request.method);
    guardRequest(networkRequest);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    switch (request.method) {
    case Method::Get: reply.reset(m_network.get(networkRequest)); break;
    case Method::Post: reply.reset(m_network.post(networkRequest, data)); break;
    case Method::Put: reply.reset(m_network.put(networkRequest, data)); break;
    case Method::Delete: reply.reset(m_network.deleteResource(networkRequest)); break;
    }
    // The body is bounded while it arrives: a server that never ends it must not fill memory.
    const qint64 limit = request.maxReplyBytes > 0 ? request.maxReplyBytes : m_settings.maxReplyBytes;
    BoundedReply bounded(reply.get(), limit);
    co_await reply.get();

    // Qt also sets error() for statuses of 400 and more; the status decides.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    qCDebug(lcTransport).noquote() << verb << request.path << status;
    const bool timedOut =
        reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
    switch (bounded.ending()) {
    case BoundedReply::Ending::whole:
        break;
    case BoundedReply::Ending::tooLarge:
        qCWarning(lcTransport).noquote() << verb << request.path << "answer larger than" << limit << "bytes, aborted";
        co_return ParseError{ParseError::ReplyTooLarge,
                             QStringLiteral("The server's answer is larger than %1 MB; it was not read.")
                                 .arg(double(limit) / (1024 * 1024), 0, 'g', 4),
                             0};
    case BoundedReply::Ending::redirectedElsewhere:
        qCWarning(lcTransport).noquote() << verb << request.path << "redirected to another address, not followed";
        co_return connectionError(QStringLiteral("The server redirected the request to another address."));
    case BoundedReply::Ending::cutOff:
        qCWarning(lcTransport).noquote() << verb << request.path << status << "answer cut off";
        co_return connectionError(
            timedOut ? QStringLiteral("The server stopped answering before the end of its answer.")
                     : QStringLiteral("The server's answer was cut off: %1").arg(reply->errorString()));
    case BoundedReply::Ending::noAnswer:
        if (timedOut)
            co_return connectionError(QStringLiteral("The server did not answer in time."));
        co_return connectionError(QStringLiteral("Could not reach the server: %1").arg(reply->errorString()));
    }

    const QByteArray answer = bounded.takeBody();
    QJsonParseError parseError{};
    const QJsonDocument document = answer.trimmed().isEmpty() ? QJsonDocument()
                                                              : QJsonDocument::fromJson(answer, &parseError);
    const bool validJson = answer.trimmed().isEmpty() || parseError.error == QJsonParseError::NoError;

    if (status >= 400) {
        const QJsonObject body = document.object();
        ParseError error{ParseError::OtherCause,
                         QStringLiteral("The server answered with HTTP status %1.").arg(status), status};
        if (validJson && body.value(QStringLiteral("code")).isDouble())
            error.code = body.value(QStringLiteral("code")).toInt();
        if (validJson && body.value(QStringLiteral("error")).isString())
            error.message = body.value(QStringLiteral("error")).toString();
        co_return error;
    }
    // Every answer of the backend is a JSON object or list; an empty one is a lost answer.
    if (answer.trimmed().isEmpty())
        co_return ParseError{ParseError::InvalidJson, QStringLiteral("The server's answer is empty."), status};
    if (!validJson)
        co_return ParseError{ParseError::InvalidJson, QStringLiteral("The server's answer is not valid JSON."), status};
    if (document.isObject())
        co_return QJsonValue(document.object());
    co_return QJsonValue(document.array());
}

} // namespace parse
