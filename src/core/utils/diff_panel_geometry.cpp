/*
 * Computes the diff panel's pixel widths from its lines. The largest line number sets the gutter
 * through its digit count, and the longest content sets the scrollable width at 8 px a character.
 */
#include "core/utils/diff_panel_geometry.h"

int DiffPanelGeometry::digitCount(qint64 number)
{
    // Zero and negative numbers still take one digit, so the gutter never narrows below one
    // column.
    if (number < 1)
        return 1;
    int digits = 0;
    for (; number > 0; number /= 10)
        ++digits;
    return digits;
}

int DiffPanelGeometry::gutterWidth(qint64 largestLineNumber)
{
    return kDigitWidth * digitCount(largestLineNumber) + kGutterPadding;
}

qint64 DiffPanelGeometry::contentWidth(int gutterWidth, qsizetype longestContent)
{
    // Widened to qint64 before the multiply, so a very long line cannot overflow int; e.g. a
    // gutter of 40 and 100 characters give 40 + 14 + 20 + 800 = 874.
    return qint64(gutterWidth) + kMarkerWidth + kContentSlack + qint64(kDigitWidth) * longestContent;
}

qint64 DiffPanelGeometry::largestLineNumber(const DiffLineList &lines)
{
    qint64 largest = 0;
    for (const DiffLine &line : lines) {
        if (auto old = line.oldLineNumber())
            largest = qMax<qint64>(largest, *old);
        if (auto added = line.newLineNumber())
            largest = qMax<qint64>(largest, *added);
    }
    return largest;
}

qint64 DiffPanelGeometry::largestLineNumber(const QList<FullContextLine> &lines)
{
    qint64 largest = 0;
    for (const FullContextLine &line : lines)
        largest = qMax<qint64>(largest, line.lineNumber);
    return largest;
}

qsizetype DiffPanelGeometry::longestContent(const DiffLineList &lines)
{
    qsizetype longest = 0;
    for (const DiffLine &line : lines)
        longest = qMax(longest, line.content().size());
    return longest;
}

qsizetype DiffPanelGeometry::longestContent(const QList<FullContextLine> &lines)
{
    qsizetype longest = 0;
    for (const FullContextLine &line : lines)
        longest = qMax(longest, line.content.size());
    return longest;
}
