/*
 * Keeps the signed-in user's notification list in step with the backend. subscribe() loads the
 * newest rows, starts a cleanup of old rows and opens a live query; its created, updated and
 * deleted events then edit the list. After a reconnect, or after a failed load once
 * backendReachable fires, a fresh load is merged in. Each coroutine that awaits copies
 * m_generation and checks it, together with a QPointer to itself, after the await, so work started
 * before unsubscribe() or a newer subscribe() drops its result. Every change to the list is
 * announced through changed().
 */
#include "core/services/notification_service.h"

#include "core/services/desktop_notifier.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"

#include <parse/parse_client.h>

#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

// These are column names of the notification class, used both in queries and in the live
// subscription's filter.
const QString TargetUserKey = QStringLiteral("targetUser");
const QString IsReadKey = QStringLiteral("isRead");
const QString CreatedAtKey = QStringLiteral("createdAt");

// What the list shows of a notification: its sender and its review with the repository,
// which opening the notification needs.
const QStringList Includes{QStringLiteral("creator"), QStringLiteral("review"), QStringLiteral("review.repo")};
// These are the columns whose pointers carryIncludes compares. review.repo is not listed because
// it travels inside the whole review object that gets carried over.
const QStringList IncludedColumns{QStringLiteral("creator"), QStringLiteral("review")};

// Gives the objectId of a pointer or of a whole object. Anything that is not a JSON object gives
// an empty string, so two missing columns compare equal.
QString pointerId(const QJsonValue &value)
{
    return value.toObject().value(QStringLiteral("objectId")).toString();
}

bool isWholeObject(const QJsonValue &value)
{
    // Only a value whose __type is "Object" counts as whole; a bare pointer or a missing value
    // does not.
    return value.toObject().value(QStringLiteral("__type")).toString() == QLatin1String("Object");
}

// Live events carry pointers only. Gives the fresh object the whole creator and review of the
// listed one where both point at the same row; false when a pointer changed, so the fresh
// object has to be fetched with its includes.
bool carryIncludes(const KorvalenNotification &listed, KorvalenNotification &fresh)
{
    // The changes are made on a JSON copy and written back once, so the fresh object changes only
    // through setFromJson.
    QJsonObject json = fresh.toJson();
    bool samePointers = true;
    for (const QString &key : IncludedColumns) {
        const QJsonValue was = listed.value(key);
        const QJsonValue now = fresh.value(key);
        // A changed pointer is left as it came. The loop goes on, so the other column can still be
        // carried over.
        if (pointerId(was) != pointerId(now)) {
            samePointers = false;
            continue;
        }
        // A whole listed value replaces only a bare fresh one; a fresh value that is already whole
        // is kept.
        if (isWholeObject(was) && !isWholeObject(now))
            json.insert(key, was);
    }
    fresh.setFromJson(json);
    return samePointers;
}

// Loads the row again with its includes. False when the row is gone; another failure keeps
// the object as it came and is logged.
QCoro::Task<bool> fetchWithIncludes(parse::ParseClient *client, KorvalenNotificationPtr notification, Logger log)
{
    // Without a client there is nothing to fetch, so the object is kept as it came and still
    // counts as existing.
    if (!client)
        co_return true;
    const QStringList includes = Includes;
    const auto result = co_await client->fetch(notification, includes);
    if (result.ok())
        co_return true;
    if (result.error().code == parse::ParseError::ObjectNotFound)
        co_return false;
    log.warning(QStringLiteral("Failed to load the review of a notification: ") + result.error().message);
    co_return true;
}

// Deletes the user's notifications with this read flag made before the limit, one by one.
// Their number, or none after a failure (logged).
QCoro::Task<std::optional<qsizetype>> deleteOlderThan(parse::ParseClient *client, KorvalenUserPtr user, bool read,
                                                      QDateTime limit, Logger log)
{
    parse::ParseQuery query(KorvalenNotification::ClassName);
    query.whereEqualTo(TargetUserKey, *user);
    // A row without the flag counts as unread, as it does in the list.
    if (read)
        query.whereEqualTo(IsReadKey, true);
    else
        query.whereNotEqualTo(IsReadKey, true);
    query.whereLessThan(CreatedAtKey, limit);
    const auto found = co_await client->findAll(std::move(query));
    if (!found.ok()) {
        log.error(QStringLiteral("Failed to cleanup old notifications: ") + found.error().message);
        co_return std::nullopt;
    }
    // The deletes run one after another. The first failure stops the loop, and rows already
    // deleted stay deleted even though no count is returned.
    for (const parse::ObjectPtr &row : found.value()) {
        const auto deleted = co_await client->deleteObject(row);
        if (!deleted.ok()) {
            log.error(QStringLiteral("Failed to cleanup old notifications: ") + deleted.error().message);
            co_return std::nullopt;
        }
    }
    // The number of found rows equals the number deleted, because any failed delete has already
    // returned.
    co_return found.value().size();
}

} // namespace

