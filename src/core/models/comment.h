#pragma once

#include "core/models/reactions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// A comment of a Git host on a commit or a pull request, or a review annotation shown
// as one.
struct Comment {
    QString body;
    QString author;
    std::optional<QString> authorName;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> createdAt;
    Reactions reactions;
    std::optional<QString> path; // the file of an inline comment
    std::optional<qint64> line;
    std::optional<qint64> position; // the diff position of a GitHub inline comment
    bool onOldSide = false;         // line counts lines of the old version of the file
    bool isDefect = false;          // never set for host comments

    // Throw ModelTypeError when a value is missing or of another type.
    static Comment fromGithubJson(const QJsonObject &json);
    // A merge-request note; an inline one ("DiffNote") is placed by its "position".
    static Comment fromGitlabJson(const QJsonObject &json);
    // A comment on a GitLab commit: "note", "author", "created_at" and, inline, "path",
    // "line" and "line_type" ("old" for the old side). It has no id.
    static Comment fromGitlabCommitJson(const QJsonObject &json);
    static Comment fromBitbucketJson(const QJsonObject &json);

    bool operator==(const Comment &) const = default;
};
