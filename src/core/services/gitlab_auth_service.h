#pragma once

#include "core/services/platform_auth_service.h"
#include "core/utils/logger.h"

#include <QJsonObject>
#include <stdexcept>

// A GitLab token that reads the profile but cannot list projects. Its text is its message
// alone, without the "Exception: " of a plain failure.
class MissingScopeException : public std::runtime_error {
public:
    static inline const QString text = QStringLiteral(
        "Token is missing the read_api scope. Please create a new token with read_user and read_api scopes.");
    MissingScopeException() : std::runtime_error(text.toStdString()) {}
};

// GitLab's sign-in with a personal access token: the profile, then a probe that the token
// may read the API.
class GitlabAuthService : public PlatformAuthService {
public:
    explicit GitlabAuthService(QString apiUrl = QStringLiteral("https://gitlab.com/api/v4"),
                               Logger logger = Logger("korvalen.auth.gitlab"));

    // None for a token the host refuses; raises MissingScopeException for a token without
    // API access.
    QCoro::Task<std::optional<Account>> authenticateAccount(Account account) override;
    QCoro::Task<bool> verifyAccount(Account account) override;
    // GitLab tokens are not renewed: always none.
    QCoro::Task<std::optional<Account>> refreshToken(Account account) override;
    QString lastRefusalReason() const override { return m_refusal; }

private:
    // "username", "email", "avatarUrl"; none for an empty reply. A refusal raises.
    QCoro::Task<std::optional<QJsonObject>> _fetchUserInfo(QString token);
    QCoro::Task<bool> _verifyApiScope(QString token);

    QString m_apiUrl;
    Logger m_log;
    QString m_refusal;
};
