#pragma once

#include "core/models/parse_agent.h"

// Backend class "ReviewAgent": one AI agent's run in one review.
class ParseReviewAgent : public TypedParseObject<ParseReviewAgent> {
public:
    static inline const QString ClassName = QStringLiteral("ReviewAgent");
    ParseReviewAgent() : TypedParseObject(ClassName) {}

    ParseAgentPtr agent() const { return getPointerAs<ParseAgent>(QStringLiteral("agent")); }
    void setAgent(const parse::ParseObject &agent) { setPointer(QStringLiteral("agent"), agent); }
    void setReview(const parse::ParseObject &review) { setPointer(QStringLiteral("review"), review); }
    // Not written at creation, so a new run reads pending.
    AgentStatus status() const { return enumOr(QStringLiteral("status"), AgentStatus::pending); }
    void setStatus(AgentStatus status) { setEnum(QStringLiteral("status"), status); }
    std::optional<qint64> rating() const { return getInt(QStringLiteral("rating")); }
    // None clears the rating.
    void setRating(std::optional<qint64> rating) { setOptionalInt(QStringLiteral("rating"), rating); }
    // The last sign of life of the client running it, in the backend's clock: stamped when
    // the run starts and on each heartbeat. None on rows saved before runs had one.
    std::optional<QDateTime> heartbeatAt() const { return getDate(QStringLiteral("heartbeatAt")); }
    // The backend writes its own time whatever the value.
    void setHeartbeatAt(const QDateTime &at) { setDate(QStringLiteral("heartbeatAt"), at); }
};

using ParseReviewAgentPtr = std::shared_ptr<ParseReviewAgent>;
