/*
 * Sends desktop notifications as D-Bus method calls to the freedesktop notification service.
 * initialize asks GetCapabilities whether the server renders markup in the body, and
 * showNotification escapes the body unless the server answered that it does not. A notification
 * sent before that answer arrives is also escaped. Both calls are asynchronous and bounded by the
 * configured timeout. Each holds a weak copy of m_alive across the await, so a notifier destroyed
 * meanwhile is never touched.
 */
#include "mac/services/local_desktop_notifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The freedesktop sound theme's name for an incoming message.
const QString SoundName = QStringLiteral("message-new-instant");

// Joins the reply's error name and error message with ": " for the log.
QString errorText(const QDBusMessage &reply)
{
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

LocalDesktopNotifier::LocalDesktopNotifier(QDBusConnection connection, std::chrono::milliseconds callTimeout)
    : m_connection(std::move(connection))
    , m_callTimeout(callTimeout)
{}

QString LocalDesktopNotifier::escapeMarkup(const QString &text)
{
    QString escaped = text;
    // & is replaced first, because doing it after < and > would turn the "&lt;" just written into
    // "&amp;lt;".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

QCoro::Task<> LocalDesktopNotifier::initialize()
{
    if (!m_connection.isConnected()) {
        m_log.error(QStringLiteral("Desktop notifications are unavailable: no session bus"));
        co_return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    // The timeout goes to Qt as int milliseconds, so the default of 5 s is passed as 5000.
    const QDBusPendingCall pending = m_connection.asyncCall(message, static_cast<int>(m_callTimeout.count()));
    // Taken before the await: destroying the notifier frees m_alive and expires this copy, so the
    // resumed coroutine returns before reading any member.
    const std::weak_ptr<int> alive = m_alive;
    const QDBusMessage reply = co_await pending;
    if (alive.expired())
        co_return;
    // An error, a timeout or an empty reply leaves m_bodyMarkup unset, so bodies stay escaped.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_log.error(QStringLiteral("Desktop notifications are unavailable: ") + errorText(reply));
        co_return;
    }
    // The first argument is the server's capability list; only a listed "body-markup" turns
    // escaping off.
    m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

QCoro::Task<> LocalDesktopNotifier::showNotification(QString body, QString title)
{
    if (!m_connection.isConnected()) {
        m_log.error(QStringLiteral("Failed to show a desktop notification: no session bus"));
        co_return;
    }
    // Another user typed the text; a server that renders markup must show it as it is.
    const QString shownBody = m_bodyMarkup.value_or(true) ? escapeMarkup(body) : body;
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), SoundName);
    hints.insert(QStringLiteral("suppress-sound"), false);

    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // In Notify's order: app name, replaces id 0 for a new notification, no icon, summary, body,
    // no actions, hints, and expire timeout -1 so the server chooses.
    message << kAppName << 0u << QString() << title << shownBody << QStringList() << hints << -1;
    const QDBusPendingCall pending = m_connection.asyncCall(message, static_cast<int>(m_callTimeout.count()));
    const std::weak_ptr<int> alive = m_alive;
    const QDBusMessage reply = co_await pending;
    if (alive.expired())
        co_return;
    // Only a failure is logged; the notification id in the reply is not used.
    if (reply.type() != QDBusMessage::ReplyMessage)
        m_log.error(QStringLiteral("Failed to show a desktop notification: ") + errorText(reply));
}
