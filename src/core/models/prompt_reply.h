#pragma once

#include <QString>

// What the backend's AI call answered: the model's text, "" when the reply held none.
struct PromptReply {
    QString text;

    bool operator==(const PromptReply &) const = default;
};
