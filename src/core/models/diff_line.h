#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

// The kind of a parsed patch line; the diff panel picks prefix, number column and colours by it.
enum class DiffLineType : quint8 { header, addition, deletion, context };

// One line of a parsed patch. `content` views the patch text that the DiffLineList holding
// the line keeps alive: keep the list (or a copy of it) with the line, or take
// content.toString(), when the line has to outlive it.
struct DiffLine {
    QStringView content;       // without its "+", "-" or " "; a header line whole
    DiffLineType type = DiffLineType::context;
    std::optional<int> oldLineNumber; // deletion and context lines
    std::optional<int> newLineNumber; // addition and context lines
    int position = 0;          // 1-based index among all lines of the patch text, skipped ones too

    friend bool operator==(const DiffLine &a, const DiffLine &b)
    {
        return a.type == b.type && a.position == b.position && a.oldLineNumber == b.oldLineNumber
               && a.newLineNumber == b.newLineNumber && a.content == b.content;
    }
};
