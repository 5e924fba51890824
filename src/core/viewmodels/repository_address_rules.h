#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"

#include <QList>
#include <QString>
#include <optional>

// How the home window tells repositories apart and picks what it needs from their addresses.
namespace RepositoryAddressRules {

// Lower case, trimmed, one trailing "/" and then one trailing ".git" removed: addresses that
// differ only so name the same repository.
QString normalizedUrl(const QString &url);
bool sameRepository(const QString &a, const QString &b);

// The platform whose web host (or a subdomain of it) the host is; none for any other host,
// also one that only contains a platform's name.
std::optional<Platform> platformOfHost(const QString &host, const PlatformWebHosts &hosts);

// The first stored account that serves the address (accountServes); none for a host of no
// known platform. Only the host counts: a platform's name elsewhere in the address
// (an owner called "gitlab" on GitHub, a host "gitlab.example.net") must not hand that
// platform's token to another host.
std::optional<Account> accountForUrl(const QList<Account> &accounts, const QString &url, const PlatformWebHosts &hosts);

// Whether the account may be used for the repository, so that its token goes only to its own
// host: the repository's platform is the account's and its address is on the account's web
// host. A repository without an address is reached through its platform's configured host.
bool accountServes(const Account &account, const Repository &repository, const PlatformWebHosts &hosts);
// The same for a bare address: its host is the account's web host or a subdomain of it.
bool accountServes(const Account &account, const QString &url, const PlatformWebHosts &hosts);

// The last path segment without ".git"; the whole address when it has no path.
QString repositoryName(const QString &url);

// "owner/name" from the last two path segments; the whole address with fewer.
QString switchLabel(const QString &url);

} // namespace RepositoryAddressRules
