#include "core/models/repository_url.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<RepositoryUrl> RepositoryUrl::parse(const QString &text)
{
    RepositoryUrl result;
    if (text.isEmpty())
        return result;

    // git's rule: without "://", a colon before the first slash makes it the scp form.
    static const QRegularExpression scp(QStringLiteral("^(?:[^@/]+@)?(\\[[^\\]/]+\\]|[^:/\\[\\]]+):(.*)$"));
    if (!text.contains(QLatin1String("://"))) {
        const auto match = scp.match(text);
        if (match.hasMatch()) {
            QString host = match.captured(1).toLower();
            if (host.startsWith(QLatin1Char('[')))
                host = host.mid(1, host.size() - 2);
            result.host = host;
            result.pathSegments = match.captured(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            return result;
        }
    }

    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    result.host = url.host(QUrl::FullyDecoded).toLower();
    result.pathSegments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return result;
}

Platform RepositoryUrl::platform() const
{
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
    if (pathSegments.size() < 2)
        return {};
    QString name = pathSegments.at(1);
    if (name.endsWith(QLatin1String(".git")))
        name.chop(4);
    return pathSegments.at(0) + QLatin1Char('/') + name;
}
