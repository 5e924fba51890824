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

// The public web hosts ("github.com" and so on) that account names use. Settings may
// replace the defaults once at start-up, before any account name is made.
QString platformWebHost(Platform platform);
void setPlatformWebHosts(const QString &github, const QString &bitbucket, const QString &gitlab);
