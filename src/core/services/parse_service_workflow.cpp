// The review workflow of ParseService: status changes along their tables, and ratings.
#include "core/services/parse_service.h"

#include "core/models/review_workflow.h"

QCoro::Task<bool> ParseService::setReviewState(ParseReviewPtr review, ReviewState state)
{
    if (!review || !canTransitionReview(review->state(), state))
        co_return false;
    review->setState(state);
    co_return co_await save(review);
}

QCoro::Task<bool> ParseService::setReviewerStatus(ParseReviewUserPtr row, ReviewerStatus status)
{
    if (!row || !canTransitionReviewer(row->status(), status))
        co_return false;
    row->setStatus(status);
    co_return co_await save(row);
}

QCoro::Task<bool> ParseService::setAgentStatus(ParseReviewAgentPtr run, AgentStatus status)
{
    if (!run || !canTransitionAgent(run->status(), status))
        co_return false;
    run->setStatus(status);
    co_return co_await save(run);
}

QCoro::Task<bool> ParseService::startReview(ParseReviewPtr review)
{
    co_return co_await setReviewState(std::move(review), ReviewState::reviewing);
}

QCoro::Task<bool> ParseService::requestRework(ParseReviewPtr review)
{
    co_return co_await setReviewState(std::move(review), ReviewState::reworking);
}

QCoro::Task<bool> ParseService::approveReview(ParseReviewPtr review)
{
    co_return co_await setReviewState(std::move(review), ReviewState::approved);
}

QCoro::Task<bool> ParseService::abandonReview(ParseReviewPtr review)
{
    co_return co_await setReviewState(std::move(review), ReviewState::abandoned);
}

QCoro::Task<bool> ParseService::submitRework(ParseReviewPtr review)
{
    if (!co_await setReviewState(review, ReviewState::reviewing))
        co_return false;
    // Everyone who judges the code starts over; authors and observers keep their status.
    for (const auto &row : co_await getReviewUsers(review)) {
        const ReviewUserRole role = row->role();
        if (role != ReviewUserRole::reviewer && role != ReviewUserRole::owner)
            continue;
        row->setStatus(ReviewerStatus::pending);
        co_await save(row);
    }
    for (const auto &run : co_await getReviewAgents(review)) {
        run->setStatus(AgentStatus::pending);
        co_await save(run);
    }
    co_return true;
}

QCoro::Task<bool> ParseService::startReviewing(ParseReviewUserPtr row)
{
    co_return co_await setReviewerStatus(std::move(row), ReviewerStatus::inProgress);
}

QCoro::Task<bool> ParseService::requestChangesAsReviewer(ParseReviewUserPtr row)
{
    co_return co_await setReviewerStatus(std::move(row), ReviewerStatus::changesRequested);
}

QCoro::Task<bool> ParseService::approveAsReviewer(ParseReviewUserPtr row, std::optional<qint64> rating,
                                                  ParseReviewPtr review)
{
    if (!row || !canTransitionReviewer(row->status(), ReviewerStatus::approved))
        co_return false;
    row->setStatus(ReviewerStatus::approved);
    if (rating)
        row->setRating(*rating);
    const bool saved = co_await save(row);
    if (saved && rating && review)
        co_await recalculateReviewRating(review);
    co_return saved;
}

QCoro::Task<bool> ParseService::requestChangesAndRework(ParseReviewUserPtr row, ParseReviewPtr review)
{
    if (!co_await requestChangesAsReviewer(std::move(row)))
        co_return false;
    co_return co_await requestRework(std::move(review));
}

QCoro::Task<bool> ParseService::startAgent(ParseReviewAgentPtr run)
{
    co_return co_await setAgentStatus(std::move(run), AgentStatus::running);
}

QCoro::Task<bool> ParseService::completeAgent(ParseReviewAgentPtr run, ParseReviewPtr review)
{
    if (!co_await setAgentStatus(run, AgentStatus::completed))
        co_return false;
    if (run->rating() && review)
        co_await recalculateReviewRating(review);
    co_return true;
}

QCoro::Task<bool> ParseService::failAgent(ParseReviewAgentPtr run)
{
    co_return co_await setAgentStatus(std::move(run), AgentStatus::failed);
}

QCoro::Task<bool> ParseService::restartAgent(ParseReviewAgentPtr run)
{
    if (!run)
        co_return false;
    const AgentStatus status = run->status();
    if (status != AgentStatus::running && status != AgentStatus::failed)
        co_return false;
    run->setStatus(AgentStatus::pending);
    run->setRating(std::nullopt);
    co_return co_await save(run);
}

QCoro::Task<> ParseService::recalculateReviewRating(ParseReviewPtr review)
{
    if (!review)
        co_return;
    // Fresh rows at the moment of saving, and only the rating column goes out, so another
    // participant's change of the review is never overwritten by a stale copy.
    qint64 sum = 0;
    qint64 count = 0;
    for (const auto &row : co_await getReviewUsers(review)) {
        if (const auto rating = row->rating()) {
            sum += *rating;
            ++count;
        }
    }
    for (const auto &run : co_await getReviewAgents(review)) {
        if (const auto rating = run->rating()) {
            sum += *rating;
            ++count;
        }
    }
    review->setRating(count > 0 ? std::optional<double>(static_cast<double>(sum) / static_cast<double>(count))
                                : std::nullopt);
    co_await save(review);
}
