/*
 * Sends HTTP requests against one base URL with a QNetworkAccessManager it owns. get and post
 * build the target text and hand it to send, which checks the URL, guards redirects, merges
 * headers, starts the request under an optional time-out and reads the body through a bounded
 * reader. send then maps each way the reply can end to an HttpError, or returns the response for a
 * 2xx status. Replies stay children of the manager until they are deleted, which is how abortAll
 * finds the pending ones.
 */
#include "core/services/http_client.h"

#include "core/services/http_error.h"
#include "parse/bounded_reply.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

struct ReplyDeleter {
    // deleteLater defers the deletion to the event loop, since the coroutine holding the reply may
    // end while the reply is still delivering its own signals.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

HttpClient::HttpClient(QString baseUrl, HttpHeaders defaultHeaders, std::chrono::milliseconds timeout)
    : m_baseUrl(std::move(baseUrl))
    , m_defaultHeaders(std::move(defaultHeaders))
    , m_timeout(timeout)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

HttpClient::~HttpClient() = default;

void HttpClient::abortAll()
{
    // An abort resumes the reply's coroutine at once; a finished reply, not yet deleted, ignores it.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        reply->abort();
}

QString HttpClient::encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString HttpClient::encodePathSegments(const QString &path)
{
    // For example "group/my project" becomes "group/my%20project"; an empty part from a leading or
    // doubled slash stays empty, so every slash is kept.
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = encodeComponent(segment);
    return segments.join(QLatin1Char('/'));
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, QueryParameters query, HttpHeaders headers, qint64 maxBodyBytes)
{
    QString target = m_baseUrl + path;
    // For example [("a","1"), ("b","x y")] gives "?a=1&b=x%20y"; names are not merged, so a
    // repeated name is sent twice.
    for (qsizetype i = 0; i < query.size(); ++i) {
        target += QLatin1Char(i == 0 ? '?' : '&');
        target += encodeComponent(query[i].first) + QLatin1Char('=') + encodeComponent(query[i].second);
    }
    const QByteArray verb = "GET";
    const std::optional<QByteArray> noBody;
    co_return co_await send(verb, std::move(path), std::move(target), noBody, std::move(headers), maxBodyBytes);
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, QByteArray body, HttpHeaders headers, qint64 maxBodyBytes)
{
    QString target = m_baseUrl + path;
    const QByteArray verb = "POST";
    std::optional<QByteArray> content(std::move(body));
    co_return co_await send(verb, std::move(path), std::move(target), std::move(content), std::move(headers),
                            maxBodyBytes);
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray verb, QString path, QString target,
                                           std::optional<QByteArray> body, HttpHeaders headers, qint64 maxBodyBytes)
{
    const QString method = QString::fromLatin1(verb);
    // StrictMode takes the text as already encoded, so a raw space or a base URL without a scheme
    // fails here, before any request is made.
    const QUrl url = QUrl::fromEncoded(target.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw HttpError::transport(method, path, QStringLiteral("the address is not valid"));

    QNetworkRequest request(url);
    // A renamed repository's redirect stays on its host; one to another host would carry
    // the credentials along, so it fails instead.
    parse::guardRequest(request);
    HttpHeaders all = m_defaultHeaders;
    // A given header removes any default of the same name, compared without case, before it is
    // appended; for example "accept" replaces the default "Accept".
    for (const auto &header : headers) {
        all.removeIf(
            [&](const auto &existing) { return existing.first.compare(header.first, Qt::CaseInsensitive) == 0; });
        all.append(header);
    }
    for (const auto &[name, value] : all)
        request.setRawHeader(name, value);

    // With a body the verb goes to sendCustomRequest; without one the request is a plain GET.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(body ? m_network->sendCustomRequest(request, verb, *body)
                                                            : m_network->get(request));
    bool timedOut = false;
    QTimer timer;
    if (m_timeout > std::chrono::milliseconds::zero()) {
        timer.setSingleShot(true);
        // The lambda captures timedOut by reference, which holds because the timer lives in this
        // frame and is stopped before the frame ends.
        QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, raw = reply.get()] {
            timedOut = true;
            raw->abort();
        });
        timer.start(m_timeout);
    }
    // Read as it arrives, so a server that never ends its body cannot fill the memory.
    parse::BoundedReply bounded(reply.get(), maxBodyBytes);
    co_await reply.get();
    timer.stop();
    // Checked before the ending, since the abort from the timer would otherwise be reported below
    // as another kind of failure.
    if (timedOut)
        throw HttpError::timeout(method, path, m_timeout);
    switch (bounded.ending()) {
    case parse::BoundedReply::Ending::whole:
        break;
    case parse::BoundedReply::Ending::tooLarge:
        throw HttpError::tooLarge(method, path, maxBodyBytes);
    case parse::BoundedReply::Ending::redirectedElsewhere:
        throw HttpError::transport(method, path,
                                   QStringLiteral("the server redirected the request to another address"));
    case parse::BoundedReply::Ending::cutOff:
        throw HttpError::transport(method, path, QStringLiteral("the reply was cut off: ") + reply->errorString());
    case parse::BoundedReply::Ending::noAnswer:
        throw HttpError::transport(method, path, reply->errorString());
    }

    HttpResponse response;
    // A reply without a status attribute gives 0, which falls outside 200 to 299 and throws with
    // the response attached.
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = bounded.takeBody();
    if (response.statusCode < 200 || response.statusCode > 299)
        throw HttpError::fromResponse(method, path, std::move(response));
    co_return response;
}
