#pragma once

#include "core/models/enums.h"

#include <QString>

// The six colour families of the review screen's capsules; the view turns a tone into the
// text and fill colours of the appearance in force.
enum class BadgeTone { grey, blue, orange, green, red, purple };

// The text and tone of one capsule.
struct Badge {
    QString text;
    BadgeTone tone = BadgeTone::grey;

    friend bool operator==(const Badge &, const Badge &) = default;
};

// The four vocabularies the review screen labels its rows with.
namespace ReviewBadges {
Badge forState(ReviewState state);
Badge forReviewerStatus(ReviewerStatus status);
Badge forRole(ReviewUserRole role);
Badge forAgentStatus(AgentStatus status);
} // namespace ReviewBadges
