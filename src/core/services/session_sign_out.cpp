/*
 * Each step is awaited before the next. A throw from unsubscribe therefore leaves the backend
 * session signed in.
 */
#include "core/services/session_sign_out.h"

#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"

QCoro::Task<> signOut(NotificationService &notifications, ParseService &parseService, NavigationService &navigation)
{
    co_await notifications.unsubscribe();
    co_await parseService.logout();
    navigation.clearStackAndShow(AppRoutes::login);
}
