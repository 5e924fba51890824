#include "core/utils/agent_answer_parser.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr QLatin1StringView kFence("```");
constexpr QLatin1StringView kJsonLabel("json");
// Tries at most this many "{" that never close as the start of a cut answer: each costs a
// pass over the rest of the text. Balanced blocks are skipped whole and cost only their length.
constexpr int kMaxOpenStarts = 32;

constexpr char16_t kLeftQuote = u'\u201C';
constexpr char16_t kRightQuote = u'\u201D';

bool isSmartQuote(QChar c)
{
    return c == QChar(kLeftQuote) || c == QChar(kRightQuote);
}

enum class SpanKind { none, string, smartString, lineComment, blockComment };

struct Span {
    SpanKind kind = SpanKind::none;
    qsizetype end = 0; // just after the span; the text's end when it never closes
    bool closed = true;
};

// The string or comment that starts at `i`, outside any other. Typographic quotes open a
// string only here, outside one: inside a string they are its text.
Span spanAt(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == u'"' || isSmartQuote(c)) {
        const bool smart = c != u'"';
        for (qsizetype j = i + 1; j < text.size(); ++j) {
            const QChar d = text.at(j);
            if (d == u'\\')
                ++j;
            else if (smart ? isSmartQuote(d) : d == u'"')
                return {smart ? SpanKind::smartString : SpanKind::string, j + 1};
        }
        return {smart ? SpanKind::smartString : SpanKind::string, text.size(), false};
    }
    if (c == u'/' && next == u'/') {
        const qsizetype lineEnd = text.indexOf(u'\n', i);
        return {SpanKind::lineComment, lineEnd < 0 ? text.size() : lineEnd};
    }
    if (c == u'/' && next == u'*') {
        const qsizetype close = text.indexOf(QLatin1StringView("*/"), i + 2);
        return {SpanKind::blockComment, close < 0 ? text.size() : close + 2, close >= 0};
    }
    return {SpanKind::none, i + 1};
}

// JSON as models loosely write it made strict: comments dropped, trailing commas before a
// closing bracket dropped, typographic quotes used as JSON quotes made straight.
QString relaxed(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const Span span = spanAt(text, i);
        switch (span.kind) {
        case SpanKind::string:
            out += text.sliced(i, span.end - i);
            break;
        case SpanKind::smartString: {
            out += u'"';
            const qsizetype contentEnd = span.closed ? span.end - 1 : span.end;
            for (qsizetype j = i + 1; j < contentEnd; ++j) {
                const QChar c = text.at(j);
                if (c == u'"') {
                    out += QLatin1StringView("\\\"");
                } else {
                    out += c;
                    if (c == u'\\' && j + 1 < contentEnd)
                        out += text.at(++j);
                }
            }
            if (span.closed)
                out += u'"';
            break;
        }
        case SpanKind::lineComment:
            break;
        case SpanKind::blockComment:
            out += u' ';
            break;
        case SpanKind::none: {
            const QChar c = text.at(i);
            if (c == u'}' || c == u']') {
                qsizetype last = out.size() - 1;
                while (last >= 0 && out.at(last).isSpace())
                    --last;
                if (last >= 0 && out.at(last) == u',')
                    out.remove(last, 1);
            }
            out += c;
            break;
        }
        }
        i = span.end;
    }
    return out;
}

