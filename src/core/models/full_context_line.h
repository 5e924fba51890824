#pragma once

#include <QString>

// One line of the whole file in the whole-file view.
struct FullContextLine {
    int lineNumber = 0; // 1-based
    QString content;
    bool isAddition = false; // the new-file number of an addition line of the file's parsed patch
    // A line of the parsed patch shows it (added or unchanged): a comment can be placed on it.
    bool inPatch = false;

    bool operator==(const FullContextLine &) const = default;
};
