// ReviewViewModel's workflow: the author's, owner's and reviewers' steps and their notices.
#include "core/viewmodels/review_view_model.h"

#include "core/viewmodels/review_view_model_support.h"

#include "core/errors/exception.h"
#include "core/services/analytics_service.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/services/staged_file_storage_service.h"

#include <parse/parse_client.h>

#include <QJsonObject>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace review_view_model_support;

namespace {

// Fallback name used in notice texts when there is no current user, and passed to nameForDisplay
// as the fallback for a user who has no display name.
const QString Someone = QStringLiteral("Someone");

} // namespace

// --- workflow --------------------------------------------------------------------------------

ParseReviewUserPtr ReviewViewModel::_ownRow() const
{
    // The current user's row on the selected review, as the operations see it; null when the user
    // takes no part in it.
    return currentReviewUser();
}

QString ReviewViewModel::_currentUserDisplayName() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    return me ? me->nameForDisplay(Someone) : Someone;
}

// Builds the notice text as name, verb phrase, then the quoted title: with no current user, the
// verb phrase "started review" and the title Fix login give: Someone started review "Fix login".
QString ReviewViewModel::_message(const ParseReview &review, const QString &verbPhrase) const
{
    const QString title = review.title();
    return _currentUserDisplayName() + u' ' + verbPhrase + QStringLiteral(" \"") + title + u'"';
}

// Looks at the first author row that has a user and stops there: when that author is the current
// user it returns null, so authors are never notified of their own steps. Rows whose role cannot
// be read compare unequal to author and are skipped.
KorvalenUserPtr ReviewViewModel::_getAuthorUser() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    for (const auto &row : m_reviewUsers) {
        KorvalenUserPtr user = row->user();
        if (roleOf(*row) != ReviewUserRole::author || !user)
            continue;
        if (me && user->objectId() == me->objectId())
            return {};
        return user;
    }
    return {};
}

// Collects reviewer and owner rows with a user, leaving out the current user so the person acting
// is not told of their own step. Rows with an unreadable role are skipped, and the author row is
// not included.
QList<KorvalenUserPtr> ReviewViewModel::_getReviewerUsers() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    QList<KorvalenUserPtr> users;
    for (const auto &row : m_reviewUsers) {
        const auto role = roleOf(*row);
        const KorvalenUserPtr user = row->user();
        if ((role != ReviewUserRole::reviewer && role != ReviewUserRole::owner) || !user)
            continue;
        if (me && user->objectId() == me->objectId())
            continue;
        users.append(user);
    }
    return users;
}

// The participants are those of the selected review: none when the selection moved on.
bool ReviewViewModel::_isSelected(const ParseReviewPtr &review) const
{
    // Compares by objectId, so two distinct objects for the same backend review still match; a
    // null on either side gives false.
    return review && m_selectedReview && m_selectedReview->objectId() == review->objectId();
}

// The recipients come from m_reviewUsers, which hold the selected review's rows, so nothing is
// sent when the review is no longer selected. A null author (none found, or the current user) also
// sends nothing.
QCoro::Task<> ReviewViewModel::_notifyAuthor(ParseReviewPtr review, QString message, NotificationType type)
{
    if (!_isSelected(review))
        co_return;
    const KorvalenUserPtr author = _getAuthorUser();
    if (!author)
        co_return;
    co_await m_notifications.createNotification(message, review, author, type);
}

QCoro::Task<> ReviewViewModel::_notifyReviewers(ParseReviewPtr review, QString message, NotificationType type)
{
    if (!_isSelected(review))
        co_return;
    const QList<KorvalenUserPtr> users = _getReviewerUsers();
    co_await m_notifications.notifyUsers(message, review, type, users);
}

// The author goes first, then the reviewers and owners; both lookups leave out the current user.
QCoro::Task<> ReviewViewModel::_notifyAuthorAndReviewers(ParseReviewPtr review, QString message, NotificationType type)
{
    if (!_isSelected(review))
        co_return;
    QList<KorvalenUserPtr> users;
    if (const KorvalenUserPtr author = _getAuthorUser())
        users.append(author);
    users.append(_getReviewerUsers());
    co_await m_notifications.notifyUsers(message, review, type, users);
}

void ReviewViewModel::_track(const QString &event, QJsonObject extra)
{
    m_analytics.track(event, extra);
}

// Records the reason for the refusal in m_actionError and tells listeners so the UI can show it.
void ReviewViewModel::_refused(const QString &what)
{
    m_actionError = what;
    notifyListeners();
}

