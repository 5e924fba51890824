#pragma once

#include "core/services/git_auth_service.h"

// Sign-in settings whose hosts all live on one fake server: GitHub's web host at its root,
// GitHub's API under "/api", GitLab under "/gitlab" and Bitbucket under "/bitbucket".
inline GitAuthService::Settings fakeGitHostSettings(const QString &serverUrl)
{
    GitAuthService::Settings settings;
    settings.github.clientId = QStringLiteral("client");
    settings.github.clientSecret = QStringLiteral("secret");
    settings.github.oauthUrl = serverUrl;
    settings.github.apiUrl = serverUrl + QStringLiteral("/api");
    settings.gitlabApiUrl = serverUrl + QStringLiteral("/gitlab");
    settings.bitbucketApiUrl = serverUrl + QStringLiteral("/bitbucket");
    return settings;
}
