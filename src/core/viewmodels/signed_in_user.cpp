/*
 * Reads the current user from the parse service and passes its objectId, e-mail and "displayName"
 * field to analytics.identify; absent values pass as empty optionals.
 */
#include "core/viewmodels/signed_in_user.h"

#include "core/services/analytics_service.h"
#include "core/services/parse_service.h"

QCoro::Task<> identifySignedInUser(ParseService &parseService, AnalyticsService &analytics)
{
    const KorvalenUserPtr user = parseService.currentUser();
    if (!user)
        co_return;
    const QString userId = user->objectId();
    const std::optional<QString> email = user->email();
    const std::optional<QString> displayName = user->getString(QStringLiteral("displayName"));
    co_await analytics.identify(userId, email, displayName);
}
