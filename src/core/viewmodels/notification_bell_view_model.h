#pragma once

#include "core/models/korvalen_notification.h"
#include "core/viewmodels/base_view_model.h"

#include <QDateTime>
#include <QList>
#include <functional>

class NotificationFeed;

// The toolbar's bell: the unread count on its badge, and the drop-down panel with the latest
// notifications, where the user marks all read or opens one. Marks are started, never
// awaited; the feed reports what they changed.
class NotificationBellViewModel : public BaseViewModel {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using TapHandler = std::function<void(const KorvalenNotificationPtr &)>;

    static constexpr int kPanelLimit = 20;

    // The feed must outlive the view model. The clock gives "now" for the ages (the system
    // clock when none is given).
    NotificationBellViewModel(NotificationFeed &feed, TapHandler onNotificationTapped = {}, Clock clock = {},
                              QObject *parent = nullptr);

    int unreadCount() const;
    // Empty without unread notifications; "99+" from 100 on.
    QString badgeText() const;
    bool showsMarkAllRead() const { return unreadCount() > 0; }
    // The first notifications of the feed, newest first.
    QList<KorvalenNotificationPtr> panelNotifications() const;
    // What the panel shows without notifications to list: "No notifications", or
    // "Failed to load notifications" when the list could not be loaded.
    QString emptyText() const;
    // "about an hour ago"; empty when the creation time is missing.
    QString ageOf(const KorvalenNotification &notification) const;

    bool isOpen() const { return m_isOpen; }
    void toggle();
    void close();

    void markAllAsRead();
    // Marks an unread notification read, closes the panel and hands it on.
    void tap(const KorvalenNotificationPtr &notification);

private:
    NotificationFeed &m_feed;
    TapHandler m_onNotificationTapped;
    Clock m_clock;
    bool m_isOpen = false;
};
