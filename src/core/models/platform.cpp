#include "core/models/platform.h"

#include <array>

namespace {

std::array<QString, 3> &webHosts()
{
    static std::array<QString, 3> hosts{QStringLiteral("github.com"), QStringLiteral("bitbucket.org"),
                                        QStringLiteral("gitlab.com")};
    return hosts;
}

} // namespace

QString platformName(Platform platform)
{
    switch (platform) {
    case Platform::github: return QStringLiteral("github");
    case Platform::bitbucket: return QStringLiteral("bitbucket");
    case Platform::gitlab: return QStringLiteral("gitlab");
    }
    return QStringLiteral("github");
}

QString platformStoredName(Platform platform)
{
    return QStringLiteral("Platform.") + platformName(platform);
}

std::optional<Platform> platformFromStoredName(const QString &text)
{
    for (Platform p : {Platform::github, Platform::bitbucket, Platform::gitlab}) {
        if (text == platformStoredName(p))
            return p;
    }
    return std::nullopt;
}

QString platformDisplayName(Platform platform)
{
    switch (platform) {
    case Platform::github: return QStringLiteral("GitHub");
    case Platform::bitbucket: return QStringLiteral("Bitbucket");
    case Platform::gitlab: return QStringLiteral("GitLab");
    }
    return QStringLiteral("GitHub");
}

QString platformWebHost(Platform platform)
{
    return webHosts()[static_cast<size_t>(platform)];
}

void setPlatformWebHosts(const QString &github, const QString &bitbucket, const QString &gitlab)
{
    webHosts() = {github, bitbucket, gitlab};
}
