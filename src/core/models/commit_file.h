#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// One changed file of a commit, a pull request or the staged changes of a local clone.
struct CommitFile {
    QString filename;
    QString status; // "added", "removed", "modified", "renamed", or a host's own word
    qint64 additions = 0;
    qint64 deletions = 0;
    qint64 changes = 0;
    std::optional<QString> patch; // the file's unified-diff hunks
    // A local clone's staged file: the path as git's own bytes, which filename only shows when
    // they are not UTF-8. Empty for a host's file; never stored.
    QByteArray gitPath{};

    bool isAdded() const { return status == QLatin1String("added"); }
    bool isRenamed() const { return status == QLatin1String("renamed"); }

    // The stored form, which is also GitHub's file object. Throws ModelTypeError.
    static CommitFile fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    static CommitFile fromGithubJson(const QJsonObject &json) { return fromJson(json); }
    // A GitLab diff entry; the counts come from its diff text.
    static CommitFile fromGitlabJson(const QJsonObject &json);
    // A Bitbucket diffstat entry; it carries no patch.
    static CommitFile fromBitbucketJson(const QJsonObject &json);

    // Added and removed lines of a patch. "+++" and "---" lines count as file headers
    // only before a section's first "@@" line; inside a hunk they are content ("++i;").
    struct LineCounts {
        qint64 additions = 0;
        qint64 deletions = 0;
    };
    static LineCounts countLines(const QString &patch);

    bool operator==(const CommitFile &) const = default;
};