// An empty clock falls back to the current UTC time. Every retention limit in
// _cleanupOldNotifications is measured from this clock.
NotificationService::NotificationService(ParseService &parse, DesktopNotifier &notifier, AppLifecycle &lifecycle,
                                         Clock clock, QObject *parent)
    : NotificationFeed(parent)
    , m_parse(parse)
    , m_notifier(notifier)
    , m_lifecycle(lifecycle)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    // A list that failed to load is loaded again once the backend answers.
    connect(&m_parse, &ParseService::backendReachable, this, [this] {
        // Only a failed load is redone, and only while someone is signed in; a list that loaded is
        // left alone here.
        if (m_loadFailed && m_parse.currentUser())
            startDetached(reloadAfterReconnect(), QStringLiteral("Failed to reload notifications"), m_log);
    });
}

NotificationService::~NotificationService()
{
    // Ends the live subscription and schedules the live client for deletion before the service
    // goes.
    closeSubscription();
}

QCoro::Task<> NotificationService::subscribe()
{
    const KorvalenUserPtr user = m_parse.currentUser();
    parse::ParseClient *client = m_parse.client();
    if (!user || !client) {
        m_log.warning(QStringLiteral("subscribe: currentUser is null"));
        co_return;
    }
    QPointer<NotificationService> self(this);
    // Raising the generation cancels any earlier subscribe() that is still awaiting, because its
    // checks after each await will find a newer number.
    const quint64 generation = ++m_generation;
    // Lifecycle tracking starts before the first load, so placeFetched and reloadAfterReconnect
    // have a state to test when deciding on alerts.
    observeLifecycle();

    try {
        // A notifier that fails to initialize is logged and does not stop the list from loading or
        // the subscription from opening.
        co_await m_notifier.initialize();
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to initialize desktop notifications: ") + QString::fromUtf8(error.what()));
    }
    if (!self || generation != m_generation)
        co_return;
    co_await _loadNotifications();
    if (!self || generation != m_generation)
        co_return;
    // The cleanup runs detached, so the live query below opens without waiting for the deletes.
    startDetached(_cleanupOldNotifications(), QStringLiteral("Failed to cleanup old notifications"), m_log);

    // One subscription at a time, or every event would arrive twice.
    closeSubscription();
    m_liveClient = client->createLiveQueryClient(this);
    parse::ParseQuery query(KorvalenNotification::ClassName);
    // Uses the same user filter as findNewest, so live events concern the rows the list holds.
    query.whereEqualTo(TargetUserKey, *user).orderByDescending(CreatedAtKey);
    parse::LiveQuerySubscription *subscription = m_liveClient->subscribe(query);
    m_subscription = subscription;
    connect(subscription, &parse::LiveQuerySubscription::created, this, &NotificationService::onCreated);
    connect(subscription, &parse::LiveQuerySubscription::updated, this, &NotificationService::onUpdated);
    connect(subscription, &parse::LiveQuerySubscription::deleted, this, &NotificationService::onDeleted);
    // Rows saved while the connection was away come with no event: load them once it is back.
    connect(subscription, &parse::LiveQuerySubscription::reconnected, this,
            [this] { startDetached(reloadAfterReconnect(), QStringLiteral("Failed to reload notifications"), m_log); });

    // The guarded pointer tells whether the subscription still exists after the wait, before
    // errorOccurred is connected on it.
    const QPointer<parse::LiveQuerySubscription> watched(subscription);
    const auto confirmed = co_await subscription->waitUntilSubscribed(kSubscribeTimeout);
    if (!self || generation != m_generation || !watched)
        co_return;
    // An unconfirmed subscription is only logged; the event connections made above stay in place.
    if (!confirmed.ok())
        m_log.error(QStringLiteral("Failed to subscribe to notifications: ") + confirmed.error().message);
    // Errors reported after the wait are logged through this connection.
    connect(subscription, &parse::LiveQuerySubscription::errorOccurred, this, [this](const parse::ParseError &error) {
        m_log.error(QStringLiteral("Failed to subscribe to notifications: ") + error.message);
    });
}

