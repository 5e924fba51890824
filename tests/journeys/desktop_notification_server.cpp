/*
 * Plays the desktop notification service on a private, named session-bus connection, so a process
 * can see which notifications the application sends. listen() connects, exports the slots at the
 * object path, then claims the service name. The destructor undoes these steps only if all three
 * succeeded. Each Notify call stores "summary: body" and returns the new count as its id.
 */
#include "desktop_notification_server.h"

#include <QDBusConnection>

namespace {
const QString ConnectionName = QStringLiteral("journey-notification-server");
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotificationServer::~DesktopNotificationServer()
{
    if (!m_listening)
        return;
    QDBusConnection connection(ConnectionName);
    connection.unregisterService(ServiceName);
    connection.unregisterObject(ObjectPath);
    QDBusConnection::disconnectFromBus(ConnectionName);
}

bool DesktopNotificationServer::listen()
{
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName);
    // The && chain stops at the first failure, so the service name is claimed only once the object
    // answers at its path.
    m_listening = connection.isConnected()
        && connection.registerObject(ObjectPath, this, QDBusConnection::ExportAllSlots)
        && connection.registerService(ServiceName);
    return m_listening;
}

uint DesktopNotificationServer::Notify(const QString &, uint, const QString &, const QString &summary,
                                       const QString &body, const QStringList &, const QVariantMap &, int)
{
    m_received.append(summary + QStringLiteral(": ") + body);
    // Ids are the 1-based count: the first notification gets 1, the second 2.
    return uint(m_received.size());
}
