// The review workflow of ParseService: status changes along their tables, and ratings.
#include "core/services/parse_service.h"

#include "core/models/review_workflow.h"

#include <parse/json_codec.h>

namespace {

// The rating column's name, used both to set the saved value and to adopt it into the caller's
// review.
const QString RatingKey = QStringLiteral("rating");

// The current value of an enumeration column, or none (logged) when the stored text names
// no value: the operation then fails as a refused change would, instead of throwing into
// whatever awaits it.
template <typename Getter>
auto currentValue(Getter &&getter, const Logger &log, const QString &operation)
{
    QString problem;
    // Returns an empty optional and fills problem when the stored text names no value of the
    // enumeration.
    auto value = tryReadEnum(std::forward<Getter>(getter), &problem);
    if (!value)
        log.warning(operation + QStringLiteral(": ") + problem);
    return value;
}

// Puts a value the server has stored into the object as if it had been loaded with it,
// keeping the object's own unsaved changes to other columns unsaved.
void adoptStoredColumn(parse::ParseObject &object, const QString &key, const QJsonValue &stored,
                       const std::optional<QDateTime> &updatedAt)
{
    // The snapshot's previous map holds, for each column with an unsaved change, its value before
    // that change, and its sent map holds the changes themselves.
    const parse::ParseObject::SaveSnapshot pending = object.beginSave();
    QJsonObject json = object.toJson();
    // toJson reflects unsaved edits, so each changed column is put back to its previous value, or
    // removed when that was undefined; json then holds the state last loaded.
    for (auto it = pending.previous.begin(); it != pending.previous.end(); ++it) {
        if (it.value().isUndefined())
            json.remove(it.key());
        else
            json.insert(it.key(), it.value());
    }
    // A null or undefined stored value removes the column, which is how a rating of none appears
    // once saved.
    if (stored.isNull() || stored.isUndefined())
        json.remove(key);
    else
        json.insert(key, stored);
    // The server's update time goes in too, so the loaded object agrees with the stored row.
    if (updatedAt)
        json.insert(QStringLiteral("updatedAt"), parse::codec::isoText(*updatedAt));
    object.setFromJson(json);
    // Setting the unsaved edits again after the load keeps them pending; the adopted column's own
    // edit is dropped because its stored value now stands.
    for (auto it = pending.sent.begin(); it != pending.sent.end(); ++it) {
        if (it.key() != key)
            object.setValue(it.key(), it.value());
    }
}

} // namespace

// Reads the review's current state as loaded, asks the review transition table whether the move is
// allowed, then sets and saves. An unreadable state is logged and refused like a forbidden move;
// the result is that of the save.
QCoro::Task<bool> ParseService::setReviewState(ParseReviewPtr review, ReviewState state)
{
    if (!review)
        co_return false;
    // The log text names the target, e.g. "Cannot move to " followed by the state's debug name.
    const QString operation = QStringLiteral("Cannot move to ") + enumDebugName(state);
    const auto from = currentValue([&] { return review->state(); }, m_log, operation);
    if (!from || !canTransitionReview(*from, state))
        co_return false;
    review->setState(state);
    auto result = co_await save(review);
    co_return result;
}

// Same steps as setReviewState for a participant's status, checked against the reviewer table.
QCoro::Task<bool> ParseService::setReviewerStatus(ParseReviewUserPtr row, ReviewerStatus status)
{
    if (!row)
        co_return false;
    const QString operation = QStringLiteral("Cannot move to ") + enumDebugName(status);
    const auto from = currentValue([&] { return row->status(); }, m_log, operation);
    if (!from || !canTransitionReviewer(*from, status))
        co_return false;
    row->setStatus(status);
    auto result = co_await save(row);
    co_return result;
}

