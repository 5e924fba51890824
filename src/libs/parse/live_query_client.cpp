/*
 * Runs one LiveQuery connection over a QWebSocket as a small state machine. open() enters
 * Connecting and arms a handshake timer, onConnected sends the connect message, and the server's
 * "connected" reply moves the client to Connected and sends every held subscription again.
 * Incoming text is decoded and routed by requestId to subscriptions held through QPointer, so one
 * already destroyed is skipped. A lost or failed connection goes through onDisconnected, which
 * reports an error and schedules a jittered reconnect while subscriptions remain and m_reconnect
 * holds. refuse() and close() stop both timers and leave the client Disconnected, and close also
 * ends every subscription.
 */
#include "parse/live_query_client.h"

#include "parse/live_query_message.h"
#include "parse/live_query_subscription.h"
#include "parse/parse_object.h"
#include "parse/rest_transport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>

namespace parse {

Q_LOGGING_CATEGORY(lcLiveQuery, "parse.livequery", QtInfoMsg)

namespace {
const QString OpKey = QStringLiteral("op");
const QString RequestIdKey = QStringLiteral("requestId");
const QString SessionTokenKey = QStringLiteral("sessionToken");
} // namespace

LiveQueryClient::LiveQueryClient(ClientSettings settings, QString sessionToken, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_sessionToken(std::move(sessionToken))
{
    m_reconnectTimer.setSingleShot(true);
    // Each retry runs the whole of open() again, so the address policy is checked again each time.
    connect(&m_reconnectTimer, &QTimer::timeout, this, &LiveQueryClient::open);
    // The server must answer the connect message; a silent peer counts as a lost connection.
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        // A silent server is handled like a lost connection. If the socket then also emits
        // disconnected, onDisconnected returns early, because the state has already left
        // Connecting.
        m_socket.abort();
        onDisconnected();
    });
    connect(&m_socket, &QWebSocket::connected, this, &LiveQueryClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &LiveQueryClient::onDisconnected);
    // Qt 6.4 has no errorOccurred; a failed connection attempt may not emit disconnected.
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                // Errors on a live socket are left to its disconnected signal, so that one loss is
                // not handled twice.
                if (m_socket.state() == QAbstractSocket::UnconnectedState)
                    onDisconnected();
            });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &LiveQueryClient::onTextMessage);
    if (m_settings.maxLiveQueryMessageBytes > 0) {
        // Setting both bounds to the same value means that neither one oversized frame nor one
        // oversized message is held. onDisconnected recognises the resulting close by its
        // CloseCodeTooMuchData code.
        m_socket.setMaxAllowedIncomingMessageSize(quint64(m_settings.maxLiveQueryMessageBytes));
        m_socket.setMaxAllowedIncomingFrameSize(quint64(m_settings.maxLiveQueryMessageBytes));
    }
}

