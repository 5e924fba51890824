#include "core/models/open_tab.h"

OpenTab OpenTab::fromUserRepository(const QString &url, const QString &displayName,
                                    std::shared_ptr<const ParseUserRepository> userRepository,
                                    std::optional<Account> account)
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
