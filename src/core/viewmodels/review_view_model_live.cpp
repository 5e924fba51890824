// ReviewViewModel's live feeds: the selected review's rows and the Reviews list.
#include "core/viewmodels/review_view_model.h"

#include "core/viewmodels/review_view_model_support.h"

#include "core/errors/exception.h"
#include "core/services/backend_failure_watch.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"

#include <parse/live_query_client.h>
#include <parse/live_query_subscription.h>
#include <parse/parse_client.h>

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace review_view_model_support;

// --- live updates ----------------------------------------------------------------------------

void ReviewViewModel::_subscribeToReview(ParseReviewPtr review)
{
    // Any earlier review's client is closed first, so at most one review subscription client
    // exists at a time.
    _unsubscribeAll();
    parse::ParseClient *client = m_parse.client();
    if (!client || !review || m_disposed)
        return;
    // A new live query client for each selected review; its connected count starts again from
    // zero.
    m_liveQuery = client->createLiveQueryClient(this);
    m_subscribedReviewId = review->objectId();
    m_liveConnections = 0;
    // The client connects again by itself after a lost connection; the events sent while it
    // was away are gone, so every connection after the first reloads the review.
    connect(m_liveQuery, &parse::LiveQueryClient::connected, this, [this] {
        // The first connection is the initial one; only the second and later ones reload the
        // review.
        if (++m_liveConnections > 1)
            onLiveReconnected();
    });

    // The review's own row: only updates are followed, and they go to _onReviewUpdated.
    parse::ParseQuery reviewQuery(ParseReview::ClassName);
    reviewQuery.whereEqualTo(QStringLiteral("objectId"), review->objectId());
    auto *reviewSubscription = m_liveQuery->subscribe(reviewQuery);
    connect(reviewSubscription, &parse::LiveQuerySubscription::updated, this,
            [this](const parse::ObjectPtr &object) { _onReviewUpdated(object); });
    m_subscriptions.append(reviewSubscription);

    // Each child class is subscribed by its pointer to this review.
    auto childQuery = [&](const QString &className) {
        parse::ParseQuery query(className);
        query.whereEqualTo(QStringLiteral("review"), *review);
        return m_liveQuery->subscribe(query);
    };

    auto *users = childQuery(ParseReviewUser::ClassName);
    // A created participant is not inserted from the event; the participants are read again
    // through _reloadUsers.
    connect(users, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            startDetached(_reloadUsers(), QStringLiteral("Failed to reload the participants"), m_log);
    });
    // An update copies only status and rating onto the held row; every other field stays as it was
    // loaded.
    const auto updateUser = [](ParseReviewUser &row, const ParseReviewUser &fresh) {
        row.setValue(QStringLiteral("status"), fresh.value(QStringLiteral("status")));
        row.setValue(QStringLiteral("rating"), fresh.value(QStringLiteral("rating")));
    };
    connect(users, &parse::LiveQuerySubscription::updated, this, [this, updateUser](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewUser>(object, m_reviewUsers, m_usersReload, false, updateUser);
    });
    connect(users, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        // A delete passes no update function, since removed is true and the row is only taken out.
        _applyRowEvent<ParseReviewUser>(object, m_reviewUsers, m_usersReload, true, {});
    });
    m_subscriptions.append(users);

    auto *agents = childQuery(ParseReviewAgent::ClassName);
    connect(agents, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        // As with participants, a new agent run triggers a read of all runs instead of an insert.
        if (object && _belongsToSelection(*object))
            startDetached(_reloadAgents(), QStringLiteral("Failed to reload the agent runs"), m_log);
    });
    const auto updateAgent = [](ParseReviewAgent &row, const ParseReviewAgent &fresh) {
        row.setValue(QStringLiteral("status"), fresh.value(QStringLiteral("status")));
        row.setValue(QStringLiteral("rating"), fresh.value(QStringLiteral("rating")));
        // Another client's run stays running here only while its heartbeats come in.
        row.setValue(QStringLiteral("heartbeatAt"), fresh.value(QStringLiteral("heartbeatAt")));
    };
    connect(agents, &parse::LiveQuerySubscription::updated, this, [this, updateAgent](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAgent>(object, m_reviewAgents, m_agentsReload, false, updateAgent);
    });
    connect(agents, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAgent>(object, m_reviewAgents, m_agentsReload, true, {});
    });
    m_subscriptions.append(agents);

    auto *commits = childQuery(ParseReviewCommit::ClassName);
    connect(commits, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        // A new commit goes to _onCommitCreated, which may reload the whole review, since the
        // matrix depends on the commits.
        if (object && _belongsToSelection(*object))
            _onCommitCreated(object->objectId());
    });
    m_subscriptions.append(commits);

    auto *annotations = childQuery(ParseReviewAnnotation::ClassName);
    connect(annotations, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            startDetached(_reloadAnnotations(), QStringLiteral("Failed to reload the annotations"), m_log);
    });
    // Copies the five fields a comment can change and reports the row's objectId to
    // m_annotationRows.markChanged.
    const auto updateAnnotation = [this](ParseReviewAnnotation &row, const ParseReviewAnnotation &fresh) {
        for (const QString &key : {QStringLiteral("body"), QStringLiteral("type"), QStringLiteral("lineNumber"),
                                   QStringLiteral("filePath"), QStringLiteral("hash")})
            row.setValue(key, fresh.value(key));
        m_annotationRows->markChanged(row.objectId());
    };
    connect(annotations, &parse::LiveQuerySubscription::updated, this,
            [this, updateAnnotation](const parse::ObjectPtr &object) {
                _applyRowEvent<ParseReviewAnnotation>(object, m_annotations, m_annotationsReload, false,
                                                      updateAnnotation);
            });
    connect(annotations, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAnnotation>(object, m_annotations, m_annotationsReload, true, {});
    });
    m_subscriptions.append(annotations);

    // Tell the screen (and tests) once the server confirmed all five.
    const QPointer<parse::LiveQueryClient> client5(m_liveQuery);
    // Every subscription made above, five in all, gets a handler for its confirmation.
    for (const auto &subscription : std::as_const(m_subscriptions)) {
        const QString className = subscription->query().className();
        connect(subscription.data(), &parse::LiveQuerySubscription::subscribed, this, [this, client5, className] {
            // A confirmation from a client replaced by a later selection is ignored.
            if (!client5 || client5 != m_liveQuery)
                return;
            _onClassSubscribed(className);
            // liveSubscriptionsReady is emitted on each confirmation that finds every subscription
            // confirmed.
            if (_allSubscribed())
                Q_EMIT liveSubscriptionsReady();
        });
    }
}