// Whether the backend took one of the user's steps on the review. A refusal is told as "Could
// not <what>" and shows the review as the backend has it.
QCoro::Task<bool> ReviewViewModel::_taken(QCoro::Task<bool> step, ParseReviewPtr review, QString what)
{
    // Awaits the backend step. A true result, or a view model that went away during the await,
    // passes the result straight through; only a false result on a live view model is reported as
    // a refusal and followed by a reload.
    const auto self = guard(this);
    const bool changed = co_await std::move(step);
    if (!self || changed)
        co_return changed;
    // With what = "start the review" this reads: Could not start the review: it is not allowed now
    // or the backend refused it.
    _refused(QStringLiteral("Could not %1: it is not allowed now or the backend refused it.").arg(what));
    co_await _showBackendState(review);
    co_return false;
}

// After a refusal the rows may be out of date (another participant moved the review on):
// show what the backend has.
QCoro::Task<> ReviewViewModel::_showBackendState(ParseReviewPtr review)
{
    parse::ParseClient *client = m_parse.client();
    if (!client || !review)
        co_return;
    const auto self = guard(this);
    // The generation is captured before the first await; _isCurrent checks it together with the
    // review after each await, so results of a stale load are dropped.
    const quint64 generation = m_generation;
    const QStringList includes{QStringLiteral("user")};
    const parse::ObjectPtr object = review;
    // Refetches the review with its user pointer included; a failed fetch is only logged and the
    // rows are still reloaded below.
    const auto fetched = co_await client->fetch(object, includes);
    if (!self || !_isCurrent(generation, review))
        co_return;
    if (!fetched.ok())
        m_log.warning(QStringLiteral("Failed to read the review again: ") + fetched.error().message);
    const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
    if (!self || !_isCurrent(generation, review))
        co_return;
    // An empty result keeps the rows already shown rather than clearing them.
    if (!users.isEmpty())
        m_reviewUsers = users;
    notifyListeners();
}

// The author's and owner's transitions: the backend call, then (only when it changed the
// review) the usage event, the step of the user's own row, the notification and the
// operation's own steps, in the order given by the operation.
QCoro::Task<bool> ReviewViewModel::_runOwnerOperation(OwnerOperation operation)
{
    // The selected review is taken once, so every later step acts on that review even if the
    // selection changes while a call is awaited.
    const ParseReviewPtr review = m_selectedReview;
    if (!review)
        co_return false;
    // The previous error is cleared before the permission check, so a stale message never sits
    // beside a new refusal.
    m_actionError.reset();
    if (!canManageReview()) {
        _refused(QStringLiteral("Only the review's author or owner can %1.").arg(operation.what));
        co_return false;
    }
    const auto self = guard(this);
    const bool changed = co_await _taken(operation.call(m_parse, review), review, operation.what);
    // Once the backend has changed the review the result stays true from here on, even if the view
    // model goes away before the later steps run.
    if (!self || !changed)
        co_return changed;
    // Order of the steps: beforeEvent, usage event, own-row step, beforeNotice, notification,
    // afterNotice, listeners. abandonReview uses beforeEvent to delete staged files before the
    // event is tracked.
    if (operation.beforeEvent) {
        co_await operation.beforeEvent(review);
        if (!self)
            co_return true;
    }
    // The usage event carries the review's objectId under review_id.
    _track(operation.event, {{ReviewIdKey, review->objectId()}});
    const ParseReviewUserPtr own = _ownRow();
    // Runs only when the operation has an own-row step and the user has a row; a std::exception
    // from it is logged and ignored. Exceptions from the other steps are not caught here and reach
    // the caller.
    if (operation.ownRowStep && own) {
        // The review's own transition stands whatever happens to the user's row.
        try {
            co_await operation.ownRowStep(own);
        } catch (const std::exception &error) {
            m_log.warning(QStringLiteral("Failed to move the own row: ") + errorText(error));
        }
        if (!self)
            co_return true;
    }
    if (operation.beforeNotice) {
        co_await operation.beforeNotice(review);
        if (!self)
            co_return true;
    }
    // Built after beforeNotice, so it uses the review's title as it stands after any reload.
    const QString message = _message(*review, operation.verbPhrase);
    switch (operation.recipients) {
    case Recipients::author:
        co_await _notifyAuthor(review, message, operation.type);
        break;
    case Recipients::reviewers:
        co_await _notifyReviewers(review, message, operation.type);
        break;
    case Recipients::authorAndReviewers:
        co_await _notifyAuthorAndReviewers(review, message, operation.type);
        break;
    }
    if (!self)
        co_return true;
    if (operation.afterNotice) {
        co_await operation.afterNotice(review);
        if (!self)
            co_return true;
    }
    // Listeners are told only after every step finished on a live view model; earlier returns
    // leave that to whoever is still alive.
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::startReview()
{
    // Starts the review through ParseService::startReview, notifies the reviewers and owners, and
    // moves the user's own row to reviewing.
    OwnerOperation operation(QStringLiteral("start the review"), QStringLiteral("Review Started"),
                             QStringLiteral("started review"), NotificationType::reviewStarted, Recipients::reviewers,
                             &ParseService::startReview);
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.startReviewing(std::move(row)); };
    return _runOwnerOperation(std::move(operation));
}

