#pragma once

#include "core/models/diff_line_list.h"
#include "core/models/full_context_line.h"

#include <QList>
#include <QtGlobal>

// The widths that the diff panel lays its line rows out with. The content width is an
// estimate of 8 px a character of the longest line (the font is monospaced), so one
// horizontal offset moves every row together.
class DiffPanelGeometry {
public:
    DiffPanelGeometry() = delete;

    static constexpr int kRowHeight = 20;
    static constexpr int kMarkerWidth = 14;
    static constexpr int kDigitWidth = 8;
    static constexpr int kGutterPadding = 16;
    static constexpr int kContentSlack = 20;
    // Comment cards and the input under a diff line start this far from the left.
    static constexpr int kCardIndent = 138;
    // The input under a whole-file line.
    static constexpr int kFullContextInputIndent = 83;

    // Decimal digits of `number`; 1 below 1.
    static int digitCount(qint64 number);
    // The number column with its padding: 8 px a digit and 16.
    static int gutterWidth(qint64 largestLineNumber);
    static qint64 contentWidth(int gutterWidth, qsizetype longestContent);

    // The largest line number that is set; 0 when none is.
    static qint64 largestLineNumber(const DiffLineList &lines);
    static qint64 largestLineNumber(const QList<FullContextLine> &lines);
    // The length in characters of the longest content.
    static qsizetype longestContent(const DiffLineList &lines);
    static qsizetype longestContent(const QList<FullContextLine> &lines);
};
