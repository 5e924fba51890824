#pragma once

#include "core/services/notification_feed.h"

#include <QJsonObject>

// Notifications held in memory, for screens that show them without a backend. Marks take
// effect at once and are counted.
class FixedNotificationFeed : public NotificationFeed {
public:
    QList<KorvalenNotificationPtr> items;
    int markAsReadCalls = 0;
    int markAllAsReadCalls = 0;
    bool failed = false; // as a feed whose last load could not reach the backend

    const QList<KorvalenNotificationPtr> &notifications() const override { return items; }
    bool loadFailed() const override { return failed; }

    QCoro::Task<bool> markAsRead(KorvalenNotificationPtr notification) override
    {
        ++markAsReadCalls;
        notification->setIsRead(true);
        Q_EMIT changed();
        co_return true;
    }

    QCoro::Task<> markAllAsRead() override
    {
        ++markAllAsReadCalls;
        for (const KorvalenNotificationPtr &notification : std::as_const(items))
            notification->setIsRead(true);
        Q_EMIT changed();
        co_return;
    }

    // Puts a notification first, as a live one arrives.
    KorvalenNotificationPtr add(const QString &message, bool read, const QDateTime &created)
    {
        QJsonObject json{{"objectId", QStringLiteral("n%1").arg(items.size())},
                         {"message", message},
                         {"isRead", read},
                         {"type", "reviewCreated"}};
        if (created.isValid())
            json.insert("createdAt", created.toUTC().toString(Qt::ISODateWithMs));
        auto notification = std::dynamic_pointer_cast<KorvalenNotification>(
            parse::ParseObject::fromJson(KorvalenNotification::ClassName, json));
        items.prepend(notification);
        Q_EMIT changed();
        return notification;
    }
};
