#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// A pull request (a GitLab merge request).
struct PullRequest {
    qint64 id = 0;     // the host's id
    qint64 number = 0; // shown and used in request paths (GitLab's iid)
    QString title;
    QString state; // "open", "closed", "merged", or a host's own word
    QString author;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> createdAt;
    bool draft = false;

    bool isOpen() const { return state == QLatin1String("open"); }
    bool isMerged() const { return state == QLatin1String("merged"); }

    // Throw ModelTypeError when a value is missing or of another type.
    static PullRequest fromGithubJson(const QJsonObject &json);
    static PullRequest fromGitlabJson(const QJsonObject &json);
    static PullRequest fromBitbucketJson(const QJsonObject &json);

    bool operator==(const PullRequest &) const = default;
};
