/*
 * Supplies the real ReviewDialogs: each override fetches the services it needs from the service
 * locator at the moment it is called and forwards to the free function of the same name, passing
 * back its result unchanged. makeReviewDialogs returns a fresh instance, and the class holds no
 * state of its own.
 */
#include "mac/ui/dialogs/review_dialogs.h"

#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "mac/app/service_locator.h"
#include "mac/ui/dialogs/add_commits_dialog.h"
#include "mac/ui/dialogs/add_rating_dialog.h"
#include "mac/ui/dialogs/create_review_dialog.h"

namespace {

// The modal dialogs over the application's services.
class ModalReviewDialogs final : public ReviewDialogs {
public:
    QCoro::Task<std::optional<AddReviewResult>> showAddReviewDialog(QWidget *parent, std::optional<Account> account,
                                                                    ParseRepositoryPtr parseRepository,
                                                                    Repository repository) override
    {
        // The locator is read on every call, so each dialog gets whatever services are registered
        // when it opens.
        ServiceLocator &services = locator();
        std::optional<AddReviewResult> result = co_await ::showAddReviewDialog(
            parent, services.get<ParseService>(), services.get<GitApiService>(), services.get<NotificationService>(),
            std::move(account), std::move(parseRepository), std::move(repository));
        co_return result;
    }
    QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *parent, std::optional<Account> account,
                                                                 QSet<QString> existingHashes,
                                                                 Repository repository) override
    {
        // Only the Git API service is needed here; existingHashes is moved on to the dialog as it
        // stands.
        std::optional<QStringList> hashes =
            co_await ::showAddCommitsDialog(parent, locator().get<GitApiService>(), std::move(account),
                                            std::move(existingHashes), std::move(repository));
        co_return hashes;
    }
    QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *parent) override
    {
        // The rating dialog needs no services, only its parent.
        std::optional<int> rating = co_await ::showAddRatingDialog(parent);
        co_return rating;
    }
};

} // namespace

std::unique_ptr<ReviewDialogs> makeReviewDialogs()
{
    // The caller owns the instance through the returned pointer.
    return std::make_unique<ModalReviewDialogs>();
}
