/*
 * Collects sets of new-file line numbers from a parsed patch and uses them to mark each line of
 * the whole new file as added or as shown in the patch.
 */
#include "core/utils/full_context_lines.h"

QSet<int> additionLineNumbers(const DiffLineList &lines)
{
    QSet<int> numbers;
    for (const DiffLine &line : lines) {
        if (line.type() == DiffLineType::addition && line.newLineNumber())
            numbers.insert(*line.newLineNumber());
    }
    return numbers;
}

QSet<int> newFileLineNumbers(const DiffLineList &lines)
{
    QSet<int> numbers;
    for (const DiffLine &line : lines) {
        if (line.newLineNumber())
            numbers.insert(*line.newLineNumber());
    }
    return numbers;
}

QList<FullContextLine> buildFullContextLines(const std::optional<QString> &text, const QSet<int> &additions,
                                             const QSet<int> &inPatch)
{
    QList<FullContextLine> lines;
    if (!text)
        return lines;
    const QStringList pieces = text->split(u'\n');
    lines.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const int number = int(i + 1);
        lines.append(FullContextLine{number, pieces[i], additions.contains(number), inPatch.contains(number)});
    }
    return lines;
}
