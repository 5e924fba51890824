#pragma once

#include "core/services/bitbucket_auth_service.h"
#include "core/services/github_auth_service.h"
#include "core/services/gitlab_auth_service.h"

#include <QUrl>

// The one entry of the Git host sign-ins: each call goes to the service of the account's
// platform.
class GitAuthService {
public:
    struct Settings {
        GithubAuthService::Settings github;
        QString gitlabApiUrl = QStringLiteral("https://gitlab.com/api/v4");
        QString bitbucketApiUrl = QStringLiteral("https://api.bitbucket.org/2.0");
        // The providers' pages where users make the tokens the sign-in asks for.
        QUrl gitlabTokenPageUrl;
        QUrl bitbucketTokenPageUrl;
    };

    // `web` must outlive the service.
    GitAuthService(Settings settings, WebAuthenticator &web);
    virtual ~GitAuthService() = default;

    virtual QCoro::Task<std::optional<Account>> authenticateAccount(Account account);
    virtual QCoro::Task<bool> verifyAccount(Account account);
    virtual QCoro::Task<std::optional<Account>> refreshToken(Account account);
    // Why the platform's last sign-in gave none; empty when its service does not say.
    virtual QString lastRefusalReason(Platform platform);

    // The page where the platform's tokens are made; empty for GitHub, which signs in on
    // the web.
    QUrl tokenPageUrl(Platform platform) const;

private:
    PlatformAuthService &serviceFor(Platform platform);

    QUrl m_gitlabTokenPage;
    QUrl m_bitbucketTokenPage;
    GithubAuthService m_github;
    BitbucketAuthService m_bitbucket;
    GitlabAuthService m_gitlab;
};
