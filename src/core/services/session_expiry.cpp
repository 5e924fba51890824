/*
 * Connects the backend's session-expired signal to a handler that starts the notification
 * unsubscribe without waiting for it, and then resets navigation to sign-in.
 */
#include "core/services/session_expiry.h"

#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/logger.h"

void followSessionExpiry(ParseService &parse, NotificationService &notifications, NavigationService &navigation)
{
    // navigation is the connection's context object, so the handler runs in its thread and is
    // dropped when navigation is destroyed.
    QObject::connect(&parse, &ParseService::sessionExpired, &navigation, [&notifications, &navigation] {
        startDetached(notifications.unsubscribe(), QStringLiteral("Failed to unsubscribe from notifications"),
                      Logger("korvalen.session"));
        // If sign-in is already showing, the stack is left alone, so repeated expiries do not
        // rebuild it.
        if (navigation.currentRoute() != AppRoutes::login)
            navigation.clearStackAndShow(AppRoutes::login);
    });
}
