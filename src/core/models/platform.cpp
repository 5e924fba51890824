/*
 * Converts Platform values to and from their text forms: the lowercase key, the stored
 * "Platform."-prefixed form built on that key, and the display name. It also picks the configured
 * web host for a platform.
 */
#include "core/models/platform.h"

QString platformName(Platform platform)
{
    switch (platform) {
    case Platform::github:
        return QStringLiteral("github");
    case Platform::bitbucket:
        return QStringLiteral("bitbucket");
    case Platform::gitlab:
        return QStringLiteral("gitlab");
    }
    // Only a value outside the enum's three members gets past the switch; it falls back to github,
    // as platformDisplayName does.
    return QStringLiteral("github");
}

QString platformStoredName(Platform platform)
{
    return QStringLiteral("Platform.") + platformName(platform);
}

std::optional<Platform> platformFromStoredName(const QString &text)
{
    // Tries each member in turn, so "Platform.gitlab" matches on the third; any other text,
    // including a bare "github" without the prefix, gives none.
    for (Platform p : {Platform::github, Platform::bitbucket, Platform::gitlab}) {
        if (text == platformStoredName(p))
            return p;
    }
    return std::nullopt;
}

QString platformDisplayName(Platform platform)
{
    switch (platform) {
    case Platform::github:
        return QStringLiteral("GitHub");
    case Platform::bitbucket:
        return QStringLiteral("Bitbucket");
    case Platform::gitlab:
        return QStringLiteral("GitLab");
    }
    return QStringLiteral("GitHub");
}

const QString &PlatformWebHosts::of(Platform platform) const
{
    switch (platform) {
    case Platform::bitbucket:
        return bitbucket;
    case Platform::gitlab:
        return gitlab;
    case Platform::github:
        break;
    }
    // Reached both for Platform::github, which breaks out of the switch, and for any out-of-range
    // value.
    return github;
}
