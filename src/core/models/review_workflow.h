#pragma once

#include "core/models/enums.h"

#include <QList>

// The allowed status changes of reviews, participants and agent runs, and the actions the
// review screen offers in each state.

bool canTransitionReview(ReviewState from, ReviewState to);
bool canTransitionReviewer(ReviewerStatus from, ReviewerStatus to);
bool canTransitionAgent(AgentStatus from, AgentStatus to);

// approveReview serves both the owner's approval of the review and a reviewer's approval.
enum class ReviewAction {
    startReview,
    approveReview,
    submitRework,
    requestRework,
    requestChanges,
    startReviewing,
    abandonReview,
};

namespace ReviewActions {
// For the review's author (isAuthor) or owner, in the order the screen shows them.
QList<ReviewAction> forOwner(ReviewState state, bool isAuthor);
// For a reviewer: only while the review is being reviewed.
QList<ReviewAction> forReviewer(ReviewerStatus status, ReviewState state);
} // namespace ReviewActions
