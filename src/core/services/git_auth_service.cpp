/*
 * Sends sign-in, verification, token refresh and refusal-reason calls to the GitHub, Bitbucket or
 * GitLab auth service that the platform picks. It also keeps the token page URLs for the two hosts
 * that sign in with tokens. The three services are members built from the settings, so they live
 * exactly as long as this object. Each result comes back from the chosen service unchanged.
 */
#include "core/services/git_auth_service.h"

GitAuthService::GitAuthService(Settings settings, WebAuthenticator &web)
    : m_gitlabTokenPage(settings.gitlabTokenPageUrl)
    , m_bitbucketTokenPage(settings.bitbucketTokenPageUrl)
    , m_github(std::move(settings.github), web)
    , m_bitbucket(std::move(settings.bitbucketApiUrl))
    , m_gitlab(std::move(settings.gitlabApiUrl))
{}

PlatformAuthService &GitAuthService::serviceFor(Platform platform)
{
    switch (platform) {
    case Platform::bitbucket:
        return m_bitbucket;
    case Platform::gitlab:
        return m_gitlab;
    case Platform::github:
        break;
    }
    // Both GitHub's own case and any value outside the enum end up at the GitHub service.
    return m_github;
}

QCoro::Task<std::optional<Account>> GitAuthService::authenticateAccount(Account account)
{
    PlatformAuthService &service = serviceFor(account.platform);
    std::optional<Account> result = co_await service.authenticateAccount(std::move(account));
    co_return result;
}

QString GitAuthService::lastRefusalReason(Platform platform)
{
    return serviceFor(platform).lastRefusalReason();
}

QCoro::Task<bool> GitAuthService::verifyAccount(Account account)
{
    PlatformAuthService &service = serviceFor(account.platform);
    const bool valid = co_await service.verifyAccount(std::move(account));
    co_return valid;
}

QCoro::Task<std::optional<Account>> GitAuthService::refreshToken(Account account)
{
    PlatformAuthService &service = serviceFor(account.platform);
    std::optional<Account> result = co_await service.refreshToken(std::move(account));
    co_return result;
}

QUrl GitAuthService::tokenPageUrl(Platform platform) const
{
    switch (platform) {
    case Platform::bitbucket:
        return m_bitbucketTokenPage;
    case Platform::gitlab:
        return m_gitlabTokenPage;
    case Platform::github:
        break;
    }
    // GitHub, and any platform value outside the enum, get an empty URL.
    return {};
}
