#pragma once

#include "core/models/account.h"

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

// The first stored account of the platform that serves the address's host; none for a host
// of no known platform. Only the host counts: a platform's name elsewhere in the address
// (an owner called "gitlab" on GitHub, a host "gitlab.example.net") must not hand that
// platform's token to another host.
std::optional<Account> accountForUrl(const QList<Account> &accounts, const QString &url,
                                     const PlatformWebHosts &hosts);

// The last path segment without ".git"; the whole address when it has no path.
QString repositoryName(const QString &url);

// "owner/name" from the last two path segments; the whole address with fewer.
QString switchLabel(const QString &url);

} // namespace RepositoryAddressRules
