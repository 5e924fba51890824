#include "core/models/agent_response.h"

#include "core/models/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

constexpr QLatin1StringView kFence("```");
constexpr QLatin1StringView kJsonLabel("json");

bool isNumberStart(QChar c) { return c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

bool isNumberChar(QChar c)
{
    return isNumberStart(c) || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')
           || c == QLatin1Char('+');
}

// Qt's JSON reader turns 4.0 and 1e2 into integers, while the answer format counts a
// number written with a fraction or an exponent as no integer. Every such literal is
// replaced by 0.5, which keeps it a number and no integer; numbers are only ever read as
// integers here, so nothing else changes. Also refuses raw control characters in strings,
// which JSON does not allow and Qt's reader would let through.
std::optional<QString> withFractionsMarked(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("\\A-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?\\z"));
    QString out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (c.unicode() < 0x20)
                return std::nullopt;
            out += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                out += text.at(++i);
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
            out += c;
            continue;
        }
        if (!isNumberStart(c)) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && isNumberChar(text.at(end)))
            ++end;
        const QStringView literal = QStringView(text).mid(i, end - i);
        const bool hasFraction = literal.contains(QLatin1Char('.')) || literal.contains(QLatin1Char('e'))
                                 || literal.contains(QLatin1Char('E'));
        // A malformed literal stays as it is, so that the JSON reader refuses it.
        if (hasFraction && number.match(literal.toString()).hasMatch())
            out += QLatin1StringView("0.5");
        else
            out += literal;
        i = end - 1;
    }
    return out;
}

std::optional<QJsonObject> decodeObject(const QString &text)
{
    const auto marked = withFractionsMarked(text);
    if (!marked)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(marked->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

AgentAnnotation AgentAnnotation::fromJson(const QJsonObject &json)
{
    AgentAnnotation annotation;
    annotation.filePath = json::optionalString(json, QLatin1StringView("filePath")).value_or(QString());
    annotation.lineNumber = json::optionalInt(json, QLatin1StringView("lineNumber")).value_or(0);
    annotation.body = json::optionalString(json, QLatin1StringView("body")).value_or(QString());
    const auto type = json::optionalString(json, QLatin1StringView("type"));
    annotation.type = type == QLatin1StringView("defect") ? AnnotationType::defect : AnnotationType::comment;
    return annotation;
}

AgentResponse AgentResponse::fromJson(const QJsonObject &json)
{
    AgentResponse response;
    const QJsonValue annotations = json.value(QLatin1StringView("annotations"));
    if (annotations.isArray()) {
        for (const QJsonValue &item : annotations.toArray()) {
            if (!item.isObject())
                throw ModelTypeError(QStringLiteral("\"annotations\" holds a value that is not an object"));
            response.annotations.append(AgentAnnotation::fromJson(item.toObject()));
        }
    } else if (!annotations.isUndefined() && !annotations.isNull()) {
        throw ModelTypeError(QStringLiteral("\"annotations\" is not a list or null"));
    }
    response.summary = json::optionalString(json, QLatin1StringView("summary")).value_or(QString());
    response.rating = json::optionalInt(json, QLatin1StringView("rating"));
    return response;
}

AgentResponse AgentResponse::parseFromText(const QString &text)
{
    QString taken;
    const qsizetype open = text.indexOf(kFence);
    const qsizetype close = open < 0 ? -1 : text.indexOf(kFence, open + kFence.size());
    if (close >= 0) {
        taken = text.mid(open + kFence.size(), close - open - kFence.size()).trimmed();
        if (taken.startsWith(kJsonLabel))
            taken = taken.mid(kJsonLabel.size()).trimmed();
    } else {
        taken = text.trimmed();
    }

    try {
        if (const auto object = decodeObject(taken))
            return fromJson(*object);
    } catch (const ModelTypeError &) {
        // falls back below
    }
    AgentResponse fallback;
    fallback.summary = text.trimmed();
    return fallback;
}