// Same steps for an agent run's status, checked against the agent table.
QCoro::Task<bool> ParseService::setAgentStatus(ParseReviewAgentPtr run, AgentStatus status)
{
    if (!run)
        co_return false;
    const QString operation = QStringLiteral("Cannot move to ") + enumDebugName(status);
    const auto from = currentValue([&] { return run->status(); }, m_log, operation);
    if (!from || !canTransitionAgent(*from, status))
        co_return false;
    run->setStatus(status);
    auto result = co_await save(run);
    co_return result;
}

// This and the next three only name the target state; setReviewState and its table decide whether
// the move happens.
QCoro::Task<bool> ParseService::startReview(ParseReviewPtr review)
{
    auto result = co_await setReviewState(review, ReviewState::reviewing);
    co_return result;
}

QCoro::Task<bool> ParseService::requestRework(ParseReviewPtr review)
{
    auto result = co_await setReviewState(review, ReviewState::reworking);
    co_return result;
}

QCoro::Task<bool> ParseService::approveReview(ParseReviewPtr review)
{
    auto result = co_await setReviewState(review, ReviewState::approved);
    co_return result;
}

QCoro::Task<bool> ParseService::abandonReview(ParseReviewPtr review)
{
    auto result = co_await setReviewState(review, ReviewState::abandoned);
    co_return result;
}

// Moves the review back to reviewing first; only if that succeeds are the rows reset. Reviewers
// and owners go to pending and every agent run to pending, without the transition tables and
// without checking each save, so the result is true once the review moved.
QCoro::Task<bool> ParseService::submitRework(ParseReviewPtr review)
{
    const bool succeeded = co_await setReviewState(review, ReviewState::reviewing);
    if (!succeeded)
        co_return false;
    // Everyone who judges the code starts over; authors and observers keep their status.
    const QList<ParseReviewUserPtr> participants = co_await getReviewUsers(review);
    for (const ParseReviewUserPtr &row : participants) {
        // An unreadable role counts as the column's default, observer: left alone.
        const auto role = currentValue([&] { return row->role(); }, m_log, QStringLiteral("submitRework"));
        if (role != ReviewUserRole::reviewer && role != ReviewUserRole::owner)
            continue;
        row->setStatus(ReviewerStatus::pending);
        co_await save(row);
    }
    const QList<ParseReviewAgentPtr> runs = co_await getReviewAgents(review);
    for (const ParseReviewAgentPtr &run : runs) {
        // Ratings of agent runs are kept here, unlike restartAgent, which clears them.
        run->setStatus(AgentStatus::pending);
        co_await save(run);
    }
    co_return true;
}

QCoro::Task<bool> ParseService::startReviewing(ParseReviewUserPtr row)
{
    auto result = co_await setReviewerStatus(row, ReviewerStatus::inProgress);
    co_return result;
}

QCoro::Task<bool> ParseService::requestChangesAsReviewer(ParseReviewUserPtr row)
{
    auto result = co_await setReviewerStatus(row, ReviewerStatus::changesRequested);
    co_return result;
}

// Checked against the reviewer table like setReviewerStatus, but the rating goes out in the same
// save. Without a rating any earlier one stays, and the review's rating is recalculated only when
// the save succeeded and both a rating and the review were given.
QCoro::Task<bool> ParseService::approveAsReviewer(ParseReviewUserPtr row, std::optional<qint64> rating,
                                                  ParseReviewPtr review)
{
    if (!row)
        co_return false;
    const auto from = currentValue([&] { return row->status(); }, m_log, QStringLiteral("approveAsReviewer"));
    if (!from || !canTransitionReviewer(*from, ReviewerStatus::approved))
        co_return false;
    row->setStatus(ReviewerStatus::approved);
    if (rating)
        row->setRating(*rating);
    const bool saved = co_await save(row);
    if (saved && rating && review)
        co_await recalculateReviewRating(review);
    co_return saved;
}

// Two separate saves: if the reviewer's change is saved but the review may not move to reworking,
// the row stays at changes requested and false is returned.
QCoro::Task<bool> ParseService::requestChangesAndRework(ParseReviewUserPtr row, ParseReviewPtr review)
{
    const bool changesRequested = co_await requestChangesAsReviewer(row);
    if (!changesRequested)
        co_return false;
    const bool reworking = co_await requestRework(review);
    co_return reworking;
}

