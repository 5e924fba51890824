#pragma once

#include "core/services/http_client.h"
#include "core/services/platform_auth_service.h"
#include "core/utils/logger.h"

#include <QJsonObject>
#include <QUrl>
#include <functional>
#include <memory>

class WebAuthenticator;

// GitHub's OAuth sign-in in the web-authentication window. The authorize request carries a
// random state that the callback must give back, and a PKCE challenge (S256) whose verifier
// goes with the code exchange, so a code caught by another program is worth nothing.
class GithubAuthService : public PlatformAuthService {
public:
    struct Settings {
        QString clientId;
        QString clientSecret; // never shown or logged
        QString oauthUrl = QStringLiteral("https://github.com");
        QString apiUrl = QStringLiteral("https://api.github.com");
    };
    static inline const QString callbackScheme = QStringLiteral("korvalen");
    static inline const QString redirectUri = QStringLiteral("korvalen://callback");

    // `web` must outlive the service. `randomText` gives the state and the PKCE verifier
    // (random URL-safe text by default; tests pin it).
    GithubAuthService(Settings settings, WebAuthenticator &web, Logger logger = Logger("korvalen.auth.github"),
                      std::function<QString()> randomText = {});
    ~GithubAuthService() override;

    // Raises Exception: "Authorization failed: ..." for a callback without a code or with a
    // state that is not this sign-in's, "Token exchange failed: ..." for a refused exchange,
    // "Failed to fetch user info" when the new token does not read the profile, and the
    // window's failures (also a closed window).
    QCoro::Task<std::optional<Account>> authenticateAccount(Account account) override;
    QCoro::Task<bool> verifyAccount(Account account) override;
    QCoro::Task<std::optional<Account>> refreshToken(Account account) override;

    // The page the window opens: client id, redirect URI, scope and login, then the state
    // and the PKCE challenge.
    QUrl authorizeUrl(const QString &login, const QString &state, const QString &codeVerifier) const;
    // Base64url without padding of the SHA-256 of the verifier.
    static QString codeChallenge(const QString &codeVerifier);
    // 32 random bytes as base64url text (43 characters).
    static QString randomUrlSafeText();

private:
    QCoro::Task<Account> _exchangeCodeForToken(QString code, QString codeVerifier);
    // "login" and "avatarUrl"; empty when the profile cannot be read (logged).
    QCoro::Task<QJsonObject> _fetchUserInfo(QString token);
    QCoro::Task<QJsonObject> postToTokenEndpoint(QJsonObject body);

    Settings m_settings;
    WebAuthenticator &m_web;
    Logger m_log;
    std::function<QString()> m_randomText;
    std::unique_ptr<HttpClient> m_oauth;
    std::unique_ptr<HttpClient> m_api;
};
