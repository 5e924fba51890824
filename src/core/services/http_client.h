#pragma once

#include "core/services/http_response.h"

#include <QString>
#include <QCoroTask>
#include <memory>

class QNetworkAccessManager;

// Query parameters in the order they are sent.
using QueryParameters = QList<std::pair<QString, QString>>;

// One HTTP client for one REST service: a base URL whose path is kept ("/api/v4",
// "/2.0"), default headers, no time-outs and no retries. Paths are joined to the base URL
// as text, so callers percent-encode their segments (encodePathSegment).
class HttpClient {
public:
    explicit HttpClient(QString baseUrl, HttpHeaders defaultHeaders = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }

    // GET base + path + "?" + the encoded query. The headers are the defaults, then
    // `headers`, where one of the same name replaces a default. Throws HttpError for a
    // status outside 200 to 299 or for no reply.
    QCoro::Task<HttpResponse> get(QString path, QueryParameters query = {}, HttpHeaders headers = {});

    // Percent-encodes every character but ASCII letters, digits and - _ . ! ~ * ' ( ),
    // as UTF-8 bytes, so "/", "?", "#", "%" and spaces never change the request.
    static QString encodeComponent(const QString &text);
    // A path of "/"-separated parts with each part encoded; the slashes stay.
    static QString encodePathSegments(const QString &path);

private:
    QString m_baseUrl;
    HttpHeaders m_defaultHeaders;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