LiveQueryClient::~LiveQueryClient()
{
    // Signals are cut before the abort, so the abort cannot reach onDisconnected while the object
    // is being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

LiveQuerySubscription *LiveQueryClient::subscribe(const ParseQuery &query)
{
    // Ids start at 1 and only grow, so each subscription gets its own key for the life of the
    // client.
    auto *subscription = new LiveQuerySubscription(query, m_nextRequestId++, this);
    m_subscriptions.insert(subscription->requestId(), subscription);
    // While Connecting or WaitingToReconnect the subscription is only recorded; onServerConnected
    // sends it once the server accepts.
    if (m_state == State::Connected)
        sendSubscribe(subscription);
    else if (m_state == State::Disconnected)
        open();
    return subscription;
}

void LiveQueryClient::unsubscribe(LiveQuerySubscription *subscription)
{
    if (!subscription || !m_subscriptions.contains(subscription->requestId()))
        return;
    // It is removed before anything else, so a later message with this id finds nothing and is
    // dropped.
    m_subscriptions.remove(subscription->requestId());
    if (m_state == State::Connected)
        sendJson({{OpKey, QStringLiteral("unsubscribe")}, {RequestIdKey, subscription->requestId()}});
    subscription->setState(LiveQuerySubscription::State::Closed);
    subscription->deleteLater();
}

void LiveQueryClient::close()
{
    // m_closing makes onDisconnected ignore the close that follows.
    m_closing = true;
    m_reconnectTimer.stop();
    m_handshakeTimer.stop();
    // The loop walks a copy, so receivers reacting to the state change cannot alter the hash while
    // it is being walked.
    const auto subscriptions = m_subscriptions;
    m_subscriptions.clear();
    for (const QPointer<LiveQuerySubscription> &subscription : subscriptions) {
        if (!subscription)
            continue;
        subscription->setState(LiveQuerySubscription::State::Closed);
        subscription->deleteLater();
    }
    m_socket.close();
    setState(State::Disconnected);
}

void LiveQueryClient::open()
{
    // Clearing m_closing lets a client closed earlier connect again on a new subscribe.
    m_closing = false;
    if (auto refused = refuseInsecureUrl(m_settings.liveQueryUrl)) {
        refuse(*refused);
        return;
    }
    m_reconnect = true;
    setState(State::Connecting);
    // With the request timeout set to 0 (never), the handshake still gets a 30-second limit.
    m_handshakeTimer.start(m_settings.requestTimeout.count() > 0 ? m_settings.requestTimeout
                                                                 : std::chrono::milliseconds(30000));
    m_socket.open(QNetworkRequest(m_settings.liveQueryUrl));
}

void LiveQueryClient::refuse(const ParseError &error)
{
    m_reconnect = false;
    m_handshakeTimer.stop();
    m_reconnectTimer.stop();
    // m_closing is held only around the abort, so the disconnect that the abort may raise is
    // ignored. Later losses are still handled.
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    setState(State::Disconnected);
    // Each subscription fails with the same error as the client; a copy is walked because
    // receivers may unsubscribe.
    const auto subscriptions = m_subscriptions;
    for (const QPointer<LiveQuerySubscription> &subscription : subscriptions) {
        if (subscription)
            subscription->fail(error);
    }
    Q_EMIT errorOccurred(error);
}

void LiveQueryClient::onConnected()
{
    QJsonObject message{{OpKey, QStringLiteral("connect")},
                        {QStringLiteral("applicationId"), m_settings.applicationId},
                        {QStringLiteral("clientKey"), m_settings.clientKey}};
    if (!m_sessionToken.isEmpty())
        message.insert(SessionTokenKey, m_sessionToken);
    sendJson(message);
}

void LiveQueryClient::onDisconnected()
{
    m_handshakeTimer.stop();
    // Disconnected or WaitingToReconnect means this loss was already handled, so the error is not
    // reported twice.
    if (m_closing || m_state == State::Disconnected || m_state == State::WaitingToReconnect)
        return;
    // Confirmed subscriptions go back to Pending until the server confirms them again after
    // reconnecting.
    for (const QPointer<LiveQuerySubscription> &subscription : std::as_const(m_subscriptions)) {
        if (subscription && subscription->state() == LiveQuerySubscription::State::Subscribed)
            subscription->setState(LiveQuerySubscription::State::Pending);
    }
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected)
        qCInfo(lcLiveQuery) << "LiveQuery connection lost";
    if (m_socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        qCWarning(lcLiveQuery) << "LiveQuery message larger than" << m_settings.maxLiveQueryMessageBytes << "bytes";
        Q_EMIT errorOccurred(ParseError{ParseError::ReplyTooLarge,
                                        QStringLiteral("The LiveQuery server sent a message larger than %1 bytes; the "
                                                       "connection was ended.")
                                            .arg(m_settings.maxLiveQueryMessageBytes),
                                        0});
    } else {
        Q_EMIT errorOccurred(ParseError{ParseError::ConnectionFailed,
                                        wasConnected ? QStringLiteral("The LiveQuery connection was lost.")
                                                     : QStringLiteral("Could not connect to the LiveQuery server."),
                                        0});
    }
    // No reconnect is scheduled when no subscription remains or when the server asked not to
    // reconnect.
    if (m_reconnect && !m_subscriptions.isEmpty())
        scheduleReconnect();
    else
        setState(State::Disconnected);
}

void LiveQueryClient::scheduleReconnect()
{
    // Worked example with the defaults (500 ms initial, 30 s cap). Attempt 0 gives a delay of 500
    // and a wait between 250 and 500. Attempt 3 gives 4000, waiting 2000 to 4000. Attempt 6 would
    // give 32000, which is capped to 30000.
    const qint64 initial = qMax<qint64>(1, m_settings.reconnectInitialDelay.count());
    const qint64 cap = qMax<qint64>(initial, m_settings.reconnectMaxDelay.count());
    // Capping the shift at 30 keeps the left shift within qint64 however many attempts fail.
    const int shift = qMin(m_attempt, 30);
    const qint64 delay = qMin(cap, initial << shift);
    const qint64 jittered = delay / 2 + QRandomGenerator::global()->bounded(delay / 2 + 1);
    // The count goes back to zero only when the server accepts a connection.
    ++m_attempt;
    setState(State::WaitingToReconnect);
    m_reconnectTimer.start(std::chrono::milliseconds(jittered));
}

