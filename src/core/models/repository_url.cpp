#include "core/models/repository_url.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<RepositoryUrl> RepositoryUrl::parse(const QString &text)
{
    RepositoryUrl result;
    // Empty text gives a present but empty result, with no host and no segments, rather than none;
    // callers then see GitHub and an empty fullName.
    if (text.isEmpty())
        return result;

    // git's rule: without "://", a colon before the first slash makes it the scp form.
    static const QRegularExpression scp(QStringLiteral("^(?:[^@/]+@)?(\\[[^\\]/]+\\]|[^:/\\[\\]]+):(.*)$"));
    if (!text.contains(QLatin1String("://"))) {
        const auto match = scp.match(text);
        if (match.hasMatch()) {
            QString host = match.captured(1).toLower();
            // Removes the brackets around a bracketed host, so "[::1]" becomes "::1".
            if (host.startsWith(QLatin1Char('[')))
                host = host.mid(1, host.size() - 2);
            result.host = host;
            result.pathSegments = match.captured(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            return result;
        }
    }

    // Tolerant parsing accepts loosely formed text; only what QUrl still marks invalid gives none.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    result.host = url.host(QUrl::FullyDecoded).toLower();
    result.pathSegments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return result;
}

Platform RepositoryUrl::platform() const
{
    // Matches substrings in this order, so "github.example.com" counts as GitHub. An unknown or
    // empty host also falls back to GitHub.
    if (host.contains(QLatin1String("github")))
        return Platform::github;
    if (host.contains(QLatin1String("bitbucket")))
        return Platform::bitbucket;
    if (host.contains(QLatin1String("gitlab")))
        return Platform::gitlab;
    return Platform::github;
}

QString RepositoryUrl::fullName() const
{
    // By default takes the first two segments: "/org/app.git/tree/main" gives "org/app".
    QStringList parts = pathSegments.mid(0, 2);
    if (platform() == Platform::gitlab) {
        // Every namespace of a project in subgroups; GitLab's own pages of a project
        // follow a "-" segment (".../app/-/merge_requests/7").
        const qsizetype end = pathSegments.indexOf(QStringLiteral("-"));
        // GitLab keeps every segment before the "-" marker, or all of them without one:
        // "group/sub/app/-/merge_requests/7" gives "group/sub/app".
        parts = pathSegments.mid(0, end < 0 ? pathSegments.size() : end);
    }
    // With fewer than two segments there is no owner/name pair, so the result is "".
    if (parts.size() < 2)
        return {};
    QString &name = parts.last();
    // ".git" is removed only from the last kept segment.
    if (name.endsWith(QLatin1String(".git")))
        name.chop(4);
    return parts.join(QLatin1Char('/'));
}
