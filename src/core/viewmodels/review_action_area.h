#pragma once

#include "core/models/enums.h"
#include "core/models/review_workflow.h"
#include "core/viewmodels/review_badges.h"

#include <QList>
#include <QString>
#include <optional>

// What the header of the selected review offers the signed-in user: a push button (with a
// menu of further actions beside it), or a badge and perhaps the delete icon. Worked out from
// the review's state, the user's role and reviewer status, and whether the review may be
// deleted (the user's own, or a tutorial review).
struct ReviewActionArea {
    // What a control does when chosen; the view runs confirmations and the rating step.
    enum class Command {
        startReview,
        approveReview, // the author's or owner's approval, without a rating
        submitRework,
        requestRework,
        abandonReview, // after a confirmation
        startReviewing,
        approveAsReviewer, // after the rating dialog
        requestChanges,
        deleteReview, // after a confirmation
    };
    // The icon beside a menu entry.
    enum class Icon { xmark, uturnLeft, checkmark, trash };
    // The icon's colour; standard is the menu's own.
    enum class IconColor { standard, red, green };

    struct MenuEntry {
        QString label;
        Command command;
        Icon icon;
        IconColor color;
        friend bool operator==(const MenuEntry &, const MenuEntry &) = default;
    };

    struct Button {
        QString label;
        Command command;
        friend bool operator==(const Button &, const Button &) = default;
    };

    std::optional<Button> button;
    // Only beside a button; in order.
    QList<MenuEntry> menu;
    // Only where there is no button.
    std::optional<Badge> badge;
    bool deleteIcon = false;

    QStringList menuLabels() const;

    // `role` none: the user takes no part; `ownStatus` is the user's own reviewer status.
    static ReviewActionArea compute(ReviewState state, std::optional<ReviewUserRole> role,
                                    std::optional<ReviewerStatus> ownStatus, bool deletable);
    // The label of a push button that runs `action`.
    static QString labelOf(ReviewAction action);
};