void LiveQueryClient::onTextMessage(const QString &text)
{
    const LiveQueryMessage message = decodeLiveQueryMessage(text);
    // The connected reply names no subscription, so it is handled before the lookup.
    if (message.op == LiveQueryMessage::Op::connected) {
        onServerConnected();
        return;
    }
    // An unknown id yields a null pointer; for an error this marks it as a connection error.
    QPointer<LiveQuerySubscription> subscription = m_subscriptions.value(message.requestId);
    if (message.op == LiveQueryMessage::Op::error) {
        onServerError(message, subscription);
        return;
    }
    if (!subscription)
        return; // an ended subscription, or one of an earlier connection
    if (message.op == LiveQueryMessage::Op::subscribed) {
        // The flag separates the first confirmation from one after a reconnect, so reconnected()
        // fires only from the second on. The pointer check skips it if a subscribed() receiver
        // destroyed the subscription.
        const bool again = subscription->m_confirmedBefore;
        subscription->m_confirmedBefore = true;
        subscription->setState(LiveQuerySubscription::State::Subscribed);
        Q_EMIT subscription->subscribed();
        if (again && subscription)
            Q_EMIT subscription->reconnected();
        return;
    }
    // Unsubscribed and unknown messages carry no row and are dropped.
    if (message.op != LiveQueryMessage::Op::unsubscribed && message.op != LiveQueryMessage::Op::unknown)
        deliverEvent(subscription, message);
}

void LiveQueryClient::onServerConnected()
{
    m_handshakeTimer.stop();
    m_attempt = 0;
    setState(State::Connected);
    const bool again = m_connectedBefore;
    m_connectedBefore = true;
    // The guard covers a receiver of connected() or reconnected() that destroys the client;
    // nothing is sent after that.
    QPointer<LiveQueryClient> self(this);
    Q_EMIT connected();
    if (again && self)
        Q_EMIT reconnected();
    if (!self)
        return;
    const auto subscriptions = m_subscriptions;
    for (const QPointer<LiveQuerySubscription> &subscription : subscriptions) {
        if (subscription)
            sendSubscribe(subscription);
    }
}

void LiveQueryClient::onServerError(const LiveQueryMessage &message, LiveQuerySubscription *subscription)
{
    const ParseError &error = message.error;
    if (subscription) {
        qCWarning(lcLiveQuery) << "LiveQuery subscription refused:" << error.code;
        subscription->fail(error);
        return;
    }
    qCWarning(lcLiveQuery) << "LiveQuery error:" << error.code;
    // Before Connected, an error naming no subscription can only answer the connect message.
    if (m_state != State::Connected) {
        // The connect message itself was refused (a wrong key): trying again cannot help.
        refuse(error);
        return;
    }
    // The server's reconnect flag is kept, so the next loss does not reconnect.
    if (!message.reconnect)
        m_reconnect = false;
    Q_EMIT errorOccurred(error);
}

void LiveQueryClient::deliverEvent(const QPointer<LiveQuerySubscription> &subscription, const LiveQueryMessage &message)
{
    using Op = LiveQueryMessage::Op;
    // The message's class is used when given, else the subscribed query's.
    const QString className = message.className.isEmpty() ? subscription->query().className() : message.className;
    const ObjectPtr object = ParseObject::fromJson(className, message.object);
    switch (message.op) {
    case Op::create:
        Q_EMIT subscription->created(object);
        break;
    case Op::update:
        Q_EMIT subscription->updated(object);
        break;
    // A row that came into or went out of the constraints is an update to those that do not
    // tell them apart; a receiver may end the subscription in between.
    case Op::enter:
        Q_EMIT subscription->updated(object);
        if (subscription)
            Q_EMIT subscription->entered(object);
        break;
    case Op::leave:
        Q_EMIT subscription->updated(object);
        if (subscription)
            Q_EMIT subscription->left(object);
        break;
    case Op::deleted:
        Q_EMIT subscription->deleted(object);
        break;
    default:
        break;
    }
}

void LiveQueryClient::sendSubscribe(LiveQuerySubscription *subscription)
{
    QJsonObject query{{QStringLiteral("className"), subscription->query().className()},
                      {QStringLiteral("where"), subscription->query().where()}};
    QJsonObject message{{OpKey, QStringLiteral("subscribe")},
                        {RequestIdKey, subscription->requestId()},
                        {QStringLiteral("query"), query}};
    if (!m_sessionToken.isEmpty())
        message.insert(SessionTokenKey, m_sessionToken);
    // The subscription stays Pending until the server's subscribed reply arrives.
    subscription->setState(LiveQuerySubscription::State::Pending);
    sendJson(message);
}

void LiveQueryClient::sendJson(const QJsonObject &message)
{
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void LiveQueryClient::setState(State state)
{
    // stateChanged fires only on a real change, so repeated setState calls stay silent.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace parse