std::optional<QJsonObject> decodeStrict(QStringView text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> decode(QStringView text)
{
    if (auto object = decodeStrict(text))
        return object;
    return decodeStrict(relaxed(text));
}

bool looksLikeAnswer(const QJsonObject &object)
{
    return object.contains(QLatin1StringView("annotations")) || object.contains(QLatin1StringView("summary"))
        || object.contains(QLatin1StringView("rating"));
}

std::optional<QJsonObject> decodeAnswer(QStringView text)
{
    auto object = decode(text);
    if (object && looksLikeAnswer(*object))
        return object;
    return std::nullopt;
}

struct FencedBlock {
    QStringView label;
    QStringView body;
};

// Every fenced block in order: its label and the lines up to the fence that closes it on a
// line of its own (so a fence inside a string does not end it), or up to the end of the text.
QList<FencedBlock> fencedBlocks(QStringView text)
{
    QList<FencedBlock> blocks;
    qsizetype open = text.indexOf(kFence);
    while (open >= 0) {
        const qsizetype lineEnd = text.indexOf(u'\n', open);
        if (lineEnd < 0)
            break;
        const QStringView label = text.sliced(open + kFence.size(), lineEnd - open - kFence.size()).trimmed();
        qsizetype lineStart = lineEnd + 1;
        qsizetype close = -1;
        while (lineStart < text.size()) {
            qsizetype next = text.indexOf(u'\n', lineStart);
            if (next < 0)
                next = text.size();
            if (text.sliced(lineStart, next - lineStart).trimmed().startsWith(kFence)) {
                close = lineStart;
                break;
            }
            lineStart = next + 1;
        }
        const qsizetype bodyEnd = close < 0 ? text.size() : close;
        blocks.append({label, text.sliced(lineEnd + 1, bodyEnd - lineEnd - 1)});
        if (close < 0)
            break;
        const qsizetype closeLineEnd = text.indexOf(u'\n', close);
        open = closeLineEnd < 0 ? -1 : text.indexOf(kFence, closeLineEnd);
    }
    return blocks;
}

// The end of the balanced object that starts at `open`, strings and comments taken into
// account; -1 when it never closes.
qsizetype objectEnd(QStringView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size();) {
        const Span span = spanAt(text, i);
        if (span.kind == SpanKind::none) {
            const QChar c = text.at(i);
            if (c == u'{')
                ++depth;
            else if (c == u'}' && --depth == 0)
                return i + 1;
        }
        i = span.end;
    }
    return -1;
}

// An answer cut off before its end: the object up to the last value that closed inside it,
// with its open brackets closed, so each finding written out whole is still read.
std::optional<QJsonObject> cutAnswer(QStringView text, qsizetype open)
{
    QString stack;
    qsizetype cutAt = -1;
    QString closers;
    for (qsizetype i = open; i < text.size();) {
        const Span span = spanAt(text, i);
        if (span.kind == SpanKind::none) {
            const QChar c = text.at(i);
            if (c == u'{' || c == u'[') {
                stack += c;
            } else if ((c == u'}' || c == u']') && !stack.isEmpty()) {
                stack.chop(1);
                // A finding in a list of the answer, or a list or object of the answer itself.
                if (stack == QLatin1StringView("{[") || stack == QLatin1StringView("{")) {
                    cutAt = i + 1;
                    closers = stack.size() == 2 ? QStringLiteral("]}") : QStringLiteral("}");
                }
            }
        }
        i = span.end;
    }
    if (cutAt < 0)
        return std::nullopt;
    return decodeAnswer(text.sliced(open, cutAt - open).toString() + closers);
}

// The first object in the text that reads as an answer; a balanced block that does not is
// skipped whole, so a code sample full of braces does not hide an answer after it.
std::optional<QJsonObject> answerInText(QStringView text)
{
    std::optional<QJsonObject> cut;
    int openStarts = 0;
    for (qsizetype open = text.indexOf(u'{'); open >= 0;) {
        const qsizetype end = objectEnd(text, open);
        if (end < 0) {
            if (!cut)
                cut = cutAnswer(text, open);
            if (cut || ++openStarts >= kMaxOpenStarts)
                break;
            open = text.indexOf(u'{', open + 1);
            continue;
        }
        if (auto object = decodeAnswer(text.sliced(open, end - open)))
            return object;
        open = text.indexOf(u'{', end);
    }
    return cut;
}

std::optional<QJsonObject> answerObject(QStringView text)
{
    const QList<FencedBlock> blocks = fencedBlocks(text);
    for (const bool labelled : {true, false}) {
        for (const FencedBlock &block : blocks) {
            if ((block.label.compare(kJsonLabel, Qt::CaseInsensitive) == 0) != labelled)
                continue;
            if (auto object = decodeAnswer(block.body))
                return object;
        }
    }
    if (auto object = decodeAnswer(text.trimmed()))
        return object;
    return answerInText(text);
}

} // namespace

std::optional<AgentResponse> parseAgentAnswer(const QString &text)
{
    if (const auto object = answerObject(text))
        return AgentResponse::fromJson(*object);
    return std::nullopt;
}