QCoro::Task<> NotificationService::unsubscribe()
{
    // The new generation makes every pending load, fetch and cleanup drop its result, so nothing
    // from the previous session lands in the cleared list.
    ++m_generation;
    stopObservingLifecycle();
    // The client ends its subscriptions locally and cannot fail here.
    closeSubscription();
    m_notifications.clear();
    m_loadFailed = false;
    Q_EMIT changed();
    // There is no await here, so co_return is what makes this a coroutine that returns a Task.
    co_return;
}

// Shared by the first load and the reloads. It gives the newest rows, at most kLoadLimit, with
// their includes; it gives none when there is no user, when the load failed, or when the service
// was unsubscribed or destroyed meanwhile. The failure text prefixes the log lines.
QCoro::Task<std::optional<QList<KorvalenNotificationPtr>>> NotificationService::findNewest(QString failure)
{
    const KorvalenUserPtr user = m_parse.currentUser();
    parse::ParseClient *client = m_parse.client();
    if (!user || !client) {
        m_log.warning(failure + QStringLiteral(": currentUser is null"));
        co_return std::nullopt;
    }
    QPointer<NotificationService> self(this);
    // The generation is read, not raised, so a load never cancels a running subscribe().
    const quint64 generation = m_generation;
    const Logger log = m_log;
    parse::ParseQuery query(KorvalenNotification::ClassName);
    query.whereEqualTo(TargetUserKey, *user).orderByDescending(CreatedAtKey).setLimit(kLoadLimit).include(Includes);
    const auto result = co_await client->find(std::move(query));
    if (!self || generation != m_generation)
        co_return std::nullopt;
    if (!result.ok()) {
        log.error(failure + QStringLiteral(" failed: ") + result.error().message);
        // The flag marks the list as stale for the bell; the backendReachable handler reads it to
        // decide on a retry.
        m_loadFailed = true;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // The callers tell the bell of the new list.
    m_loadFailed = false;
    co_return parse::objectsAs<KorvalenNotification>(result.value());
}

QCoro::Task<> NotificationService::_loadNotifications()
{
    const QString failure = QStringLiteral("_loadNotifications");
    const auto rows = co_await findNewest(failure);
    if (!rows)
        co_return;
    // A first load replaces the list outright, whereas reloadAfterReconnect merges.
    m_notifications = *rows;
    Q_EMIT changed();
}

QCoro::Task<> NotificationService::reloadAfterReconnect()
{
    QPointer<NotificationService> self(this);
    // This is a count, not a flag, because reloads from reconnected and from backendReachable can
    // overlap. While it is above zero, placeFetched records the rows that arrive live.
    ++m_reloadsRunning;
    const QString failure = QStringLiteral("Reloading notifications");
    const auto rows = co_await findNewest(failure);
    if (!self)
        co_return;
    // The count drops even when the load failed. The ids recorded during the load are taken and
    // the set is emptied.
    --m_reloadsRunning;
    const QSet<QString> addedMeanwhile = std::exchange(m_addedDuringReload, {});
    if (!rows)
        co_return;

    // The server's rows as they are now, plus what live events listed while the load ran;
    // what neither has is gone. Each row once, newest first.
    QSet<QString> listed;
    // The newest creation date already shown. Only rows newer than it raise an alert below, so an
    // older row that merely comes back in the load does not.
    std::optional<QDateTime> newestListed;
    for (const KorvalenNotificationPtr &notification : std::as_const(m_notifications)) {
        listed.insert(notification->objectId());
        const auto created = notification->createdAt();
        if (created && (!newestListed || *created > *newestListed))
            newestListed = created;
    }
    // Example: the list holds A and B, and B arrived live during the load, while the server
    // returns A and C. The merge is A, C and B, sorted by date. A row listed earlier but in
    // neither, such as D, is dropped.
    QList<KorvalenNotificationPtr> merged = *rows;
    QSet<QString> inMerged;
    for (const KorvalenNotificationPtr &row : std::as_const(merged))
        inMerged.insert(row->objectId());
    for (const KorvalenNotificationPtr &notification : std::as_const(m_notifications)) {
        if (addedMeanwhile.contains(notification->objectId()) && !inMerged.contains(notification->objectId())) {
            merged.append(notification);
            inMerged.insert(notification->objectId());
        }
    }
    // The sort is stable, so rows with equal dates keep the server's order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const KorvalenNotificationPtr &a, const KorvalenNotificationPtr &b) {
                         return a->createdAt().value_or(QDateTime()) > b->createdAt().value_or(QDateTime());
                     });
    m_notifications = merged;
    Q_EMIT changed();

    // A row that came while the connection was away is as new as one that came live.
    if (m_lifecycleState == AppLifecycleState::resumed)
        co_return;
    for (const KorvalenNotificationPtr &row : std::as_const(*rows)) {
        const auto created = row->createdAt();
        if (!listed.contains(row->objectId()) && created && (!newestListed || *created > *newestListed)) {
            startDetached(m_notifier.showNotification(row->message(), kAlertTitle),
                          QStringLiteral("Failed to show a desktop notification"), m_log);
        }
    }
}

