#pragma once

#include "core/services/platform_auth_service.h"
#include "core/utils/logger.h"

#include <QJsonObject>
#include <QStringList>

// Bitbucket's sign-in with an e-mail address and an API token sent as basic credentials;
// the token must carry the scopes the application reads with.
class BitbucketAuthService : public PlatformAuthService {
public:
    static inline const QStringList requiredScopes = {
        QStringLiteral("read:repository:bitbucket"),
        QStringLiteral("read:user:bitbucket"),
        QStringLiteral("read:pullrequest:bitbucket"),
    };

    explicit BitbucketAuthService(QString apiUrl = QStringLiteral("https://api.bitbucket.org/2.0"),
                                  Logger logger = Logger("korvalen.auth.bitbucket"));

    // None for credentials the host refuses or a token without a required scope (logged).
    QCoro::Task<std::optional<Account>> authenticateAccount(Account account) override;
    QCoro::Task<bool> verifyAccount(Account account) override;
    // API tokens are not renewed: always none.
    QCoro::Task<std::optional<Account>> refreshToken(Account account) override;
    QString lastRefusalReason() const override { return m_refusal; }

    // The required scopes, in their order, that the granted list (comma-separated, any
    // letter case) lacks; none missing when nothing was granted in the header at all.
    static QStringList _getMissingScopes(const std::optional<QString> &scopes);

private:
    struct UserInfo {
        QString login;
        QString avatarUrl;
        std::optional<QString> scopes;
    };
    QCoro::Task<UserInfo> _fetchUserInfoWithBasicAuth(QString email, QString token);

    QString m_apiUrl;
    Logger m_log;
    QString m_refusal;
};
