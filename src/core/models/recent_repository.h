#pragma once

#include "core/models/platform.h"

#include <QDateTime>
#include <QString>
#include <optional>

class ParseUserRepository;

// One row of the recently opened repositories.
struct RecentRepository {
    QString id;          // objectId of the UserRepository row; "" when missing
    QString displayName; // "" when missing
    QString url;         // url of the row's Repository; "" when there is none
    Platform platform = Platform::github;
    std::optional<QDateTime> lastOpenedAt;
    QString accountName; // "" = opened without an account

    // From the fields of a UserRepository row (the row's wrapper reads them: pass "" for
    // a missing text). The platform comes from the url's host, also for ssh:// and
    // scp-form addresses; an address that cannot be read gives GitHub.
    static RecentRepository fromUserRepositoryFields(const QString &objectId, const QString &displayName,
                                                     const QString &url, const std::optional<QDateTime> &lastOpenedAt,
                                                     const QString &accountName);
    static RecentRepository fromParseUserRepository(const ParseUserRepository &row);

    bool operator==(const RecentRepository &) const = default;
};