// Deletes read rows older than kReadRetentionDays and then unread rows older than
// kUnreadRetentionDays; a failed first pass skips the second. It then prunes the same rows from
// the local list.
QCoro::Task<> NotificationService::_cleanupOldNotifications()
{
    const KorvalenUserPtr user = m_parse.currentUser();
    parse::ParseClient *client = m_parse.client();
    if (!user || !client)
        co_return;
    QPointer<NotificationService> self(this);
    const quint64 generation = m_generation;
    const Logger log = m_log;
    // One clock reading serves both limits and the local pruning, so the backend deletes and the
    // list use the same cutoffs.
    const QDateTime now = m_clock();
    const QDateTime readLimit = now.addDays(-kReadRetentionDays);
    const QDateTime unreadLimit = now.addDays(-kUnreadRetentionDays);

    const auto read = co_await deleteOlderThan(client, user, true, readLimit, log);
    if (!read)
        co_return;
    if (*read > 0)
        log.info(QStringLiteral("Cleaned up %1 old read notifications").arg(*read));
    const auto unread = co_await deleteOlderThan(client, user, false, unreadLimit, log);
    if (!unread)
        co_return;
    if (*unread > 0)
        log.info(QStringLiteral("Cleaned up %1 old unread notifications").arg(*unread));

    // The deletes were made for the user read at the start; if a newer subscription owns the list
    // by now, the list is left alone.
    if (!self || generation != m_generation)
        co_return;
    m_notifications.removeIf([&](const KorvalenNotificationPtr &notification) {
        const auto created = notification->createdAt();
        return created && *created <= (notification->isRead() ? readLimit : unreadLimit);
    });
    Q_EMIT changed();
}

// Saves a new unread notification from the current user to the target. It gives null when the
// user, the client, the target or the review is missing, when the target is the sender, or when
// the save fails.
QCoro::Task<KorvalenNotificationPtr> NotificationService::createNotification(QString message, ParseReviewPtr review,
                                                                             KorvalenUserPtr targetUser,
                                                                             NotificationType type)
{
    const KorvalenUserPtr user = m_parse.currentUser();
    if (!user || !m_parse.client() || !targetUser || !review)
        co_return {};
    // Users get no notification about their own action.
    if (targetUser->objectId() == user->objectId())
        co_return {};

    auto notification = std::make_shared<KorvalenNotification>();
    notification->setTargetUser(*targetUser);
    notification->setCreator(*user);
    notification->setReview(*review);
    notification->setMessage(message);
    notification->setType(type);
    notification->setIsRead(false);
    const bool saved = co_await m_parse.save(notification);
    if (!saved)
        co_return {};
    co_return notification;
}

// Creates one notification per user, one after another. A null target, the sender or a failed save
// is skipped and does not stop the rest.
QCoro::Task<> NotificationService::notifyUsers(QString message, ParseReviewPtr review, NotificationType type,
                                               QList<KorvalenUserPtr> users)
{
    for (const KorvalenUserPtr &user : std::as_const(users))
        co_await createNotification(message, review, user, type);
}

