#include "core/viewmodels/startup_view_model.h"

#include "core/services/analytics_service.h"
#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/signed_in_user.h"

#include <qcoro/qcorotimer.h>

StartupViewModel::StartupViewModel(NavigationService &navigation, ParseService &parseService,
                                   NotificationSubscriber subscribeToNotifications, AnalyticsService &analytics,
                                   std::chrono::milliseconds splashDelay, QObject *parent)
    : BaseViewModel(parent)
    , m_navigation(navigation)
    , m_parseService(parseService)
    , m_subscribeToNotifications(std::move(subscribeToNotifications))
    , m_analytics(analytics)
    , m_splashDelay(splashDelay)
{}

QCoro::Task<> StartupViewModel::runStartupLogic()
{
    const auto self = guard(this);
    co_await m_parseService.initialize();
    if (!self)
        co_return;
    // A precise timer: a coarse one may end up to 5% early and cut the splash short.
    QTimer splash;
    splash.setTimerType(Qt::PreciseTimer);
    splash.setSingleShot(true);
    splash.start(m_splashDelay);
    // The stored session is read and checked with the server while the splash shows.
    QCoro::Task<bool> check = m_parseService.userLoggedIn();
    co_await splash;
    const bool signedIn = co_await std::move(check);
    if (!self)
        co_return;
    if (!signedIn) {
        m_navigation.replaceWith(AppRoutes::login);
        co_return;
    }
    // The analytics id is taken at once; storing it is no reason to hold the home window.
    startDetached(identifySignedInUser(m_parseService, m_analytics), QStringLiteral("Analytics identify failed"),
                  m_log);
    m_analytics.track(QStringLiteral("App Opened"), m_analytics.displayProperties());
    // The home window may show before the notifications have loaded.
    if (m_subscribeToNotifications)
        startDetached(m_subscribeToNotifications(), QStringLiteral("Notification subscription failed"), m_log);
    m_navigation.replaceWith(AppRoutes::home);
}
