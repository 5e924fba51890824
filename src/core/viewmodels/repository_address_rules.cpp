/*
 * Free functions for reading repository addresses. They work out which platform serves a host,
 * whether two URLs name the same repository, which stored account fits a URL, and short labels for
 * display. Host matching compares a lowercased host against each platform's configured web host
 * through servedBy, trying GitHub, then Bitbucket, then GitLab. Splitting a URL into host and path
 * segments is left to RepositoryUrl::parse.
 */
#include "core/viewmodels/repository_address_rules.h"

#include "core/models/repository_url.h"

namespace RepositoryAddressRules {

namespace {

// Only a trailing ".git" is the clone suffix; one inside the name ("my.gitops") is the name.
QString withoutGit(QString segment)
{
    // For example, "repo.git" gives "repo".
    if (segment.endsWith(QLatin1String(".git")))
        segment.chop(4);
    return segment;
}

// The host itself or one of its subdomains ("www.github.com"); a host that merely contains
// the name ("github.example.com", "gitlab.com.example.net") is someone else's.
bool servedBy(const QString &host, const QString &webHost)
{
    const QString served = webHost.trimmed().toLower();
    // A blank configured web host never matches, whatever the host.
    if (served.isEmpty())
        return false;
    // The host is lowercased by the caller and the web host here, so the comparison ignores case.
    return host == served || host.endsWith(QLatin1Char('.') + served);
}

} // namespace

std::optional<Platform> platformOfHost(const QString &host, const PlatformWebHosts &hosts)
{
    const QString name = host.toLower();
    // If configured hosts overlap, the first platform in this order wins.
    for (Platform platform : {Platform::github, Platform::bitbucket, Platform::gitlab}) {
        if (servedBy(name, hosts.of(platform)))
            return platform;
    }
    return std::nullopt;
}

QString normalizedUrl(const QString &url)
{
    QString normalized = url.toLower().trimmed();
    if (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    if (normalized.endsWith(QLatin1String(".git")))
        normalized.chop(4);
    return normalized;
}

bool sameRepository(const QString &a, const QString &b)
{
    return normalizedUrl(a) == normalizedUrl(b);
}

std::optional<Account> accountForUrl(const QList<Account> &accounts, const QString &url, const PlatformWebHosts &hosts)
{
    for (const Account &account : accounts) {
        // Returns the first account in list order whose platform serves the URL. Nothing beyond
        // the platform is compared.
        if (accountServes(account, url, hosts))
            return account;
    }
    return std::nullopt;
}

bool accountServes(const Account &account, const QString &url, const PlatformWebHosts &hosts)
{
    const std::optional<RepositoryUrl> parsed = RepositoryUrl::parse(url.trimmed());
    // A URL that does not parse is served by no account.
    return parsed && platformOfHost(parsed->host, hosts) == account.platform;
}

bool accountServes(const Account &account, const Repository &repository, const PlatformWebHosts &hosts)
{
    if (account.platform != repository.platform)
        return false;
    // A repository without a URL is decided by platform alone.
    return repository.url.isEmpty() || accountServes(account, repository.url, hosts);
}

QString repositoryName(const QString &url)
{
    const std::optional<RepositoryUrl> parsed = RepositoryUrl::parse(url);
    // With no path segments, the URL is returned as it is.
    if (!parsed || parsed->pathSegments.isEmpty())
        return url;
    return withoutGit(parsed->pathSegments.last());
}

QString switchLabel(const QString &url)
{
    const std::optional<RepositoryUrl> parsed = RepositoryUrl::parse(url);
    if (!parsed || parsed->pathSegments.size() < 2)
        return url;
    const QStringList &segments = parsed->pathSegments;
    // For example, segments ["owner", "repo.git"] give "owner/repo".
    return segments.at(segments.size() - 2) + QLatin1Char('/') + withoutGit(segments.last());
}

} // namespace RepositoryAddressRules
