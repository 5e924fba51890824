#pragma once

#include "core/services/desktop_notifier.h"
#include "core/utils/logger.h"

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Every call is bounded, so a missing or stuck
// notification server costs a logged failure and nothing else.
class LocalDesktopNotifier : public DesktopNotifier {
public:
    static inline const QString kAppName = QStringLiteral("Korvalen");
    static constexpr std::chrono::milliseconds kCallTimeout{std::chrono::seconds(5)};

    explicit LocalDesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                  std::chrono::milliseconds callTimeout = kCallTimeout);

    // Asks the server whether it renders markup in the body.
    QCoro::Task<> initialize() override;
    QCoro::Task<> showNotification(QString body, QString title) override;

    // The body as a server that renders markup shows it literally: &, < and > escaped.
    static QString escapeMarkup(const QString &text);

private:
    QDBusConnection m_connection;
    std::chrono::milliseconds m_callTimeout;
    // None until the server told its capabilities; unknown counts as rendering markup.
    std::optional<bool> m_bodyMarkup;
    Logger m_log{"korvalen.desktop_notifier"};
    // Tells a call that ends after the notifier went (the application quit) to touch nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
