#pragma once

#include "parse/client_settings.h"
#include "parse/parse_error.h"
#include "parse/parse_query.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <chrono>

namespace parse {

class LiveQuerySubscription;
struct LiveQueryMessage;

// One connection to the LiveQuery server with any number of subscriptions. It connects on
// the first subscription, sends the application id, the client key and the session token,
// and after a lost connection reconnects with a capped, jittered back-off and subscribes
// every open subscription again, with no call from the owner. A message larger than the
// settings' bound ends the connection (reported as ReplyTooLarge) before it is held whole.
class LiveQueryClient : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, WaitingToReconnect };
    Q_ENUM(State)

    // sessionToken: that of the signed-in user (ParseClient::sessionToken()), or empty.
    LiveQueryClient(ClientSettings settings, QString sessionToken, QObject *parent = nullptr);
    ~LiveQueryClient() override;

    State state() const { return m_state; }

    // Subscribes to the rows of the query's class that match its where clause (order,
    // include and limit do not apply to live events). The subscription is owned by this
    // client; it reports its confirmation and errors through its own signals.
    LiveQuerySubscription *subscribe(const ParseQuery &query);
    // Ends the subscription: no event reaches it afterwards; it is deleted later.
    void unsubscribe(LiveQuerySubscription *subscription);
    // Ends every subscription and the connection; no reconnection follows.
    void close();

Q_SIGNALS:
    void stateChanged(parse::LiveQueryClient::State state);
    // The server accepted the connection (again after each reconnection).
    void connected();
    // The server accepted the connection again after it was lost; each subscription
    // reports its own reconnected() once the server confirms it again.
    void reconnected();
    // The connection was lost (a reconnection follows) or refused (it does not: a wrong key
    // or an insecure address; the subscriptions fail with the same error).
    void errorOccurred(const parse::ParseError &error);

private:
    void open();
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString &message);
    void onServerConnected();
    // An error of one subscription (given when the message names one) or of the connection.
    void onServerError(const LiveQueryMessage &message, LiveQuerySubscription *subscription);
    void deliverEvent(const QPointer<LiveQuerySubscription> &subscription, const LiveQueryMessage &message);
    void scheduleReconnect();
    // Gives up: the server or the address policy refused the connection itself.
    void refuse(const ParseError &error);
    void sendSubscribe(LiveQuerySubscription *subscription);
    void sendJson(const QJsonObject &message);
    void setState(State state);

    ClientSettings m_settings;
    QString m_sessionToken;
    QWebSocket m_socket;
    QTimer m_reconnectTimer;
    QTimer m_handshakeTimer;
    State m_state = State::Disconnected;
    bool m_closing = false;
    bool m_reconnect = true;
    bool m_connectedBefore = false;
    int m_attempt = 0;
    int m_nextRequestId = 1;
    QHash<int, QPointer<LiveQuerySubscription>> m_subscriptions;
};

} // namespace parse
