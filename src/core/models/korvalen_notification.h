/*
 * Gives typed access to the backend "Notification" class: each accessor reads or writes one named
 * field through the TypedParseObject base. Three pointer fields link the target user, the creator
 * and the review. Reads fall back instead of failing: the type read hands reviewCreated to enumOr
 * as its fallback, and isRead reads false when no boolean is stored.
 */
#pragma once

#include "core/models/parse_review.h"

// Backend class "Notification": an in-app message to one user about one review.
class KorvalenNotification : public TypedParseObject<KorvalenNotification> {
public:
    // Passed to the base constructor, so every instance made by the default constructor is of this
    // backend class.
    static inline const QString ClassName = QStringLiteral("Notification");
    KorvalenNotification() : TypedParseObject(ClassName) {}

    KorvalenUserPtr targetUser() const { return getPointerAs<KorvalenUser>(QStringLiteral("targetUser")); }
    void setTargetUser(const parse::ParseObject &user) { setPointer(QStringLiteral("targetUser"), user); }
    // The server sets the creator to the requesting user, whatever the client wrote.
    KorvalenUserPtr creator() const { return getPointerAs<KorvalenUser>(QStringLiteral("creator")); }
    void setCreator(const parse::ParseObject &user) { setPointer(QStringLiteral("creator"), user); }
    ParseReviewPtr review() const { return getPointerAs<ParseReview>(QStringLiteral("review")); }
    void setReview(const parse::ParseObject &review) { setPointer(QStringLiteral("review"), review); }
    QString message() const { return textOr(QStringLiteral("message")); }
    void setMessage(const QString &message) { setString(QStringLiteral("message"), message); }
    NotificationType type() const { return enumOr(QStringLiteral("type"), NotificationType::reviewCreated); }
    void setType(NotificationType type) { setEnum(QStringLiteral("type"), type); }
    bool isRead() const { return getBool(QStringLiteral("isRead")).value_or(false); }
    void setIsRead(bool read) { setBool(QStringLiteral("isRead"), read); }
};

using KorvalenNotificationPtr = std::shared_ptr<KorvalenNotification>;
