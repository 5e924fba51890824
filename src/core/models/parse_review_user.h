#pragma once

#include "core/models/parse_review.h"

// Backend class "ReviewUser": one person's part in one review.
class ParseReviewUser : public TypedParseObject<ParseReviewUser> {
public:
    static inline const QString ClassName = QStringLiteral("ReviewUser");
    ParseReviewUser() : TypedParseObject(ClassName) {}

    KorvalenUserPtr user() const { return getPointerAs<KorvalenUser>(QStringLiteral("user")); }
    void setUser(const parse::ParseObject &user) { setPointer(QStringLiteral("user"), user); }
    ParseReviewPtr review() const { return getPointerAs<ParseReview>(QStringLiteral("review")); }
    void setReview(const parse::ParseObject &review) { setPointer(QStringLiteral("review"), review); }
    // A copy of the review's repository, so a user's reviews of one repository can be found.
    void setRepository(const parse::ParseObject &repository) { setPointer(QStringLiteral("repo"), repository); }
    ReviewUserRole role() const { return enumOr(QStringLiteral("role"), ReviewUserRole::observer); }
    void setRole(ReviewUserRole role) { setEnum(QStringLiteral("role"), role); }
    ReviewerStatus status() const { return enumOr(QStringLiteral("status"), ReviewerStatus::pending); }
    void setStatus(ReviewerStatus status) { setEnum(QStringLiteral("status"), status); }
    // Given with an approval, 0 to 5.
    std::optional<qint64> rating() const { return getInt(QStringLiteral("rating")); }
    void setRating(std::optional<qint64> rating) { setOptionalInt(QStringLiteral("rating"), rating); }
};

using ParseReviewUserPtr = std::shared_ptr<ParseReviewUser>;
