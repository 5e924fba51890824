#pragma once

#include <QList>
#include <QString>
#include <optional>

// The guided tutorial as its manifest in the tutorial repository describes it. Plain data,
// read by TutorialManifestReader; the texts come from outside and are shown as plain text
// (instruction, hint) or as Markdown without HTML (the bot's answer).

// What the user must do to complete a step.
struct TutorialExpectedAction {
    // "select_commit", "select_cell", "start_reviewing", "annotation", "request_changes" or "approve".
    QString type;
    // "defect" demands a defect; anything else, or none, a comment.
    std::optional<QString> annotationType;
    // The acted-on file's path must end with it.
    std::optional<QString> filePath;

    bool demandsDefect() const { return annotationType == QStringLiteral("defect"); }
    bool operator==(const TutorialExpectedAction &) const = default;
};

// How the tutorial bot reacts once the step is completed.
struct TutorialBotResponse {
    static constexpr int kDefaultDelayMs = 1000;

    // "reply" lets the bot answer the user's annotation.
    QString type;
    std::optional<QString> body;
    std::optional<QString> replyBody;
    // Milliseconds before the answer.
    int delay = kDefaultDelayMs;

    bool operator==(const TutorialBotResponse &) const = default;
};

struct TutorialStep {
    QString instruction;
    QString hint;
    TutorialExpectedAction expectedAction;
    TutorialBotResponse botResponse;

    bool operator==(const TutorialStep &) const = default;
};

struct TutorialCommits {
    QString initial; // the commit reviewed first
    QString rework;  // the commit added when the user requests changes

    bool operator==(const TutorialCommits &) const = default;
};

struct TutorialManifest {
    QString title; // the tutorial review's title
    TutorialCommits commits;
    QList<TutorialStep> steps; // in file order

    bool operator==(const TutorialManifest &) const = default;
};