QCoro::Task<bool> ReviewViewModel::requestRework()
{
    OwnerOperation operation(QStringLiteral("request rework"), QStringLiteral("Rework Requested"),
                             QStringLiteral("requested rework on"), NotificationType::reworkRequested,
                             Recipients::author, &ParseService::requestRework);
    // Notifies the author only, and moves the user's own row through requestChangesAsReviewer.
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.requestChangesAsReviewer(std::move(row)); };
    return _runOwnerOperation(std::move(operation));
}

QCoro::Task<bool> ReviewViewModel::submitRework()
{
    OwnerOperation operation(QStringLiteral("submit the rework"), QStringLiteral("Rework Submitted"),
                             QStringLiteral("submitted rework on"), NotificationType::reworkSubmitted,
                             Recipients::reviewers, &ParseService::submitRework);
    // Reviewers, owners and agent runs went back to pending.
    operation.beforeNotice = [this](ParseReviewPtr review) -> QCoro::Task<> {
        const auto self = guard(this);
        const quint64 generation = m_generation;
        const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_reviewUsers = users;
        const QList<ParseReviewAgentPtr> agents = co_await m_parse.getReviewAgents(review);
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_reviewAgents = agents;
    };
    return _runOwnerOperation(std::move(operation));
}

QCoro::Task<bool> ReviewViewModel::approveReview()
{
    OwnerOperation operation(QStringLiteral("approve the review"), QStringLiteral("Review Approved"),
                             QStringLiteral("approved review"), NotificationType::reviewApproved,
                             Recipients::authorAndReviewers, &ParseService::approveReview);
    // The owner's own reviewer row is approved too; the tutorial hook runs after the notice to
    // author, reviewers and owners is sent.
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.approveAsReviewer(std::move(row)); };
    operation.afterNotice = [this](ParseReviewPtr review) -> QCoro::Task<> {
        if (review->isTutorial() && m_tutorial)
            co_await m_tutorial->onUserApproved(review);
    };
    return _runOwnerOperation(std::move(operation));
}

QCoro::Task<bool> ReviewViewModel::abandonReview()
{
    OwnerOperation operation(QStringLiteral("abandon the review"), QStringLiteral("Review Abandoned"),
                             QStringLiteral("abandoned review"), NotificationType::reviewAbandoned,
                             Recipients::reviewers, &ParseService::abandonReview);
    // Staged files are removed only when the review has a staged tree hash and the storage service
    // exists.
    operation.beforeEvent = [this](ParseReviewPtr review) -> QCoro::Task<> {
        if (review->stagedTreeHash() && m_stagedFiles)
            co_await m_stagedFiles->deleteStagedFiles(review->objectId());
    };
    return _runOwnerOperation(std::move(operation));
}