QCoro::Task<bool> ParseService::startAgent(ParseReviewAgentPtr run)
{
    auto result = co_await setAgentStatus(run, AgentStatus::running);
    co_return result;
}

// run is not null past the first check, since setAgentStatus refuses a null run. The review's
// rating is recalculated only when the completed run carries a rating.
QCoro::Task<bool> ParseService::completeAgent(ParseReviewAgentPtr run, ParseReviewPtr review)
{
    const bool succeeded = co_await setAgentStatus(run, AgentStatus::completed);
    if (!succeeded)
        co_return false;
    if (run->rating() && review)
        co_await recalculateReviewRating(review);
    co_return true;
}

QCoro::Task<bool> ParseService::failAgent(ParseReviewAgentPtr run)
{
    auto result = co_await setAgentStatus(run, AgentStatus::failed);
    co_return result;
}

// Builds a fresh object that knows only the run's objectId and sets just the heartbeat time, in
// UTC, so no loaded copy of the run is needed. An empty id gives false.
QCoro::Task<bool> ParseService::beatAgent(QString runId)
{
    if (runId.isEmpty())
        co_return false;
    auto beat = std::make_shared<ParseReviewAgent>();
    beat->setFromJson({{QStringLiteral("objectId"), runId}});
    beat->setHeartbeatAt(QDateTime::currentDateTimeUtc());
    auto result = co_await save(beat);
    co_return result;
}

// An unreadable status is an empty optional, which matches neither allowed status, so it is
// refused. The rating is cleared so the next run starts without one.
QCoro::Task<bool> ParseService::restartAgent(ParseReviewAgentPtr run)
{
    if (!run)
        co_return false;
    // Unlike the table: a running run may be put back, a completed one may not.
    const auto status = currentValue([&] { return run->status(); }, m_log, QStringLiteral("restartAgent"));
    if (status != AgentStatus::running && status != AgentStatus::failed)
        co_return false;
    run->setStatus(AgentStatus::pending);
    run->setRating(std::nullopt);
    auto result = co_await save(run);
    co_return result;
}

// The review's rating is the mean of every rating held by participants and agent runs; rows
// without one are left out. For example participant ratings 4 and 5 and one agent rating of 3 give
// a sum of 12, a count of 3 and a mean of 4.0; no ratings at all give none.
QCoro::Task<> ParseService::recalculateReviewRating(ParseReviewPtr review)
{
    if (!review || review->objectId().isEmpty() || !m_client)
        co_return;
    // Fresh rows just before the write, and only the rating column goes out, so another
    // participant's change of the review is never overwritten by a stale copy.
    qint64 sum = 0;
    qint64 count = 0;
    const QList<ParseReviewUserPtr> participants = co_await getReviewUsers(review);
    for (const ParseReviewUserPtr &row : participants) {
        if (const auto rating = row->rating()) {
            sum += *rating;
            ++count;
        }
    }
    const QList<ParseReviewAgentPtr> runs = co_await getReviewAgents(review);
    for (const ParseReviewAgentPtr &run : runs) {
        if (const auto rating = run->rating()) {
            sum += *rating;
            ++count;
        }
    }
    const std::optional<double> mean =
        count > 0 ? std::optional<double>(static_cast<double>(sum) / static_cast<double>(count)) : std::nullopt;

    // The update starts from the review's pointer alone, so it carries nothing but the rating set
    // next.
    auto update = std::make_shared<ParseReview>();
    update->setFromJson(review->toPointer());
    update->setRating(mean); // none goes out as the column's removal
    const bool saved = co_await save(update);
    if (!saved)
        co_return;
    // After a successful save the stored rating and update time are placed into the caller's
    // review without marking them unsaved; on failure the review is left untouched.
    adoptStoredColumn(*review, RatingKey, update->value(RatingKey), update->updatedAt());
}
