#pragma once

#include "core/utils/logger.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

class AnalyticsService;
class NavigationService;
class ParseService;

// The splash's logic: restores the stored session and goes on to the home window when a
// user is signed in, else to the sign-in screen.
class StartupViewModel : public BaseViewModel {
    Q_OBJECT
public:
    // Starts the signed-in user's notification subscription; nobody waits for it.
    using NotificationSubscriber = std::function<QCoro::Task<>()>;

    // How long the splash shows at least.
    static constexpr std::chrono::milliseconds defaultSplashDelay{500};

    StartupViewModel(NavigationService &navigation, ParseService &parseService,
                     NotificationSubscriber subscribeToNotifications, AnalyticsService &analytics,
                     std::chrono::milliseconds splashDelay = defaultSplashDelay, QObject *parent = nullptr);

    // Initialises the backend client again and, while the splash delay runs, asks whether a
    // user is signed in. A signed-in user is identified to analytics (the id is stored behind
    // the home window), "App Opened" is recorded and the notifications are subscribed to
    // before the home window shows. Failures of the session check pass to the caller.
    QCoro::Task<> runStartupLogic();

private:
    NavigationService &m_navigation;
    ParseService &m_parseService;
    NotificationSubscriber m_subscribeToNotifications;
    AnalyticsService &m_analytics;
    std::chrono::milliseconds m_splashDelay;
    Logger m_log{"korvalen.startup"};
};