// On the first connection, a class already being read is read again, because a row saved between
// the start of that read and the confirmation came with no event.
void ReviewViewModel::_onClassSubscribed(const QString &className)
{
    // Confirmations after a lost connection come with a reload of the whole review. A class
    // whose read has not begun yet will see every row saved so far.
    if (m_liveConnections > 1 || !m_selectedReview || !m_readsBegun.contains(className))
        return;
    // While the review is loading, the class is kept in m_readAfterLoad instead of being read
    // twice at once.
    if (m_isLoadingReview)
        m_readAfterLoad.insert(className);
    else
        _readAgain(className);
}

void ReviewViewModel::_readAgain(const QString &className)
{
    // Commits are only checked, because a review reload asks the Git host again; the other classes
    // are simply read again. Any other class name does nothing.
    if (className == ParseReviewCommit::ClassName)
        startDetached(_checkCommits(), QStringLiteral("Failed to reload the review"), m_log);
    else if (className == ParseReviewUser::ClassName)
        startDetached(_reloadUsers(), QStringLiteral("Failed to reload the participants"), m_log);
    else if (className == ParseReviewAgent::ClassName)
        startDetached(_reloadAgents(), QStringLiteral("Failed to reload the agent runs"), m_log);
    else if (className == ParseReviewAnnotation::ClassName)
        startDetached(_reloadAnnotations(), QStringLiteral("Failed to reload the annotations"), m_log);
}

