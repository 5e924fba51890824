#pragma once

#include <QString>
#include <optional>

// The Git hosting platform of an account or a repository. The order is the stored order.
enum class Platform { github, bitbucket, gitlab };

// "github", "bitbucket", "gitlab".
QString platformName(Platform platform);
// "Platform.github" and so on: the form the stored accounts use.
QString platformStoredName(Platform platform);
std::optional<Platform> platformFromStoredName(const QString &text);
// "GitHub", "Bitbucket", "GitLab": the name users see.
QString platformDisplayName(Platform platform);

// The public web hosts that account names use: the public sites unless the settings name
// others. Whoever makes account names is handed the configured ones.
struct PlatformWebHosts {
    QString github = QStringLiteral("github.com");
    QString bitbucket = QStringLiteral("bitbucket.org");
    QString gitlab = QStringLiteral("gitlab.com");

    const QString &of(Platform platform) const;
};
