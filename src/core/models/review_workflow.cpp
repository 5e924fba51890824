/*
 * Holds three status tables as switch statements: one for reviews, one for reviewer participants
 * and one for agent runs. Each table answers whether one status may follow another. The action
 * lists for the owner and for a reviewer are worked out from the review's state alone and do not
 * consult the transition tables. Any value a switch does not list falls through to false or to an
 * empty list.
 */
#include "core/models/review_workflow.h"

// approved and abandoned are terminal, and a draft reaches approved only through reviewing. For
// example, (reworking, approved) is true and (draft, approved) is false.
bool canTransitionReview(ReviewState from, ReviewState to)
{
    using S = ReviewState;
    switch (from) {
    case S::draft:
        return to == S::reviewing || to == S::abandoned;
    case S::reviewing:
        return to == S::approved || to == S::reworking || to == S::abandoned;
    case S::reworking:
        return to == S::reviewing || to == S::approved || to == S::abandoned;
    case S::approved:
    case S::abandoned:
        return false;
    }
    // Reached for any value the switch does not name.
    return false;
}

// A finished verdict, approved or changesRequested, can only return to pending, which opens a
// fresh round. observing never changes.
bool canTransitionReviewer(ReviewerStatus from, ReviewerStatus to)
{
    using S = ReviewerStatus;
    switch (from) {
    case S::pending:
        return to == S::inProgress;
    case S::inProgress:
        return to == S::approved || to == S::changesRequested;
    case S::approved:
    case S::changesRequested:
        return to == S::pending;
    case S::observing:
        return false;
    }
    return false;
}

// completed and failed both lead back to pending, which is how a run is restarted. running is
// entered only from pending.
bool canTransitionAgent(AgentStatus from, AgentStatus to)
{
    using S = AgentStatus;
    switch (from) {
    case S::pending:
        return to == S::running;
    case S::running:
        return to == S::completed || to == S::failed;
    case S::completed:
    case S::failed:
        return to == S::pending;
    }
    return false;
}

namespace ReviewActions {

// In reviewing, only a non-author gets requestRework. In reworking, only the author gets
// submitRework. Both may approve or abandon in either state.
QList<ReviewAction> forOwner(ReviewState state, bool isAuthor)
{
    using A = ReviewAction;
    switch (state) {
    case ReviewState::draft:
        return {A::startReview, A::abandonReview};
    case ReviewState::reviewing:
        return isAuthor ? QList<A>{A::approveReview, A::abandonReview}
                        : QList<A>{A::approveReview, A::requestRework, A::abandonReview};
    case ReviewState::reworking:
        return isAuthor ? QList<A>{A::submitRework, A::approveReview, A::abandonReview}
                        : QList<A>{A::approveReview, A::abandonReview};
    case ReviewState::approved:
    case ReviewState::abandoned:
        return {};
    }
    return {};
}

// A reviewer gets no action outside reviewing. Within it, approved, changesRequested and observing
// reviewers also get none.
QList<ReviewAction> forReviewer(ReviewerStatus status, ReviewState state)
{
    if (state != ReviewState::reviewing)
        return {};
    if (status == ReviewerStatus::pending)
        return {ReviewAction::startReviewing};
    if (status == ReviewerStatus::inProgress)
        return {ReviewAction::approveReview, ReviewAction::requestChanges};
    return {};
}

} // namespace ReviewActions
