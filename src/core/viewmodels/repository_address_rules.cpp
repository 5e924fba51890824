#include "core/viewmodels/repository_address_rules.h"

#include "core/models/repository_url.h"

namespace RepositoryAddressRules {

namespace {

QString withoutGit(QString segment)
{
    segment.remove(QStringLiteral(".git"));
    return segment;
}

std::optional<Platform> platformOfHost(const QString &host)
{
    if (host.contains(QLatin1String("github")))
        return Platform::github;
    if (host.contains(QLatin1String("bitbucket")))
        return Platform::bitbucket;
    if (host.contains(QLatin1String("gitlab")))
        return Platform::gitlab;
    return std::nullopt;
}

} // namespace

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

std::optional<Account> accountForUrl(const QList<Account> &accounts, const QString &url)
{
    const std::optional<RepositoryUrl> parsed = RepositoryUrl::parse(url.trimmed());
    if (!parsed)
        return std::nullopt;
    const std::optional<Platform> platform = platformOfHost(parsed->host);
    if (!platform)
        return std::nullopt;
    for (const Account &account : accounts) {
        if (account.platform == *platform)
            return account;
    }
    return std::nullopt;
}

QString repositoryName(const QString &url)
{
    const std::optional<RepositoryUrl> parsed = RepositoryUrl::parse(url);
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
    return segments.at(segments.size() - 2) + QLatin1Char('/') + withoutGit(segments.last());
}

} // namespace RepositoryAddressRules
