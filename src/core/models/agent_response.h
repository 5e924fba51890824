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

    // Never fails: a value that cannot be read (a fraction or a list where a line number
    // belongs) leaves that field empty and the rest as written.
    static AgentAnnotation fromJson(const QJsonObject &json);

    bool operator==(const AgentAnnotation &) const = default;
};

// What an AI agent answered: its findings, a summary and a rating.
struct AgentResponse {
    QList<AgentAnnotation> annotations;
    QString summary;              // "" when the model gave none
    std::optional<qint64> rating; // as written by the model, not range-checked

    // Never fails, as AgentAnnotation::fromJson: whole numbers are read also when written
    // 4.0 or "4"; an annotation that is no object is left out.
    static AgentResponse fromJson(const QJsonObject &json);

    bool operator==(const AgentResponse &) const = default;
};
