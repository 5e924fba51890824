/*
 * Sends one request to the backend's REST interface and turns the reply into a Result. send first
 * refuses an insecure server URL, then builds the headers and body, starts the matching Qt verb,
 * and wraps the reply in a BoundedReply that caps the body while it arrives. When the reply
 * finishes, one that did not end whole goes to transferFailure and one that did goes to
 * decodeRestReply. Each transport owns its settings and its QNetworkAccessManager, which serve all
 * of its calls.
 */
#include "parse/rest_transport.h"

#include "parse/bounded_reply.h"
#include "parse/rest_reply.h"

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

// The category is enabled from info level up, so the per-request debug line in send stays silent
// unless debug output is turned on for it.
Q_LOGGING_CATEGORY(lcTransport, "parse.transport", QtInfoMsg)

namespace {

// Frees the reply through deleteLater, so it is deleted by the event loop after the coroutine has
// left send, not inside it.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

const char *verbOf(RestTransport::Method method)
{
    switch (method) {
    case RestTransport::Method::Get:
        return "GET";
    case RestTransport::Method::Post:
        return "POST";
    case RestTransport::Method::Put:
        return "PUT";
    case RestTransport::Method::Delete:
        return "DELETE";
    }
    // Reached only for a value outside the enum, which is then sent as GET.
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

// The request with the headers every call carries; the session token only when there is one.
QNetworkRequest networkRequestFor(const ClientSettings &settings, const RestTransport::Request &request)
{
    QNetworkRequest networkRequest(restUrl(settings.serverUrl, request.path));
    networkRequest.setRawHeader("X-Parse-Application-Id", settings.applicationId.toUtf8());
    networkRequest.setRawHeader("X-Parse-Client-Key", settings.clientKey.toUtf8());
    if (!request.sessionToken.isEmpty())
        networkRequest.setRawHeader("X-Parse-Session-Token", request.sessionToken.toUtf8());
    networkRequest.setRawHeader("Accept", "application/json");
    // A zero or negative per-request timeout defers to the settings: a timeout of 0 with a
    // settings timeout of 30000 ms sets a 30000 ms transfer timeout.
    const auto timeout = request.timeout.count() > 0 ? request.timeout : settings.requestTimeout;
    networkRequest.setTransferTimeout(static_cast<int>(timeout.count()));
    guardRequest(networkRequest);
    return networkRequest;
}

// The bytes sent, with their content type set on the request.
QByteArray requestBody(const RestTransport::Request &request, QNetworkRequest &networkRequest)
{
    // rawBody wins when both bodies are set; with neither, the result is an empty byte array,
    // which startRequest sends as is for POST and PUT and drops for GET and DELETE.
    if (request.rawBody) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 request.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                               : request.contentType);
        return *request.rawBody;
    }
    if (!request.body)
        return {};
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A body that is neither array nor object becomes an empty object through toObject, so it is
    // sent as {}.
    return request.body->isArray() ? QJsonDocument(request.body->toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(request.body->toObject()).toJson(QJsonDocument::Compact);
}

QNetworkReply *startRequest(QNetworkAccessManager &network, RestTransport::Method method,
                            const QNetworkRequest &request, const QByteArray &data)
{
    switch (method) {
    case RestTransport::Method::Get:
        return network.get(request);
    case RestTransport::Method::Post:
        return network.post(request, data);
    case RestTransport::Method::Put:
        return network.put(request, data);
    case RestTransport::Method::Delete:
        return network.deleteResource(request);
    }
    // Reached only for a value outside the enum, which is then sent as GET.
    return network.get(request);
}

// Method, path and status only: never a body or a header.
void logTransferFailure(const char *verb, const QString &path, int status, BoundedReply::Ending ending, qint64 limit)
{
    switch (ending) {
    case BoundedReply::Ending::tooLarge:
        qCWarning(lcTransport).noquote() << verb << path << "answer larger than" << limit << "bytes, aborted";
        break;
    case BoundedReply::Ending::redirectedElsewhere:
        qCWarning(lcTransport).noquote() << verb << path << "redirected to another address, not followed";
        break;
    case BoundedReply::Ending::cutOff:
        qCWarning(lcTransport).noquote() << verb << path << status << "answer cut off";
        break;
    // noAnswer gets no line of its own; send never calls this with whole.
    case BoundedReply::Ending::noAnswer:
    case BoundedReply::Ending::whole:
        break;
    }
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
        return connectionError(
            QStringLiteral("Refusing an unencrypted connection to %1: use https or wss.").arg(url.host()));
    }
    // Any other scheme, for example ftp, is refused even for a loopback host.
    return connectionError(QStringLiteral("Unsupported scheme \"%1\" in the server address.").arg(url.scheme()));
}

RestTransport::RestTransport(ClientSettings settings) : m_settings(std::move(settings)) {}

QCoro::Task<Result<QJsonValue>> RestTransport::send(Request request)
{
    // Checked on every send before the request is built, so no header carrying the keys or a token
    // is ever sent toward a refused URL.
    if (auto refused = refuseInsecureUrl(m_settings.serverUrl))
        co_return *refused;
    QNetworkRequest networkRequest = networkRequestFor(m_settings, request);
    const QByteArray data = requestBody(request, networkRequest);
    const char *verb = verbOf(request.method);
    // Owning the reply from here on ties its deletion to every co_return below.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(startRequest(m_network, request.method, networkRequest, data));
    // The body is bounded while it arrives: a server that never ends it must not fill memory.
    const qint64 limit = request.maxReplyBytes > 0 ? request.maxReplyBytes : m_settings.maxReplyBytes;
    // Constructed before the first co_await, while the event loop has not yet run, so it watches
    // the reply before any data can arrive.
    BoundedReply bounded(reply.get(), limit);
    co_await reply.get();

    // Qt also sets error() for statuses of 400 and more; the status decides.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status attribute the status is 0; it reaches the log and, when the body ended
    // whole, decodeRestReply, which reads anything below 400 as an answer.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    qCDebug(lcTransport).noquote() << verb << request.path << status;
    const BoundedReply::Ending ending = bounded.ending();
    if (ending != BoundedReply::Ending::whole) {
        logTransferFailure(verb, request.path, status, ending, limit);
        // Either Qt error code counts as Qt having given up waiting, which selects the timeout
        // wording in transferFailure.
        const bool timedOut =
            reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        co_return transferFailure(ending, timedOut, reply->errorString(), limit);
    }
    // takeBody hands over the bytes the bounded reply collected; the status then decides between
    // the server's error and the JSON value.
    co_return decodeRestReply(status, bounded.takeBody());
}

} // namespace parse
