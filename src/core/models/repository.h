#pragma once

#include "core/models/platform.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class ParseUserRepository;

// A repository at a Git host.
struct Repository {
    Platform platform = Platform::github;
    QString name;
    QString fullName; // owner and name joined by "/"
    bool isPrivate = false;
    QString url; // the web page; "" when the host gave none
    std::optional<QDateTime> updatedAt;

    // The part of fullName before the first "/" (all of it when there is none).
    QString owner() const;

    // The host factories throw ModelTypeError when a value is missing or of another type.
    static Repository fromGithubJson(const QJsonObject &json);
    static Repository fromGitlabJson(const QJsonObject &json);
    static Repository fromBitbucketJson(const QJsonObject &json);

    // A repository the user keeps in the backend, from its Repository's url and the
    // UserRepository's displayName (the backend row's wrapper passes them on). Web,
    // ssh:// and scp-form addresses all work; a text that is no address throws
    // Exception.
    static Repository fromRepositoryUrl(const QString &url, const QString &displayName);
    // The same for a UserRepository row: its Repository's url ("" without one) and its
    // display name.
    static Repository fromParseUserRepository(const ParseUserRepository &row);

    bool operator==(const Repository &) const = default;
};
