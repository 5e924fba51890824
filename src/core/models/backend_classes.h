#pragma once

#include "core/models/korvalen_notification.h"
#include "core/models/korvalen_user.h"
#include "core/models/parse_agent.h"
#include "core/models/parse_invitation.h"
#include "core/models/parse_repository.h"
#include "core/models/parse_review.h"
#include "core/models/parse_review_agent.h"
#include "core/models/parse_review_annotation.h"
#include "core/models/parse_review_commit.h"
#include "core/models/parse_review_user.h"
#include "core/models/parse_user_repository.h"

// Tells the Parse client which typed class to build for each backend class, so query
// results, included pointers and live events come back typed. Registering again replaces.
void registerParseSubClasses();