// A commit saved while the subscription was set up changes the matrix: load the review again
// only then, since a load asks the Git host for every commit.
QCoro::Task<> ReviewViewModel::_checkCommits()
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review || m_disposed)
        co_return;
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QList<ParseReviewCommitPtr> stored = co_await m_parse.getReviewCommits(review);
    // A late answer is dropped if the object is gone or another review is selected.
    if (!self || !_isCurrent(generation, review))
        co_return;
    QSet<QString> shown;
    for (const auto &commit : std::as_const(m_reviewCommits))
        shown.insert(commit->objectId());
    // Only a stored commit that is not shown triggers a reload; a commit shown but no longer
    // stored does not.
    const bool changed = std::any_of(stored.cbegin(), stored.cend(),
                                     [&](const auto &commit) { return !shown.contains(commit->objectId()); });
    if (changed)
        co_await _reloadSelectedReview();
}

bool ReviewViewModel::_allSubscribed() const
{
    // An empty list gives false, so a review without subscriptions never counts as ready.
    return !m_subscriptions.isEmpty()
        && std::all_of(m_subscriptions.cbegin(), m_subscriptions.cend(), [](const auto &subscription) {
               return subscription && subscription->state() == parse::LiveQuerySubscription::State::Subscribed;
           });
}

void ReviewViewModel::_unsubscribeAll()
{
    if (m_liveQuery) {
        // Closing the client also ends a subscription that the server confirms only later.
        m_liveQuery->close();
        // deleteLater defers the deletion of the client to the event loop.
        m_liveQuery->deleteLater();
    }
    // The pointer is cleared at once, so handlers comparing against m_liveQuery treat the old
    // client as replaced.
    m_liveQuery.clear();
    m_subscriptions.clear();
    // With the id cleared, _belongsToSelection rejects every row event until the next
    // subscription.
    m_subscribedReviewId.clear();
}

bool ReviewViewModel::_belongsToSelection(const parse::ParseObject &object) const
{
    // The selection and the subscription must be the same review, and the row must point to it;
    // events that arrive after the selection changed are dropped.
    return m_selectedReview && !m_subscribedReviewId.isEmpty() && m_selectedReview->objectId() == m_subscribedReviewId
        && pointerId(object, QStringLiteral("review")) == m_subscribedReviewId;
}

void ReviewViewModel::_onReviewUpdated(const parse::ObjectPtr &object)
{
    auto review = std::dynamic_pointer_cast<ParseReview>(object);
    // The update must concern both the selected review and the subscribed one.
    if (!review || !m_selectedReview || review->objectId() != m_selectedReview->objectId()
        || review->objectId() != m_subscribedReviewId)
        return;
    _applyReviewUpdate(review);
}

void ReviewViewModel::_applyReviewUpdate(const ParseReviewPtr &review)
{
    const QString id = review->objectId();
    // The selected review is preferred; otherwise the list's entry with that id is used. A review
    // held in neither place is ignored.
    ParseReviewPtr shown = m_selectedReview && m_selectedReview->objectId() == id ? m_selectedReview : ParseReviewPtr();
    for (const auto &entry : std::as_const(m_reviews)) {
        if (!shown && entry->objectId() == id)
            shown = entry;
    }
    if (!shown)
        return;
    // The list's and the selection's connections both bring each change: an older one coming
    // second is not shown over the newer.
    const std::optional<QDateTime> was = shown->updatedAt();
    const std::optional<QDateTime> now = review->updatedAt();
    // A change is dropped only if both times are known and the incoming one is older: with 10:05
    // shown, a 10:04 copy arriving second is skipped.
    if (shown != review && was && now && *now < *was)
        return;
    // Live events carry pointers only: keep the creator the list loaded with the review.
    const QJsonValue creator = shown->value(QStringLiteral("user"));
    // The creator is carried over only if the held value is a full object and the incoming pointer
    // names the same user; otherwise the event's value is kept.
    if (creator.toObject().value("__type"_L1).toString() == "Object"_L1
        && pointerId(*review, QStringLiteral("user")) == creator.toObject().value("objectId"_L1).toString()) {
        QJsonObject json = review->toJson();
        json.insert(QStringLiteral("user"), creator);
        review->setFromJson(json);
    }
    // The same object replaces the selection and every list entry with that id, so both show one
    // copy.
    if (m_selectedReview && m_selectedReview->objectId() == id)
        m_selectedReview = review;
    for (auto &entry : m_reviews) {
        if (entry->objectId() == id)
            entry = review;
    }
    notifyListeners();
}

