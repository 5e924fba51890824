#include "core/utils/diff_parser.h"

#include <QtAlgorithms>
#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Adds one to a line counter; numbers past the largest int stay there instead of wrapping.
inline void step(int &counter)
{
    if (counter != INT_MAX)
        ++counter;
}

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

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

// Reads "\d+(?:,\d+)?" at p: a start, then a count that is checked and dropped. Returns
// where the match ends, or null when there is none.
const char16_t *readRange(const char16_t *p, const char16_t *end, qint64 &start, bool &overflow)
{
    const char16_t *q = readNumber(p, end, start, overflow);
    if (q == p)
        return nullptr;
    if (q != end && *q == u',') {
        p = q + 1;
        q = skipDigits(p, end);
        if (q == p)
            return nullptr;
    }
    return q;
}

// Matches "@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@" at p, which starts with "@@ -". The
// grammar never needs to back track: each digit run is followed by a non-digit that
// decides the next step.
bool matchHunkAt(const char16_t *p, const char16_t *end, qint64 &oldStart, qint64 &newStart, bool &overflow)
{
    p = readRange(p + 4, end, oldStart, overflow);
    if (!p || end - p < 2 || p[0] != u' ' || p[1] != u'+')
        return false;
    p = readRange(p + 2, end, newStart, overflow);
    return p && end - p >= 3 && p[0] == u' ' && p[1] == u'@' && p[2] == u'@';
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

// Yields the positions of the line breaks of a text in order, 16 characters at a time where
// the processor allows it: the parser's time goes mostly into finding line ends.
class LineBreaks {
public:
    LineBreaks(const char16_t *text, qsizetype size) : m_text(text), m_size(size) {}

    // Index of the next "\n", or the text's size when there is none.
    qsizetype next()
    {
#if defined(__SSE2__)
        while (m_mask == 0) {
            m_block += kBlock;
            if (m_block + kBlock > m_size)
                return nextInTail();
            m_mask = blockMask(m_text + m_block);
        }
        const qsizetype at = m_block + qCountTrailingZeroBits(m_mask);
        m_mask &= m_mask - 1;
        return at;
#else
        return nextInTail();
#endif
    }

    // The number of "\n" in the whole text.
    static qsizetype count(const char16_t *text, qsizetype size)
    {
        qsizetype n = 0;
        qsizetype i = 0;
#if defined(__SSE2__)
        // Eight 16-bit counters, emptied before they can overflow.
        const __m128i newline = _mm_set1_epi16(u'\n');
        const __m128i ones = _mm_set1_epi16(1);
        while (i + 8 <= size) {
            __m128i counters = _mm_setzero_si128();
            const qsizetype stop = std::min(size - 7, i + 8 * 0x7fff);
            for (; i < stop; i += 8) {
                const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
                counters = _mm_sub_epi16(counters, _mm_cmpeq_epi16(chars, newline));
            }
            alignas(16) qint32 sums[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(sums), _mm_madd_epi16(counters, ones));
            n += sums[0] + sums[1] + sums[2] + sums[3];
        }
#endif
        return n + std::count(text + i, text + size, u'\n');
    }

private:
    static constexpr qsizetype kBlock = 16;

#if defined(__SSE2__)
    // One bit per character of the 16 at p: set where it is "\n".
    static quint32 blockMask(const char16_t *p)
    {
        const __m128i newline = _mm_set1_epi16(u'\n');
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), newline);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), newline);
        // Saturating pack keeps one byte per character, 0xff where it matched.
        return quint32(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    }
#endif

    qsizetype nextInTail()
    {
        if (m_tail < 0)
            m_tail = std::max<qsizetype>(m_block, 0);
        const char16_t *found = std::find(m_text + m_tail, m_text + m_size, u'\n');
        m_tail = found - m_text + 1;
        return found - m_text;
    }

    const char16_t *m_text;
    qsizetype m_size;
    qsizetype m_block = -kBlock; // start of the block whose breaks m_mask still holds
    quint32 m_mask = 0;
    qsizetype m_tail = -1; // where the scalar search of the last partial block goes on
};

} // namespace

DiffLineList parsePatch(const QString &patch)
{
    if (patch.isEmpty())
        return {};

    const auto *const text = reinterpret_cast<const char16_t *>(patch.constData());
    const qsizetype size = patch.size();
    const char16_t *const textEnd = text + size;

    // Every line may Q_EMIT one entry: size the list once.
    const qsizetype lineCount = LineBreaks::count(text, size) + 1;
    QList<DiffLine> lines(lineCount);
    DiffLine *out = lines.data();

    int oldLine = 0;
    int newLine = 0;
    int position = 0;
    LineBreaks breaks(text, size);
    const char16_t *lineBegin = text;
    for (;;) {
        // A final line break ends the last line; what follows it is not a line.
        if (lineBegin == textEnd)
            break;
        const char16_t *lineEnd = text + breaks.next();
        step(position);
        const qsizetype length = lineEnd - lineBegin;
        const char16_t first = length ? lineBegin[0] : u'\0';
        if (first == u'@' && length >= 2 && lineBegin[1] == u'@') {
            parseHunkHeader(lineBegin, lineEnd, oldLine, newLine);
            *out++ =
                DiffLine(QStringView(lineBegin, length), DiffLineType::header, std::nullopt, std::nullopt, position);
        } else if (first == u'+') {
            *out++ = DiffLine(QStringView(lineBegin + 1, length - 1), DiffLineType::addition, std::nullopt, newLine,
                              position);
            step(newLine);
        } else if (first == u'-') {
            *out++ = DiffLine(QStringView(lineBegin + 1, length - 1), DiffLineType::deletion, oldLine, std::nullopt,
                              position);
            step(oldLine);
        } else if (length == 0 || first == u' ') {
            const QStringView content = length ? QStringView(lineBegin + 1, length - 1) : QStringView(lineBegin, 0);
            *out++ = DiffLine(content, DiffLineType::context, oldLine, newLine, position);
            step(oldLine);
            step(newLine);
        }
        // Anything else (the no-newline marker, file header lines) is skipped.
        if (lineEnd == textEnd)
            break;
        lineBegin = lineEnd + 1;
    }
    lines.resize(out - lines.constData());
    return DiffLineList(patch, std::move(lines));
}

DiffLineList parsePatch(const std::optional<QString> &patch)
{
    return patch ? parsePatch(*patch) : DiffLineList();
}