// Needs only the user's own row, not the author or owner role; the tutorial hook is called without
// being awaited.
QCoro::Task<bool> ReviewViewModel::startReviewingAsReviewer()
{
    const ParseReviewUserPtr own = currentReviewUser();
    if (!own)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const ParseReviewPtr review = m_selectedReview;
    const bool changed = co_await _taken(m_parse.startReviewing(own), review, QStringLiteral("start reviewing"));
    if (!self || !changed)
        co_return changed;
    if (review && review->isTutorial() && m_tutorial)
        m_tutorial->onUserStartedReviewing();
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::approveAsReviewer(int rating)
{
    const ParseReviewUserPtr own = currentReviewUser();
    if (!own)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const ParseReviewPtr review = m_selectedReview;
    // The rating always reaches the backend as a present optional value.
    const std::optional<qint64> given = rating;
    const bool changed =
        co_await _taken(m_parse.approveAsReviewer(own, given, review), review, QStringLiteral("approve"));
    if (!self || !changed)
        co_return changed;
    // The author is told the reviewer approved; the tutorial hook is awaited after the notice,
    // with a liveness check after each await.
    if (review) {
        const QString message = _message(*review, QStringLiteral("approved"));
        co_await _notifyAuthor(review, message, NotificationType::reviewerStatusChanged);
        if (!self)
            co_return true;
        if (review->isTutorial() && m_tutorial)
            co_await m_tutorial->onUserApproved(review);
        if (!self)
            co_return true;
    }
    // Reloads the review list instead of only notifying listeners, since the approval can change
    // how reviews are listed.
    co_await loadReviews();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::requestChangesAsReviewer()
{
    const ParseReviewUserPtr own = currentReviewUser();
    const ParseReviewPtr review = m_selectedReview;
    // Both the own row and the review are required here because the notice text dereferences the
    // review.
    if (!own || !review)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const bool changed =
        co_await _taken(m_parse.requestChangesAndRework(own, review), review, QStringLiteral("request changes"));
    if (!self || !changed)
        co_return changed;
    const QString message = _message(*review, QStringLiteral("requested changes on"));
    co_await _notifyAuthor(review, message, NotificationType::reworkRequested);
    if (!self)
        co_return true;
    // In a tutorial review the hook is awaited and then rows, commits and the files of each commit
    // are reloaded, with the generation checked after every await so a newer selection is not
    // overwritten.
    if (review->isTutorial() && m_tutorial) {
        co_await m_tutorial->onUserRequestedChanges(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        m_reviewUsers = users;
        const QList<ParseReviewCommitPtr> commits = co_await m_parse.getReviewCommits(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        m_reviewCommits = commits;
        for (const auto &commit : commits) {
            const QString hash = commit->hash();
            // Commits whose files are already held by hash are not fetched again.
            if (m_commitFilesByHash.contains(hash))
                continue;
            QList<CommitFile> files;
            try {
                files = co_await m_git.getCommitFiles(m_account, m_repository, hash);
            } catch (const std::exception &error) {
                // A failed file read is logged and an empty file list is stored for that hash; the
                // loop carries on with the next commit.
                m_log.warning(QStringLiteral("Failed to load the files of %1: %2").arg(hash, errorText(error)));
            }
            if (!self || !_isCurrent(generation, review))
                co_return true;
            _setCommitFiles(hash, files);
        }
        // The matrix is rebuilt once, after the files of all commits are in place.
        _rebuildMatrix();
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<> ReviewViewModel::deleteReview(ParseReviewPtr review)
{
    if (!review)
        co_return;
    // The old error is cleared and shown as cleared before the ownership check, so the check's own
    // message replaces it visibly.
    m_deleteReviewError.reset();
    notifyListeners();
    if (!isOwnReview(review)) {
        m_deleteReviewError = QStringLiteral("Only the review's creator can delete it.");
        notifyListeners();
        co_return;
    }
    const auto self = guard(this);
    // Its rows go first and come back as live events: the outcome of the delete decides.
    m_deletingReviews.insert(review->objectId());
    try {
        bool deleted = false;
        try {
            deleted = co_await m_parse.deleteReview(review);
        } catch (...) {
            if (self)
                m_deletingReviews.remove(review->objectId());
            // Rethrown so the outer handler turns the exception into m_deleteReviewError.
            throw;
        }
        if (!self)
            co_return;
        m_deletingReviews.remove(review->objectId());
        if (!deleted) {
            m_deleteReviewError = QStringLiteral("The backend refused to delete the review.");
            // Rows deleted before the refusal stay deleted: show what is left.
            if (m_selectedReview && m_selectedReview->objectId() == review->objectId()) {
                notifyListeners();
                // Listeners see the refusal first, then the selected review is reloaded to show
                // the rows that remain.
                co_await _reloadSelectedReview();
                if (!self)
                    co_return;
            }
        } else {
            // Staged files are deleted only after the backend confirmed the delete.
            if (review->stagedTreeHash() && m_stagedFiles) {
                co_await m_stagedFiles->deleteStagedFiles(review->objectId());
                if (!self)
                    co_return;
            }
            const QString id = review->objectId();
            // The review leaves the list by objectId; if it was selected, the selection is cleared
            // and every subscription is dropped.
            m_reviews.removeIf([&](const auto &entry) { return entry->objectId() == id; });
            if (m_selectedReview && m_selectedReview->objectId() == id) {
                _clearSelection();
                _unsubscribeAll();
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        // Any exception, including the one rethrown above, becomes the delete error text.
        m_deleteReviewError = errorText(std::current_exception());
    }
    notifyListeners();
}

void ReviewViewModel::clearDeleteReviewError()
{
    // Lets the UI dismiss the delete error; listeners are told so the message disappears.
    m_deleteReviewError.reset();
    notifyListeners();
}

void ReviewViewModel::clearActionError()
{
    // Lets the UI dismiss the message set by _refused or by an earlier step.
    m_actionError.reset();
    notifyListeners();
}