// --- the live list ---------------------------------------------------------------------------

void ReviewViewModel::_subscribeToList(const ParseRepositoryPtr &row)
{
    parse::ParseClient *client = m_parse.client();
    const KorvalenUserPtr me = m_parse.currentUser();
    if (m_disposed || !client || !me)
        return;
    // The list client is created once; later calls can only add the repository's subscription.
    if (!m_listLive) {
        m_listLive = client->createLiveQueryClient(this);
        m_listConnections = 0;
        m_listRefreshed = false;
        // Events sent while the connection was lost are gone: read the list again.
        connect(m_listLive, &parse::LiveQueryClient::connected, this, [this] {
            // The first connection is the initial one; later ones read the list again.
            if (++m_listConnections > 1)
                startDetached(_refreshList(), QStringLiteral("Failed to reload the reviews"), m_log);
        });
        // The user's part in a review: a review the user joins or leaves, whether or not the
        // repository has any review yet. Each such row is readable by its own user, so its
        // events come whatever the state of the review's sharing.
        parse::ParseQuery mine(ParseReviewUser::ClassName);
        // Follows the current user's own participant rows.
        mine.whereEqualTo(QStringLiteral("user"), *me);
        auto *participation = m_listLive->subscribe(mine);
        connect(participation, &parse::LiveQuerySubscription::created, this,
                [this](const parse::ObjectPtr &object) { _onParticipationCreated(object); });
        connect(participation, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
            // The review is taken out of the list by the review pointer of the deleted participant
            // row.
            if (object)
                _removeFromList(pointerId(*object, QStringLiteral("review")));
        });
        connect(participation, &parse::LiveQuerySubscription::subscribed, this, [this] { _onListSubscribed(); });
        m_listSubscriptions.append(participation);
    }
    // The repository subscription is added only once and only when a repository row is known.
    if (row && m_listRepositoryId.isEmpty())
        _subscribeToListReviews(row->objectId());
}

// One subscription for all the repository's reviews (states, titles, ratings, deletes), not
// one per review: the server bounds the subscriptions of a connection.
void ReviewViewModel::_subscribeToListReviews(const QString &repositoryId)
{
    // At most one repository subscription per list client: a second call, even for another
    // repository, changes nothing.
    if (!m_listLive || repositoryId.isEmpty() || !m_listRepositoryId.isEmpty())
        return;
    m_listRepositoryId = repositoryId;
    parse::ParseQuery query(ParseReview::ClassName);
    // The repository is matched by a pointer built from its id alone.
    query.whereEqualTo(QStringLiteral("repo"),
                       QJsonObject{{"__type"_L1, "Pointer"_L1},
                                   {"className"_L1, ParseRepository::ClassName},
                                   {"objectId"_L1, repositoryId}});
    auto *reviews = m_listLive->subscribe(query);
    const auto onChange = [this](const parse::ObjectPtr &object) { _onListReviewUpdated(object); };
    connect(reviews, &parse::LiveQuerySubscription::updated, this, onChange);
    // A review that enters the query is handled like an update, and _applyReviewUpdate ignores
    // reviews not already held, so neither event adds a review to the list.
    connect(reviews, &parse::LiveQuerySubscription::entered, this, onChange);
    connect(reviews, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        if (object)
            _removeFromList(object->objectId());
    });
    connect(reviews, &parse::LiveQuerySubscription::subscribed, this, [this] { _onListSubscribed(); });
    m_listSubscriptions.append(reviews);
}

void ReviewViewModel::_onListSubscribed()
{
    // Readiness needs every list subscription confirmed: with only the participation subscription,
    // its confirmation is enough; one added later fires this again.
    const bool all =
        std::all_of(m_listSubscriptions.cbegin(), m_listSubscriptions.cend(), [](const auto &subscription) {
            return subscription && subscription->state() == parse::LiveQuerySubscription::State::Subscribed;
        });
    if (!all)
        return;
    // A review joined between the first read and the confirmation came as no event.
    if (!m_listRefreshed) {
        // Set only here and reset only when the client is created, so the list is read once per
        // client on confirmation.
        m_listRefreshed = true;
        startDetached(_refreshList(), QStringLiteral("Failed to reload the reviews"), m_log);
    }
    // liveListReady is emitted on every confirmation that finds all list subscriptions confirmed,
    // not only the first.
    Q_EMIT liveListReady();
}

