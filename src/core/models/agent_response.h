#pragma once

#include "core/models/enums.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One finding of an AI agent, on a line of a file or on the whole review.
struct AgentAnnotation {
    QString filePath;      // "" when the model named no file
    qint64 lineNumber = 0; // 1-based; 0 when the model named no line
    QString body;
    AnnotationType type = AnnotationType::comment;

    // Throws ModelTypeError when a key holds a value of the wrong type.
    static AgentAnnotation fromJson(const QJsonObject &json);

    bool operator==(const AgentAnnotation &) const = default;
};

// What an AI agent answered: its findings, a summary and a rating.
struct AgentResponse {
    QList<AgentAnnotation> annotations;
    QString summary;              // "" when the model gave none
    std::optional<qint64> rating; // as written by the model, not range-checked

    // Throws ModelTypeError when a key holds a value of the wrong type. A QJsonObject
    // cannot tell 4.0 from 4, so whole numbers read as integers here; parseFromText sees
    // the answer's text and refuses numbers written with a fraction or an exponent.
    static AgentResponse fromJson(const QJsonObject &json);

    // Reads the JSON object of a model's answer, inside the first fenced block when there
    // is one. Never fails: an answer it cannot read becomes a summary holding its text.
    static AgentResponse parseFromText(const QString &text);

    bool operator==(const AgentResponse &) const = default;
};
