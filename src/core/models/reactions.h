#pragma once

#include <QJsonValue>

// Reaction counts of a host comment.
struct Reactions {
    qint64 thumbsUp = 0;
    qint64 thumbsDown = 0;
    qint64 laugh = 0;
    qint64 hooray = 0;
    qint64 confused = 0;
    qint64 heart = 0;
    qint64 rocket = 0;
    qint64 eyes = 0;

    bool hasReactions() const { return thumbsUp + thumbsDown + laugh + hooray + confused + heart + rocket + eyes > 0; }

    // GitHub's reactions object ("+1", "-1", ...); all 0 when missing or null. Throws
    // ModelTypeError for a value of another type.
    static Reactions fromGithubJson(const QJsonValue &json);
    static Reactions empty() { return {}; }

    bool operator==(const Reactions &) const = default;
};