void ReviewViewModel::_onParticipationCreated(const parse::ObjectPtr &object)
{
    if (!object || m_disposed)
        return;
    const QString reviewId = pointerId(*object, QStringLiteral("review"));
    const QString repositoryId = pointerId(*object, QStringLiteral("repo"));
    if (reviewId.isEmpty())
        return;
    // A row from another repository is skipped; when either repository id is unknown it passes,
    // and _addToList checks the review's repository later.
    if (!m_listRepositoryId.isEmpty() && !repositoryId.isEmpty() && repositoryId != m_listRepositoryId)
        return;
    const bool listed = std::any_of(m_reviews.cbegin(), m_reviews.cend(),
                                    [&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    // An unlisted review is fetched detached; _addToList ignores an id it is already fetching.
    if (!listed)
        startDetached(_addToList(reviewId), QStringLiteral("Failed to add a review to the list"), m_log);
}

void ReviewViewModel::_onListReviewUpdated(const parse::ObjectPtr &object)
{
    if (auto review = std::dynamic_pointer_cast<ParseReview>(object); review && !m_disposed)
        _applyReviewUpdate(review);
}

void ReviewViewModel::_removeFromList(const QString &reviewId)
{
    // Reviews in m_deletingReviews are left alone here, as are empty ids and calls after disposal.
    if (reviewId.isEmpty() || m_disposed || m_deletingReviews.contains(reviewId))
        return;
    const qsizetype before = m_reviews.size();
    m_reviews.removeIf([&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    const bool selected = m_selectedReview && m_selectedReview->objectId() == reviewId;
    // If the removed review is selected, the selection is cleared and its live client closed.
    if (selected) {
        _clearSelection();
        _unsubscribeAll();
    }
    // Listeners are told only when the selection was cleared or the list shrank.
    if (selected || m_reviews.size() != before)
        notifyListeners();
}

QCoro::Task<> ReviewViewModel::_addToList(QString reviewId)
{
    // The user's access to a review they were just added to follows their row by a moment,
    // and the server may keep the roles it read just before for a few seconds (5 s): the
    // pauses together outlast that.
    constexpr int attempts = 6;
    // Pauses of 250, 500, 1000, 2000 and 4000 ms come before attempts two to six, 7750 ms in all.
    constexpr std::chrono::milliseconds firstPause{250};
    // While one call tries an id, a second call for that id returns at once.
    if (m_addingToList.contains(reviewId))
        co_return;
    m_addingToList.insert(reviewId);
    const auto self = guard(this);
    ParseReviewPtr review;
    // The loop stops at the first review read, after six attempts or on disposal.
    for (int attempt = 0; attempt < attempts && !review && !m_disposed; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(firstPause * (1 << (attempt - 1)));
            if (!self)
                co_return;
        }
        review = co_await m_parse.getReviewWithRepository(reviewId);
        if (!self)
            co_return;
    }
    // The id is freed before the checks below, so a later event can try it again.
    m_addingToList.remove(reviewId);
    if (!review || m_disposed)
        co_return;
    // The repository's row may be new since the list was loaded.
    if (m_listRepositoryId.isEmpty()) {
        const ParseRepositoryPtr row =
            co_await m_parse.findRepositoryByUrl(ParseService::sanitizeUrl(m_repository.url));
        if (!self || !row || m_disposed)
            co_return;
        _subscribeToListReviews(row->objectId());
    }
    // A review from another repository is not listed.
    if (pointerId(*review, QStringLiteral("repo")) != m_listRepositoryId)
        co_return;
    const bool listed = std::any_of(m_reviews.cbegin(), m_reviews.cend(),
                                    [&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    if (listed)
        co_return;
    // Newest first, as the list loads.
    const QDateTime created = review->createdAt().value_or(QDateTime());
    // The review goes before the first older entry: with entries made at 12:00 and 11:00, one made
    // at 11:30 goes between; with no older entry it goes last.
    const auto at = std::find_if(m_reviews.begin(), m_reviews.end(), [&](const ParseReviewPtr &entry) {
        return entry->createdAt().value_or(QDateTime()) < created;
    });
    m_reviews.insert(at, review);
    notifyListeners();
}

QCoro::Task<> ReviewViewModel::_refreshList()
{
    if (m_disposed)
        co_return;
    const auto self = guard(this);
    // If the watch reports an error text after the reads, the result is dropped instead of
    // replacing the list.
    const BackendFailureWatch watch(m_parse);
    const ParseRepositoryPtr row = co_await m_parse.findRepositoryByUrl(ParseService::sanitizeUrl(m_repository.url));
    if (!self || !row || m_disposed)
        co_return;
    // Also makes sure the repository's subscription exists.
    _subscribeToListReviews(row->objectId());
    // The answer is dropped if a load of the reviews runs meanwhile, the object is gone or a
    // backend error was seen.
    const QList<ParseReviewPtr> loaded = co_await m_parse.getReviewsForRepository(row);
    // A load under way sets the list itself.
    if (!self || m_disposed || m_isLoadingReviews || watch.errorText())
        co_return;
    QList<ParseReviewPtr> merged;
    bool selectedListed = false;
    for (const ParseReviewPtr &review : loaded) {
        // The detail panel's review stays the list's entry; its own subscription keeps it current.
        const bool selected = m_selectedReview && m_selectedReview->objectId() == review->objectId();
        selectedListed = selectedListed || selected;
        // The selected review's own object stays in the list in place of the loaded copy.
        merged.append(selected ? m_selectedReview : review);
    }
    m_reviews = merged;
    // If the selected review is no longer in the list, _removeFromList clears the selection,
    // closes its client and tells listeners.
    if (m_selectedReview && !selectedListed) {
        _removeFromList(m_selectedReview->objectId());
        co_return;
    }
    notifyListeners();
}

template <typename Row>
void ReviewViewModel::_applyRowEvent(const parse::ObjectPtr &object, QList<std::shared_ptr<Row>> &rows,
                                     SerialReload &reload, bool removed,
                                     const std::function<void(Row &, const Row &)> &update)
{
    // An object of another class, or a row of another review, is ignored.
    auto fresh = std::dynamic_pointer_cast<Row>(object);
    if (!fresh || !_belongsToSelection(*fresh))
        return;
    // A read of the rows under way may have been answered before this change was saved: its
    // rows would put the old values back, so the rows are read once more after it.
    if (reload.running)
        reload.again = true;
    // A delete notifies only if a held row was actually removed.
    if (removed) {
        const auto before = rows.size();
        rows.removeIf([&](const auto &row) { return row->objectId() == fresh->objectId(); });
        if (rows.size() != before)
            _notifyLive();
        return;
    }
    // Only rows already held are updated; an update for an unknown row is ignored, since new rows
    // come in through reloads.
    for (auto &row : rows) {
        if (row->objectId() == fresh->objectId()) {
            update(*row, *fresh);
            // _notifyLive spreads bursts of events over its timer instead of notifying for each.
            _notifyLive();
            return;
        }
    }
}

void ReviewViewModel::_onCommitCreated(const QString &commitId)
{
    const bool held = std::any_of(m_reviewCommits.cbegin(), m_reviewCommits.cend(),
                                  [&](const auto &commit) { return commit->objectId() == commitId; });
    if (held)
        return;
    // While commit work is under way the id is only collected; _settleCommitEvents decides later.
    if (m_commitWork > 0) {
        m_commitEvents.insert(commitId);
        return;
    }
    startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

void ReviewViewModel::_settleCommitEvents()
{
    if (m_commitWork > 0 || m_commitEvents.isEmpty())
        return;
    // std::exchange takes the collected ids and empties the set; ids of commits now shown are
    // dropped, and one reload covers any still missing.
    QSet<QString> missing = std::exchange(m_commitEvents, {});
    for (const auto &commit : std::as_const(m_reviewCommits))
        missing.remove(commit->objectId());
    if (!missing.isEmpty() && m_selectedReview && !m_disposed)
        startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

void ReviewViewModel::_notifyLive()
{
    // While the timer runs, a further event only sets m_liveNotifyPending: three quick events
    // notify once at once and set the flag twice.
    if (m_liveNotify.isActive()) {
        m_liveNotifyPending = true;
        return;
    }
    notifyListeners();
    m_liveNotify.start();
}

void ReviewViewModel::onLiveReconnected()
{
    if (m_selectedReview && !m_disposed)
        startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

QCoro::Task<> ReviewViewModel::_reloadSelectedReview()
{
    // A call during a reload only asks for one more pass: two events during a load cause one extra
    // load, not two.
    if (m_reviewReload.running) {
        m_reviewReload.again = true;
        co_return;
    }
    m_reviewReload.running = true;
    const auto self = guard(this);
    do {
        m_reviewReload.again = false;
        const ParseReviewPtr review = m_selectedReview;
        if (!review || m_disposed)
            break;
        // The selected commit, file and tab are passed on so _loadReview can return to them after
        // loading.
        const Place keep{m_selectedCell ? m_selectedCell->commitSha : QString(),
                         m_selectedCell ? m_selectedCell->file.filename : QString(), m_selectedTabIndex};
        co_await _loadReview(review, keep);
        // If the object is gone, the flag is left as it is and nothing else is touched.
        if (!self)
            co_return;
    } while (m_reviewReload.again);
    m_reviewReload.running = false;
}

template <typename Row>
QCoro::Task<> ReviewViewModel::_reloadRows(SerialReload &slot, QList<std::shared_ptr<Row>> ReviewViewModel::*rows,
                                           std::function<QCoro::Task<QList<std::shared_ptr<Row>>>(ParseReviewPtr)> read)
{
    if (slot.running) {
        slot.again = true;
        co_return;
    }
    slot.running = true;
    const auto self = guard(this);
    do {
        slot.again = false;
        const ParseReviewPtr review = m_selectedReview;
        if (!review || m_disposed)
            break;
        const quint64 generation = m_generation;
        // The read function receives the review captured for this pass.
        const QList<std::shared_ptr<Row>> loaded = co_await read(review);
        if (!self)
            co_return;
        // A change that came while this read was under way may be missing from it: the rows
        // are read again instead of shown without it.
        if (slot.again)
            continue;
        // Fresh rows replace the member only while the same review is still shown; otherwise they
        // are dropped.
        if (_isCurrent(generation, review)) {
            this->*rows = loaded;
            notifyListeners();
        }
    } while (slot.again);
    // Reached only when no pass is pending, the selection is empty or the object is disposed.
    slot.running = false;
}

QCoro::Task<> ReviewViewModel::_reloadUsers()
{
    // Wrapped in a std::function to match the read parameter of _reloadRows.
    const std::function<QCoro::Task<QList<ParseReviewUserPtr>>(ParseReviewPtr)> read = [this](ParseReviewPtr review) {
        return m_parse.getReviewUsers(std::move(review));
    };
    co_await _reloadRows<ParseReviewUser>(m_usersReload, &ReviewViewModel::m_reviewUsers, read);
}

QCoro::Task<> ReviewViewModel::_reloadAgents()
{
    const std::function<QCoro::Task<QList<ParseReviewAgentPtr>>(ParseReviewPtr)> read = [this](ParseReviewPtr review) {
        return m_parse.getReviewAgents(std::move(review));
    };
    co_await _reloadRows<ParseReviewAgent>(m_agentsReload, &ReviewViewModel::m_reviewAgents, read);
}

QCoro::Task<> ReviewViewModel::_reloadAnnotations()
{
    const std::function<QCoro::Task<QList<ParseReviewAnnotationPtr>>(ParseReviewPtr)> read =
        [this](ParseReviewPtr review) { return m_parse.getReviewAnnotations(std::move(review)); };
    co_await _reloadRows<ParseReviewAnnotation>(m_annotationsReload, &ReviewViewModel::m_annotations, read);
}
