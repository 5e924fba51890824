#pragma once

#include "core/models/korvalen_notification.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

// The signed-in user's notifications as the bell reads and marks them.
class NotificationFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Newest first.
    virtual const QList<KorvalenNotificationPtr> &notifications() const = 0;
    // Whether the save succeeded; a refused save leaves the notification unread.
    virtual QCoro::Task<bool> markAsRead(KorvalenNotificationPtr notification) = 0;
    virtual QCoro::Task<> markAllAsRead() = 0;
    // Whether the last load of the list failed, so the list is not the backend's answer.
    virtual bool loadFailed() const { return false; }

    // A notification without an isRead column counts as unread.
    int unreadCount() const
    {
        int count = 0;
        for (const KorvalenNotificationPtr &notification : notifications()) {
            if (!notification->isRead())
                ++count;
        }
        return count;
    }

Q_SIGNALS:
    void changed();
};
