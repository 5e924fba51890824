#pragma once

#include "parse/client_settings.h"
#include "parse/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <optional>

namespace parse {

// One JSON request to the backend's REST interface. Adds the application id, the client
// key and the session token; turns an HTTP status of 400 or more into the server's
// {code, error}; a network failure, an answer cut off after its status and a redirect to
// another origin (never followed) into ConnectionFailed; an empty or unreadable answer into
// InvalidJson; and an answer longer than its bound (aborted as soon as it passes it) into
// ReplyTooLarge. Logs method, path and status only, never a body, a password or a token.
class RestTransport {
public:
    enum class Method { Get, Post, Put, Delete };

    struct Request {
        Method method = Method::Get;
        QString path;                   // below the server URL, for example "classes/Review"
        std::optional<QJsonValue> body; // sent as JSON
        std::optional<QByteArray> rawBody;
        QString contentType;                 // for rawBody
        QString sessionToken;                // empty: none
        std::chrono::milliseconds timeout{}; // 0: the settings' request timeout
        qint64 maxReplyBytes = 0;            // 0: the settings' bound
    };

    explicit RestTransport(ClientSettings settings);

    // The answer's JSON object or list, or the error.
    QCoro::Task<Result<QJsonValue>> send(Request request);

private:
    ClientSettings m_settings;
    QNetworkAccessManager m_network;
};

// A ConnectionFailed error for a URL that would send secrets in clear: http and ws are
// allowed only for loopback hosts (localhost, 127.0.0.0/8, ::1). None when acceptable.
std::optional<ParseError> refuseInsecureUrl(const QUrl &url);

} // namespace parse
