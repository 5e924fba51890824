#pragma once

#include "core/models/diff_line_list.h"
#include "core/models/full_context_line.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The new-file numbers of the patch's added lines.
QSet<int> additionLineNumbers(const DiffLineList &lines);
// The new-file numbers of all the lines the patch shows of the new file (added and unchanged).
QSet<int> newFileLineNumbers(const DiffLineList &lines);

// A whole file as numbered lines, split on every "\n" (so a text ending in one gives a last
// empty line), each marked when its number is in `additions`, and as in the patch when it is
// in `inPatch`. Empty without a text.
QList<FullContextLine> buildFullContextLines(const std::optional<QString> &text, const QSet<int> &additions,
                                             const QSet<int> &inPatch = {});
