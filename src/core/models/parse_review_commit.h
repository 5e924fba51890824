/*
 * Wraps a backend ReviewCommit row that ties one commit hash to a review; the hash can be read and
 * written, while the review pointer is only ever written through this class.
 */
#pragma once

#include "core/models/typed_parse_object.h"

// Backend class "ReviewCommit": one commit that belongs to a review.
class ParseReviewCommit : public TypedParseObject<ParseReviewCommit> {
public:
    static inline const QString ClassName = QStringLiteral("ReviewCommit");
    ParseReviewCommit() : TypedParseObject(ClassName) {}

    QString hash() const { return textOr(QStringLiteral("hash")); }
    void setHash(const QString &hash) { setString(QStringLiteral("hash"), hash); }
    void setReview(const parse::ParseObject &review) { setPointer(QStringLiteral("review"), review); }
};

using ParseReviewCommitPtr = std::shared_ptr<ParseReviewCommit>;
