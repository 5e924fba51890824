/*
 * Turns a review's state, the signed-in user's role and reviewer status, and whether deletion is
 * allowed into the header's controls. compute shows only a badge for finished reviews and for
 * users who take no part, and hands authors, owners and reviewers to forOwner or forReviewer.
 * Those make the first action ReviewActions offers the push button and the later ones the menu,
 * with the delete entry last. Where no button results, badgeOnly gives the badge and turns
 * deletable into the delete icon instead of a menu entry.
 */
#include "core/viewmodels/review_action_area.h"

namespace {

using Area = ReviewActionArea;

// The last menu entry wherever a button is shown and the review may be deleted; without a button,
// deletion is offered as the delete icon instead.
Area::MenuEntry deleteEntry()
{
    return {QStringLiteral("Delete Review"), Area::Command::deleteReview, Area::Icon::trash, Area::IconColor::red};
}

// Maps the author's or owner's first action to the button's command; none makes forOwner fall back
// to the state's badge.
std::optional<Area::Command> ownerCommand(ReviewAction action)
{
    switch (action) {
    case ReviewAction::startReview:
        return Area::Command::startReview;
    case ReviewAction::approveReview:
        return Area::Command::approveReview;
    case ReviewAction::submitRework:
        return Area::Command::submitRework;
    case ReviewAction::requestRework:
        return Area::Command::requestRework;
    case ReviewAction::abandonReview:
        return Area::Command::abandonReview;
    case ReviewAction::requestChanges:
    case ReviewAction::startReviewing:
        break; // a reviewer's, never offered to the author or owner
    }
    return std::nullopt;
}

// Only abandon, request rework and approve become menu entries after the button; any other later
// action is left out of the menu.
std::optional<Area::MenuEntry> ownerMenuEntry(ReviewAction action)
{
    switch (action) {
    case ReviewAction::abandonReview:
        return Area::MenuEntry{Area::labelOf(action), Area::Command::abandonReview, Area::Icon::xmark,
                               Area::IconColor::red};
    case ReviewAction::requestRework:
        return Area::MenuEntry{Area::labelOf(action), Area::Command::requestRework, Area::Icon::uturnLeft,
                               Area::IconColor::standard};
    case ReviewAction::approveReview:
        return Area::MenuEntry{Area::labelOf(action), Area::Command::approveReview, Area::Icon::checkmark,
                               Area::IconColor::green};
    default:
        return std::nullopt;
    }
}

Area badgeOnly(Badge badge, bool deletable)
{
    Area area;
    area.badge = std::move(badge);
    area.deleteIcon = deletable;
    return area;
}

// Example: if ReviewActions::forOwner gives [startReview, abandonReview], the button reads "Start
// Review" and the menu holds "Abandon Review" with a red xmark, then "Delete Review" when
// deletable. An empty list, or a first action ownerCommand rejects, leaves only the state's badge.
Area forOwner(ReviewState state, bool isAuthor, bool deletable)
{
    const QList<ReviewAction> actions = ReviewActions::forOwner(state, isAuthor);
    const std::optional<Area::Command> first = actions.isEmpty() ? std::nullopt : ownerCommand(actions.first());
    if (!first)
        return badgeOnly(ReviewBadges::forState(state), deletable);
    Area area;
    area.button = Area::Button{Area::labelOf(actions.first()), *first};
    // Starts at 1 because the first action is already the button.
    for (qsizetype i = 1; i < actions.size(); ++i)
        if (const auto entry = ownerMenuEntry(actions.at(i)))
            area.menu.append(*entry);
    if (deletable)
        area.menu.append(deleteEntry());
    return area;
}

// Only two first actions give a button: startReviewing, with at most the delete entry beside it,
// and approveReview, which becomes the reviewer's own approval with "Request Changes" in the menu.
// A missing status gives no actions and falls through to a badge.
Area forReviewer(ReviewState state, std::optional<ReviewerStatus> status, bool deletable)
{
    const QList<ReviewAction> actions = status ? ReviewActions::forReviewer(*status, state) : QList<ReviewAction>();
    Area area;
    if (!actions.isEmpty() && actions.first() == ReviewAction::startReviewing) {
        area.button = Area::Button{Area::labelOf(ReviewAction::startReviewing), Area::Command::startReviewing};
        if (deletable)
            area.menu.append(deleteEntry());
        return area;
    }
    if (!actions.isEmpty() && actions.first() == ReviewAction::approveReview) {
        // Labelled "Approve" and run as approveAsReviewer, not approveReview, so the reviewer's
        // approval goes through the rating step rather than the author's plain approval.
        area.button = Area::Button{QStringLiteral("Approve"), Area::Command::approveAsReviewer};
        area.menu.append({Area::labelOf(ReviewAction::requestChanges), Area::Command::requestChanges,
                          Area::Icon::uturnLeft, Area::IconColor::standard});
        if (deletable)
            area.menu.append(deleteEntry());
        return area;
    }
    // Nothing to do now: the user's own verdict, else the review's state as the list shows it
    // (a reviewer of a draft read "Reviewing" here beside "Draft" in the list).
    if (status == ReviewerStatus::approved || status == ReviewerStatus::changesRequested)
        return badgeOnly(ReviewBadges::forReviewerStatus(*status), deletable);
    return badgeOnly(ReviewBadges::forState(state), deletable);
}

} // namespace

QStringList ReviewActionArea::menuLabels() const
{
    QStringList labels;
    for (const MenuEntry &entry : menu)
        labels.append(entry.label);
    return labels;
}

ReviewActionArea ReviewActionArea::compute(ReviewState state, std::optional<ReviewUserRole> role,
                                           std::optional<ReviewerStatus> ownStatus, bool deletable)
{
    // Approved and abandoned reviews offer no action to any role: only the state's badge and
    // perhaps the delete icon.
    if (state == ReviewState::approved || state == ReviewState::abandoned)
        return badgeOnly(ReviewBadges::forState(state), deletable);
    if (role == ReviewUserRole::author || role == ReviewUserRole::owner)
        return forOwner(state, role == ReviewUserRole::author, deletable);
    if (role == ReviewUserRole::reviewer)
        return forReviewer(state, ownStatus, deletable);
    // Observers and users not on the review get the state's badge only.
    return badgeOnly(ReviewBadges::forState(state), deletable);
}

QString ReviewActionArea::labelOf(ReviewAction action)
{
    switch (action) {
    case ReviewAction::startReview:
        return QStringLiteral("Start Review");
    case ReviewAction::approveReview:
        return QStringLiteral("Approve Review");
    case ReviewAction::submitRework:
        return QStringLiteral("Submit Rework");
    case ReviewAction::requestRework:
        return QStringLiteral("Request Rework");
    case ReviewAction::requestChanges:
        return QStringLiteral("Request Changes");
    case ReviewAction::startReviewing:
        return QStringLiteral("Start Reviewing");
    case ReviewAction::abandonReview:
        return QStringLiteral("Abandon Review");
    }
    // Reached only for a value outside the listed enum cases; gives an empty label.
    return {};
}
