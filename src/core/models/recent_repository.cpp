/*
 * Builds RecentRepository rows from a UserRepository's fields and takes the platform from the
 * url's host through RepositoryUrl. fromParseUserRepository only reads the row and its Repository
 * pointer, then passes everything on to fromUserRepositoryFields.
 */
#include "core/models/recent_repository.h"

#include "core/models/parse_user_repository.h"
#include "core/models/repository_url.h"

RecentRepository RecentRepository::fromUserRepositoryFields(const QString &objectId, const QString &displayName,
                                                            const QString &url,
                                                            const std::optional<QDateTime> &lastOpenedAt,
                                                            const QString &accountName)
{
    RecentRepository recent;
    recent.id = objectId;
    recent.displayName = displayName;
    recent.url = url;
    const auto parsed = RepositoryUrl::parse(url);
    // parse gives none only for text that QUrl rejects. An empty url parses to an empty host,
    // which platform() also maps to GitHub.
    recent.platform = parsed ? parsed->platform() : Platform::github;
    recent.lastOpenedAt = lastOpenedAt;
    recent.accountName = accountName;
    return recent;
}

RecentRepository RecentRepository::fromParseUserRepository(const ParseUserRepository &row)
{
    // A row without a Repository pointer passes the url "", which leads to GitHub as above.
    const ParseRepositoryPtr repository = row.repository();
    return fromUserRepositoryFields(row.objectId(), row.displayName(), repository ? repository->url() : QString(),
                                    row.lastOpenedAt(), row.accountName());
}
