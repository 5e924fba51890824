#include "core/models/recent_repository.h"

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
    recent.platform = parsed ? parsed->platform() : Platform::github;
    recent.lastOpenedAt = lastOpenedAt;
    recent.accountName = accountName;
    return recent;
}
