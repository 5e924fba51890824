/*
 * Maps each value of the review screen's four vocabularies to the text and tone of its capsule,
 * one switch per vocabulary. Each function falls back to a default Badge, empty text in grey, for
 * a value outside its enum's listed cases, so a caller always gets a capsule to draw.
 */
#include "core/viewmodels/review_badges.h"

namespace ReviewBadges {

Badge forState(ReviewState state)
{
    switch (state) {
    case ReviewState::draft:
        return {QStringLiteral("Draft"), BadgeTone::grey};
    case ReviewState::reviewing:
        return {QStringLiteral("Reviewing"), BadgeTone::blue};
    case ReviewState::reworking:
        return {QStringLiteral("Reworking"), BadgeTone::orange};
    case ReviewState::approved:
        return {QStringLiteral("Approved"), BadgeTone::green};
    case ReviewState::abandoned:
        return {QStringLiteral("Abandoned"), BadgeTone::red};
    }
    return {};
}

Badge forReviewerStatus(ReviewerStatus status)
{
    switch (status) {
    case ReviewerStatus::pending:
        // Pending and Observing share the grey tone, so only the text tells a reviewer who has not
        // begun from an observer.
        return {QStringLiteral("Pending"), BadgeTone::grey};
    case ReviewerStatus::inProgress:
        return {QStringLiteral("In Progress"), BadgeTone::blue};
    case ReviewerStatus::approved:
        // The same text and tone as an approved review's state badge, so a reviewer's approval and
        // a finished review look alike.
        return {QStringLiteral("Approved"), BadgeTone::green};
    case ReviewerStatus::changesRequested:
        return {QStringLiteral("Changes Requested"), BadgeTone::orange};
    case ReviewerStatus::observing:
        return {QStringLiteral("Observing"), BadgeTone::grey};
    }
    return {};
}

Badge forRole(ReviewUserRole role)
{
    switch (role) {
    case ReviewUserRole::author:
        return {QStringLiteral("Author"), BadgeTone::purple};
    case ReviewUserRole::owner:
        // Owner uses the blue of "Reviewing" and "In Progress"; Author alone is purple.
        return {QStringLiteral("Owner"), BadgeTone::blue};
    case ReviewUserRole::reviewer:
        return {QStringLiteral("Reviewer"), BadgeTone::green};
    case ReviewUserRole::observer:
        return {QStringLiteral("Observer"), BadgeTone::grey};
    }
    return {};
}

Badge forAgentStatus(AgentStatus status)
{
    switch (status) {
    case AgentStatus::pending:
        // The same text and tone as a reviewer's pending status.
        return {QStringLiteral("Pending"), BadgeTone::grey};
    case AgentStatus::running:
        return {QStringLiteral("Running"), BadgeTone::blue};
    case AgentStatus::completed:
        return {QStringLiteral("Completed"), BadgeTone::green};
    case AgentStatus::failed:
        return {QStringLiteral("Failed"), BadgeTone::red};
    }
    return {};
}

} // namespace ReviewBadges
