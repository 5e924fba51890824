#include "core/utils/diff_parser.h"

#include <algorithm>
#include <climits>

namespace {

// Adds one to a line counter; numbers past the largest int stay there instead of wrapping.
inline void step(int &counter)
{
    if (counter != INT_MAX)
        ++counter;
}

inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads ASCII digits at p (at least one). `overflow` is set when the number passes INT_MAX.
inline const char16_t *readNumber(const char16_t *p, const char16_t *end, qint64 &value, bool &overflow)
{
    value = 0;
    while (p != end && isDigit(*p)) {
        if (!overflow) {
            value = value * 10 + (*p - u'0');
            if (value > INT_MAX)
                overflow = true;
        }
        ++p;
    }
    return p;
}

inline const char16_t *skipDigits(const char16_t *p, const char16_t *end)
{
    while (p != end && isDigit(*p))
        ++p;
    return p;
}

// Matches "@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@" at p. The grammar never needs to back
// track: each digit run is followed by a non-digit that decides the next step.
bool matchHunkAt(const char16_t *p, const char16_t *end, qint64 &oldStart, qint64 &newStart, bool &overflow)
{
    // p points at "@@ -", checked by the caller.
    p += 4;
    const char16_t *q = readNumber(p, end, oldStart, overflow);
    if (q == p)
        return false;
    p = q;
    if (p != end && *p == u',') {
        q = skipDigits(p + 1, end);
        if (q == p + 1)
            return false;
        p = q;
    }
    if (end - p < 2 || p[0] != u' ' || p[1] != u'+')
        return false;
    p += 2;
    q = readNumber(p, end, newStart, overflow);
    if (q == p)
        return false;
    p = q;
    if (p != end && *p == u',') {
        q = skipDigits(p + 1, end);
        if (q == p + 1)
            return false;
        p = q;
    }
    return end - p >= 3 && p[0] == u' ' && p[1] == u'@' && p[2] == u'@';
}

// The first match of the hunk-header pattern in the line, as the two starts. A match whose
// numbers do not fit an int counts as no match.
bool parseHunkHeader(const char16_t *begin, const char16_t *end, int &oldStart, int &newStart)
{
    for (const char16_t *p = begin; end - p >= 4; ++p) {
        if (p[0] != u'@' || p[1] != u'@' || p[2] != u' ' || p[3] != u'-')
            continue;
        qint64 o = 0, n = 0;
        bool overflow = false;
        if (matchHunkAt(p, end, o, n, overflow)) {
            if (overflow)
                return false;
            oldStart = int(o);
            newStart = int(n);
            return true;
        }
    }
    return false;
}

} // namespace

DiffLineList parsePatch(const QString &patch)
{
    if (patch.isEmpty())
        return {};

    const auto *const text = reinterpret_cast<const char16_t *>(patch.constData());
    const qsizetype size = patch.size();
    const char16_t *const textEnd = text + size;

    // Every line may emit one entry: size the list once.
    const qsizetype lineCount = std::count(text, textEnd, u'\n') + 1;
    QList<DiffLine> lines;
    lines.reserve(lineCount);

    int oldLine = 0;
    int newLine = 0;
    int position = 0;
    const char16_t *lineBegin = text;
    for (;;) {
        const char16_t *lineEnd = std::find(lineBegin, textEnd, u'\n');
        step(position);
        const qsizetype length = lineEnd - lineBegin;
        const char16_t first = length ? lineBegin[0] : u'\0';
        if (first == u'@' && length >= 2 && lineBegin[1] == u'@') {
            parseHunkHeader(lineBegin, lineEnd, oldLine, newLine);
            lines.append(DiffLine{QStringView(lineBegin, length), DiffLineType::header, std::nullopt, std::nullopt, position});
        } else if (first == u'+') {
            lines.append(DiffLine{QStringView(lineBegin + 1, length - 1), DiffLineType::addition, std::nullopt, newLine, position});
            step(newLine);
        } else if (first == u'-') {
            lines.append(DiffLine{QStringView(lineBegin + 1, length - 1), DiffLineType::deletion, oldLine, std::nullopt, position});
            step(oldLine);
        } else if (length == 0 || first == u' ') {
            const QStringView content = length ? QStringView(lineBegin + 1, length - 1) : QStringView(lineBegin, 0);
            lines.append(DiffLine{content, DiffLineType::context, oldLine, newLine, position});
            step(oldLine);
            step(newLine);
        }
        // Anything else (the no-newline marker, file header lines) is skipped.
        if (lineEnd == textEnd)
            break;
        lineBegin = lineEnd + 1;
    }
    return DiffLineList(patch, std::move(lines));
}

DiffLineList parsePatch(const std::optional<QString> &patch)
{
    return patch ? parsePatch(*patch) : DiffLineList();
}