QCoro::Task<bool> NotificationService::markAsRead(KorvalenNotificationPtr notification)
{
    if (!notification || !m_parse.client())
        co_return false;
    notification->setIsRead(true);
    const bool saved = co_await m_parse.save(notification);
    if (!saved)
        co_return false;
    // changed() is emitted only after a successful save.
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> NotificationService::markAllAsRead()
{
    if (!m_parse.client())
        co_return;
    // Live events change the list while the saves run.
    const QList<KorvalenNotificationPtr> snapshot = m_notifications;
    for (const KorvalenNotificationPtr &notification : snapshot) {
        if (notification->isRead())
            continue;
        notification->setIsRead(true);
        // Each save is awaited in turn; a refused one is not retried and the loop goes on.
        co_await m_parse.save(notification);
    }
    // One changed() follows all the saves, rather than one per row.
    Q_EMIT changed();
}

void NotificationService::onCreated(const parse::ObjectPtr &object)
{
    auto notification = std::dynamic_pointer_cast<KorvalenNotification>(object);
    // Rows already listed by a load or an earlier event are skipped before the fetch; placeFetched
    // checks again after it.
    if (!notification || indexOf(notification->objectId()) >= 0)
        return;
    // Live events carry pointers only, so a new row is fetched with its includes before it is
    // shown.
    startDetached(placeFetched(notification, true), QStringLiteral("Failed to add a notification"), m_log);
}

QCoro::Task<> NotificationService::placeFetched(KorvalenNotificationPtr notification, bool created)
{
    QPointer<NotificationService> self(this);
    const quint64 generation = m_generation;
    parse::ParseClient *client = m_parse.client();
    const Logger log = m_log;
    const bool exists = co_await fetchWithIncludes(client, notification, log);
    // A row that was deleted before its fetch ended is not placed.
    if (!self || generation != m_generation || !exists)
        co_return;
    const qsizetype index = indexOf(notification->objectId());
    // An update replaces the row only while it is still listed; a row removed meanwhile is not
    // brought back.
    if (!created) {
        if (index >= 0) {
            m_notifications[index] = notification;
            Q_EMIT changed();
        }
        co_return;
    }
    // A load or an earlier event may have listed it meanwhile.
    if (index >= 0)
        co_return;
    // New rows go on top, which keeps the list newest first.
    m_notifications.prepend(notification);
    // Recorded so that a running reload keeps this row even if its own answer lacks it.
    if (m_reloadsRunning > 0)
        m_addedDuringReload.insert(notification->objectId());
    Q_EMIT changed();
    // A desktop alert is raised only when the lifecycle state is not resumed.
    if (m_lifecycleState != AppLifecycleState::resumed) {
        startDetached(m_notifier.showNotification(notification->message(), kAlertTitle),
                      QStringLiteral("Failed to show a desktop notification"), m_log);
    }
}

void NotificationService::onUpdated(const parse::ObjectPtr &object)
{
    auto notification = std::dynamic_pointer_cast<KorvalenNotification>(object);
    if (!notification)
        return;
    const qsizetype index = indexOf(notification->objectId());
    if (index < 0)
        return;
    // With unchanged pointers the update is placed at once, keeping the old includes; an isRead
    // change is one such case. A changed creator or review needs a fetch first.
    if (carryIncludes(*m_notifications.at(index), *notification)) {
        m_notifications[index] = notification;
        Q_EMIT changed();
        return;
    }
    startDetached(placeFetched(notification, false), QStringLiteral("Failed to update a notification"), m_log);
}

void NotificationService::onDeleted(const parse::ObjectPtr &object)
{
    if (!object)
        return;
    const QString objectId = object->objectId();
    // Removes every row with that id. changed() is emitted even when no row was listed.
    m_notifications.removeIf(
        [&](const KorvalenNotificationPtr &notification) { return notification->objectId() == objectId; });
    Q_EMIT changed();
}

qsizetype NotificationService::indexOf(const QString &objectId) const
{
    // A linear search by objectId gives the first match, or -1 when there is none.
    for (qsizetype i = 0; i < m_notifications.size(); ++i) {
        if (m_notifications.at(i)->objectId() == objectId)
            return i;
    }
    return -1;
}

void NotificationService::closeSubscription()
{
    // The subscription is ended before the client is closed and handed to deleteLater. Both
    // pointers are cleared even without a client, so a second call does nothing.
    if (m_liveClient) {
        if (m_subscription)
            m_liveClient->unsubscribe(m_subscription);
        m_liveClient->close();
        m_liveClient->deleteLater();
    }
    m_liveClient = nullptr;
    m_subscription = nullptr;
}

void NotificationService::observeLifecycle()
{
    // Connects only once, so a second subscribe() keeps the existing connection.
    if (m_lifecycleConnection)
        return;
    // The state is only cached here; placeFetched and reloadAfterReconnect read it to decide on
    // alerts.
    m_lifecycleConnection = connect(&m_lifecycle, &AppLifecycle::stateChanged, this,
                                    [this](AppLifecycleState state) { m_lifecycleState = state; });
}

void NotificationService::stopObservingLifecycle()
{
    disconnect(m_lifecycleConnection);
    // The handle is reset so that a later observeLifecycle() connects again.
    m_lifecycleConnection = {};
}
