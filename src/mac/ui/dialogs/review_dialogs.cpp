#include "mac/ui/dialogs/review_dialogs.h"

namespace {

// Until the dialogs exist every one of them answers as if it was cancelled.
class PendingReviewDialogs final : public ReviewDialogs {
public:
    QCoro::Task<std::optional<AddReviewResult>> showAddReviewDialog(QWidget *, std::optional<Account>,
                                                                    ParseRepositoryPtr, Repository) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *, std::optional<Account>, QSet<QString>,
                                                                 Repository) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *) override { co_return std::nullopt; }
};

} // namespace

std::unique_ptr<ReviewDialogs> makeReviewDialogs()
{
    return std::make_unique<PendingReviewDialogs>();
}
