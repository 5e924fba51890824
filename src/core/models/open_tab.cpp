/*
 * Builds OpenTab values: a tab from a user-repository row is keyed by its repository URL, and one
 * from a host repository by its full name. copyWithAccount copies a tab with only the account
 * replaced.
 */
#include "core/models/open_tab.h"

#include "core/models/parse_user_repository.h"

OpenTab OpenTab::fromUserRepository(const QString &url, const QString &displayName,
                                    std::shared_ptr<ParseUserRepository> userRepository, std::optional<Account> account)
{
    OpenTab tab;
    tab.id = url;
    tab.repository = Repository::fromRepositoryUrl(url, displayName);
    tab.userRepository = std::move(userRepository);
    tab.account = std::move(account);
    return tab;
}

OpenTab OpenTab::fromRepository(Repository repository, std::optional<Account> account)
{
    OpenTab tab;
    tab.id = repository.fullName;
    tab.repository = std::move(repository);
    tab.account = std::move(account);
    return tab;
}

OpenTab OpenTab::copyWithAccount(std::optional<Account> account) const
{
    OpenTab tab = *this;
    tab.account = std::move(account);
    return tab;
}

// A null row, or a row without a repository, still yields a tab, with an empty URL as its id and
// an empty display name.
OpenTab OpenTab::fromParseUserRepository(std::shared_ptr<ParseUserRepository> row, std::optional<Account> account)
{
    const ParseRepositoryPtr repository = row ? row->repository() : nullptr;
    const QString url = repository ? repository->url() : QString();
    const QString displayName = row ? row->displayName() : QString();
    return fromUserRepository(url, displayName, std::move(row), std::move(account));
}
