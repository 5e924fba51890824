#pragma once

#include "core/models/korvalen_notification.h"
#include "core/services/app_lifecycle.h"
#include "core/services/notification_feed.h"
#include "core/utils/logger.h"

#include <parse/live_query_client.h>
#include <parse/live_query_subscription.h>
#include <parse/parse_object.h>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>

class DesktopNotifier;
class ParseService;

// The signed-in user's notifications: the newest ones loaded, old ones deleted, new, changed
// and deleted rows followed live, a desktop alert for a new one while the application is
// not in front; and the notifications sent to other users.
class NotificationService : public NotificationFeed {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kLoadLimit = 50;
    static constexpr int kReadRetentionDays = 7;
    static constexpr int kUnreadRetentionDays = 30;
    // How long subscribe() waits for the LiveQuery server to confirm.
    static constexpr std::chrono::milliseconds kSubscribeTimeout{std::chrono::seconds(15)};
    static inline const QString kAlertTitle = QStringLiteral("Korvalen");

    // The collaborators must outlive the service. The clock gives the current time for the
    // clean-up (the system clock when none is given).
    NotificationService(ParseService &parse, DesktopNotifier &notifier, AppLifecycle &lifecycle, Clock clock = {},
                        QObject *parent = nullptr);
    ~NotificationService() override;

    // Newest first.
    const QList<KorvalenNotificationPtr> &notifications() const override { return m_notifications; }
    bool isSubscribed() const { return m_subscription != nullptr; }

    // Loads the notifications, starts the clean-up and follows the rows live. Called again,
    // it replaces the previous subscription. Failures are logged.
    QCoro::Task<> subscribe();
    // Ends the subscription (if any) and empties the list.
    QCoro::Task<> unsubscribe();

    // The saved notification, or null: nobody is notified about their own action.
    QCoro::Task<KorvalenNotificationPtr> createNotification(QString message, ParseReviewPtr review,
                                                            KorvalenUserPtr targetUser, NotificationType type);
    // One notification per user, in order, each saved before the next.
    QCoro::Task<> notifyUsers(QString message, ParseReviewPtr review, NotificationType type,
                              QList<KorvalenUserPtr> users);
    // Whether the save succeeded; a refused save leaves the notification unread.
    QCoro::Task<bool> markAsRead(KorvalenNotificationPtr notification) override;
    QCoro::Task<> markAllAsRead() override;
    bool loadFailed() const override { return m_loadFailed; }

    QCoro::Task<> _loadNotifications();
    // Deletes read notifications older than 7 days and unread ones older than 30.
    QCoro::Task<> _cleanupOldNotifications();

private:
    void onCreated(const parse::ObjectPtr &object);
    void onUpdated(const parse::ObjectPtr &object);
    void onDeleted(const parse::ObjectPtr &object);
    // Fetches a live event's row with its includes, then lists it (created) or replaces the
    // listed entry.
    QCoro::Task<> placeFetched(KorvalenNotificationPtr notification, bool created);
    // The user's newest rows with their includes; none (logged under `failure`) when the
    // query fails, nobody is signed in, or an unsubscribe overtook it.
    QCoro::Task<std::optional<QList<KorvalenNotificationPtr>>> findNewest(QString failure);
    // After the connection came back: the newest rows again, merged with what live events
    // listed meanwhile, each row once; an alert for each row newer than the list.
    QCoro::Task<> reloadAfterReconnect();
    qsizetype indexOf(const QString &objectId) const;
    void closeSubscription();
    void observeLifecycle();
    void stopObservingLifecycle();

    ParseService &m_parse;
    DesktopNotifier &m_notifier;
    AppLifecycle &m_lifecycle;
    Clock m_clock;
    QList<KorvalenNotificationPtr> m_notifications;
    bool m_loadFailed = false;
    AppLifecycleState m_lifecycleState = AppLifecycleState::resumed;
    QMetaObject::Connection m_lifecycleConnection;
    QPointer<parse::LiveQueryClient> m_liveClient;
    QPointer<parse::LiveQuerySubscription> m_subscription;
    // Counts subscribe and unsubscribe calls, so a load or a subscription that an
    // unsubscribe (or a newer subscribe) overtook does not fill the list afterwards.
    quint64 m_generation = 0;
    // Rows that live events listed while a reload after a reconnection was under way.
    int m_reloadsRunning = 0;
    QSet<QString> m_addedDuringReload;
    Logger m_log{"korvalen.notifications"};
};
