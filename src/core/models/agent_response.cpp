/*
 * Reads an agent's JSON answer into annotations, a summary and a rating. A missing or wrongly
 * typed field leaves its default in place and never throws, so a loosely formed model answer still
 * yields a response.
 */
#include "core/models/agent_response.h"

#include "core/models/json_fields.h"

#include <QJsonArray>

namespace {

// Gives none both for an absent key and for a value that is not a string.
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
    // Only the exact text "defect" makes a defect; any other value, or none, gives a comment.
    annotation.type = type == QLatin1StringView("defect") ? AnnotationType::defect : AnnotationType::comment;
    return annotation;
}

AgentResponse AgentResponse::fromJson(const QJsonObject &json)
{
    AgentResponse response;
    const QJsonValue annotations = json.value(QLatin1StringView("annotations"));
    // toArray on a missing or non-array value gives an empty array, so the response then has no
    // annotations.
    for (const QJsonValue &item : annotations.toArray()) {
        if (item.isObject())
            response.annotations.append(AgentAnnotation::fromJson(item.toObject()));
    }
    response.summary = readText(json, QLatin1StringView("summary")).value_or(QString());
    response.rating = json::readWholeNumber(json.value(QLatin1StringView("rating")));
    return response;
}
