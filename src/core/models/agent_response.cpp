#include "core/models/agent_response.h"

#include "core/models/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr QLatin1StringView kFence("```");
constexpr QLatin1StringView kJsonLabel("json");
// Tries at most this many "{" as the start of the answer's object, which keeps an answer
// full of stray braces from costing more than a few passes over its text.
constexpr int kMaxObjectStarts = 32;

std::optional<QJsonObject> decodeObject(QStringView text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The text of the first fenced block labelled json (in any case), up to the fence that
// closes it on a line of its own, so that a fence inside one of its strings does not end it.
std::optional<QStringView> firstJsonBlock(QStringView text)
{
    for (qsizetype open = text.indexOf(kFence); open >= 0; open = text.indexOf(kFence, open + kFence.size())) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), open);
        if (lineEnd < 0)
            return std::nullopt;
        const QStringView label = text.sliced(open + kFence.size(), lineEnd - open - kFence.size()).trimmed();
        if (label.compare(kJsonLabel, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype lineStart = lineEnd + 1;
        while (lineStart <= text.size()) {
            qsizetype next = text.indexOf(QLatin1Char('\n'), lineStart);
            if (next < 0)
                next = text.size();
            if (text.sliced(lineStart, next - lineStart).trimmed().startsWith(kFence))
                return text.sliced(lineEnd + 1, lineStart - lineEnd - 1);
            lineStart = next + 1;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// What the answer format reads first: the text between the first two fences, without a
// "json" label, else the whole answer.
QStringView firstFencedText(QStringView text)
{
    const qsizetype open = text.indexOf(kFence);
    const qsizetype close = open < 0 ? -1 : text.indexOf(kFence, open + kFence.size());
    if (close < 0)
        return text.trimmed();
    QStringView taken = text.sliced(open + kFence.size(), close - open - kFence.size()).trimmed();
    if (taken.startsWith(kJsonLabel))
        taken = taken.sliced(kJsonLabel.size()).trimmed();
    return taken;
}

// The end of the balanced object that starts at `open`, strings taken into account; -1
// when it never closes.
qsizetype objectEnd(QStringView text, qsizetype open)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

bool looksLikeAnswer(const QJsonObject &object)
{
    return object.contains(QLatin1StringView("annotations")) || object.contains(QLatin1StringView("summary"))
           || object.contains(QLatin1StringView("rating"));
}

// The first outermost object in the text that holds one of the answer's keys: a model
// that shows code or prose around its answer still has it read.
std::optional<QJsonObject> outermostAnswerObject(QStringView text)
{
    int starts = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('{')); open >= 0 && starts < kMaxObjectStarts;
         ++starts) {
        const qsizetype end = objectEnd(text, open);
        if (end < 0) {
            open = text.indexOf(QLatin1Char('{'), open + 1);
            continue;
        }
        const auto object = decodeObject(text.sliced(open, end - open));
        if (object && looksLikeAnswer(*object))
            return object;
        open = text.indexOf(QLatin1Char('{'), object ? end : open + 1);
    }
    return std::nullopt;
}

std::optional<QString> readText(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

AgentAnnotation AgentAnnotation::fromJson(const QJsonObject &json)
{
    AgentAnnotation annotation;
    annotation.filePath = readText(json, QLatin1StringView("filePath")).value_or(QString());
    annotation.lineNumber = json::readWholeNumber(json.value(QLatin1StringView("lineNumber"))).value_or(0);
    annotation.body = readText(json, QLatin1StringView("body")).value_or(QString());
    const auto type = readText(json, QLatin1StringView("type"));
    annotation.type = type == QLatin1StringView("defect") ? AnnotationType::defect : AnnotationType::comment;
    return annotation;
}

AgentResponse AgentResponse::fromJson(const QJsonObject &json)
{
    AgentResponse response;
    const QJsonValue annotations = json.value(QLatin1StringView("annotations"));
    for (const QJsonValue &item : annotations.toArray()) {
        if (item.isObject())
            response.annotations.append(AgentAnnotation::fromJson(item.toObject()));
    }
    response.summary = readText(json, QLatin1StringView("summary")).value_or(QString());
    response.rating = json::readWholeNumber(json.value(QLatin1StringView("rating")));
    return response;
}

AgentResponse AgentResponse::parseFromText(const QString &text)
{
    // The first block labelled json, then what the answer format names, then the outermost
    // object that looks like an answer.
    std::optional<QJsonObject> object;
    if (const auto block = firstJsonBlock(text))
        object = decodeObject(*block);
    if (!object)
        object = decodeObject(firstFencedText(text));
    if (!object)
        object = outermostAnswerObject(text);
    if (object)
        return fromJson(*object);
    AgentResponse fallback;
    fallback.summary = text.trimmed();
    return fallback;
}
