#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace parse {

// Where and how the client reaches the backend. Plain http and ws are accepted only
// for loopback hosts; anything else must use https and wss.
struct ClientSettings {
    QString applicationId;
    QString clientKey;
    QUrl serverUrl;    // REST base, for example https://host/parse (a trailing slash is optional)
    QUrl liveQueryUrl; // for example wss://host/parse

    // A request is given up when no data moved for this long (0 = never).
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};

    // Bounds on what a server can make the client hold, far above real answers: a REST
    // answer (a page of rows, a user, a function's result) and one LiveQuery message. An
    // answer that passes its bound is aborted and reported as ReplyTooLarge.
    qint64 maxReplyBytes = 64 * 1024 * 1024;
    qint64 maxLiveQueryMessageBytes = 16 * 1024 * 1024;

    // LiveQuery reconnection: the delay doubles from the first to the cap; each wait is
    // drawn between half the delay and the whole delay so clients do not reconnect in step.
    std::chrono::milliseconds reconnectInitialDelay{std::chrono::milliseconds(500)};
    std::chrono::milliseconds reconnectMaxDelay{std::chrono::seconds(30)};
};

} // namespace parse
