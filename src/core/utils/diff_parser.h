#pragma once

#include "core/models/diff_line_list.h"

#include <QString>
#include <optional>

// Turns the unified-diff hunks of one changed file into numbered lines. Never fails: any
// text gives a list, and a line it cannot place is skipped (it still counts for positions).
// The list holds a shared reference to `patch`; nothing is copied.
DiffLineList parsePatch(const QString &patch);
DiffLineList parsePatch(const std::optional<QString> &patch);
