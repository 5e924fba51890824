#pragma once

#include "core/services/http_response.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Query parameters in the order they are sent.
using QueryParameters = QList<std::pair<QString, QString>>;

// One HTTP client for one REST service: a base URL whose path is kept ("/api/v4",
// "/2.0"), default headers and no retries. Paths are joined to the base URL as text, so
// callers percent-encode their segments (encodePathSegment). The time-out bounds a whole
// request, its body included; without one (0) a request waits as long as the connection
// lives. Redirects are followed only on the same origin, so headers such as
// Authorization never reach another server.
class HttpClient {
public:
    explicit HttpClient(QString baseUrl, HttpHeaders defaultHeaders = {},
                        std::chrono::milliseconds timeout = std::chrono::milliseconds::zero());
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }

    // Aborts every request on its way, which then throws HttpError as a failed one does. An
    // owner that goes calls it first: a request merely deleted with the client never resumes
    // its awaiting coroutines, and their frames are never freed.
    void abortAll();

    // GET base + path + "?" + the encoded query. The headers are the defaults, then
    // `headers`, where one of the same name replaces a default. Throws HttpError for a
    // status outside 200 to 299, for no reply or one cut off before its end, and for a body
    // longer than `maxBodyBytes` (0: no bound), which is aborted as soon as it passes the
    // bound (isTooLarge()); what is not read yet stays in a small buffer.
    QCoro::Task<HttpResponse> get(QString path, QueryParameters query = {}, HttpHeaders headers = {},
                                  qint64 maxBodyBytes = 0);
    // POST base + path with the body as given, headers and failures as get(). A request
    // not answered within the time-out is aborted and throws HttpError (isTimeout()).
    QCoro::Task<HttpResponse> post(QString path, QByteArray body, HttpHeaders headers = {}, qint64 maxBodyBytes = 0);

    // Percent-encodes every character but ASCII letters, digits and - _ . ! ~ * ' ( ),
    // as UTF-8 bytes, so "/", "?", "#", "%" and spaces never change the request.
    static QString encodeComponent(const QString &text);
    // A path of "/"-separated parts with each part encoded; the slashes stay.
    static QString encodePathSegments(const QString &path);

private:
    QCoro::Task<HttpResponse> send(QByteArray method, QString path, QString target, std::optional<QByteArray> body,
                                   HttpHeaders headers, qint64 maxBodyBytes);

    QString m_baseUrl;
    HttpHeaders m_defaultHeaders;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
