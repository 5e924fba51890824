#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// One commit as a Git host reports it.
struct Commit {
    QString sha; // the full hash
    QString message;
    QString author;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> date;

    // The first 7 characters of the hash (all of a shorter one).
    QString shortSha() const { return sha.left(7); }
    // How a commit is offered for picking: "<short hash>: <first line of the message>".
    QString pickerLine() const
    {
        const qsizetype end = message.indexOf(QLatin1Char('\n'));
        return shortSha() + QStringLiteral(": ") + (end < 0 ? message : message.left(end));
    }

    // Throw ModelTypeError when a value is missing or of another type.
    static Commit fromGithubJson(const QJsonObject &json);
    static Commit fromGitlabJson(const QJsonObject &json);
    static Commit fromBitbucketJson(const QJsonObject &json);

    bool operator==(const Commit &) const = default;
};
