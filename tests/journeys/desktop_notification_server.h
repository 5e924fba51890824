#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification server on this process's session bus, keeping what the
// application asked it to show as "summary: body" lines.
class DesktopNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    ~DesktopNotificationServer() override;
    // Takes the server's name on a connection of its own; false when the bus refused.
    bool listen();
    const QStringList &received() const { return m_received; }

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);

private:
    QStringList m_received;
    bool m_listening = false;
};
