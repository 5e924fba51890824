#pragma once

#include "core/models/korvalen_user.h"
#include "core/models/parse_agent.h"

// Backend class "ReviewAnnotation": a comment or defect by a user or an agent, on the whole
// review (no file) or on one line of one file of one commit.
class ParseReviewAnnotation : public TypedParseObject<ParseReviewAnnotation> {
public:
    static inline const QString ClassName = QStringLiteral("ReviewAnnotation");
    ParseReviewAnnotation() : TypedParseObject(ClassName) {}

    void setReview(const parse::ParseObject &review) { setPointer(QStringLiteral("review"), review); }
    // The human author; none on an agent's annotation.
    KorvalenUserPtr user() const { return getPointerAs<KorvalenUser>(QStringLiteral("user")); }
    void setUser(const parse::ParseObject &user) { setPointer(QStringLiteral("user"), user); }
    // The agent that wrote it; none on a human annotation.
    ParseAgentPtr agent() const { return getPointerAs<ParseAgent>(QStringLiteral("agent")); }
    void setAgent(const parse::ParseObject &agent) { setPointer(QStringLiteral("agent"), agent); }
    QString body() const { return textOr(QStringLiteral("body")); }
    void setBody(const QString &body) { setString(QStringLiteral("body"), body); }
    AnnotationType type() const { return enumOr(QStringLiteral("type"), AnnotationType::comment); }
    void setType(AnnotationType type) { setEnum(QStringLiteral("type"), type); }
    // "" for a review-level comment.
    QString filePath() const { return textOr(QStringLiteral("filePath")); }
    void setFilePath(const QString &path) { setString(QStringLiteral("filePath"), path); }
    qint64 lineNumber() const { return getInt(QStringLiteral("lineNumber")).value_or(0); }
    void setLineNumber(qint64 line) { setInt(QStringLiteral("lineNumber"), line); }
    QString hash() const { return textOr(QStringLiteral("hash")); }
    void setHash(const QString &hash) { setString(QStringLiteral("hash"), hash); }
};

using ParseReviewAnnotationPtr = std::shared_ptr<ParseReviewAnnotation>;
