/*
 * Signs a Bitbucket account in by asking the API's "/user" endpoint for the current user, sending
 * basic credentials built from the account's e-mail and token. authenticateAccount and
 * verifyAccount both go through _fetchUserInfoWithBasicAuth. authenticateAccount also checks the
 * granted scopes against requiredScopes and stores a refusal reason in m_refusal, which
 * lastRefusalReason returns. refreshToken never renews anything.
 */
#include "core/services/bitbucket_auth_service.h"

#include "core/errors/exception.h"
#include "core/services/http_client.h"
#include "core/utils/startup_error.h"

#include <QJsonDocument>

BitbucketAuthService::BitbucketAuthService(QString apiUrl, Logger logger)
    : m_apiUrl(std::move(apiUrl))
    , m_log(std::move(logger))
{}

QCoro::Task<BitbucketAuthService::UserInfo> BitbucketAuthService::_fetchUserInfoWithBasicAuth(QString email,
                                                                                              QString token)
{
    HttpClient http(m_apiUrl);
    const QString path = QStringLiteral("/user");
    const QueryParameters noQuery;
    // The credential text is "<email>:<token>" in UTF-8, then Base64-encoded, so an e-mail or
    // token with non-ASCII letters is sent as its UTF-8 bytes.
    const QByteArray credentials = (email + u':' + token).toUtf8().toBase64();
    const HttpHeaders headers = {{"Authorization", "Basic " + credentials}};
    const HttpResponse response = co_await http.get(path, noQuery, headers);
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    // A body that is not a JSON object throws here. authenticateAccount turns that into a refusal
    // through signInRefusalReason, and verifyAccount turns it into false.
    if (!document.isObject())
        throw Exception(QStringLiteral("The profile reply of Bitbucket is not a JSON object"));
    const QJsonObject user = document.object();
    UserInfo info;
    info.login = user.value(QStringLiteral("username")).toString();
    // "nickname" is used only when "username" is absent or empty. If both are empty, the login
    // stays empty, which both callers treat as a refused account.
    if (info.login.isEmpty())
        info.login = user.value(QStringLiteral("nickname")).toString();
    info.avatarUrl = user.value(QStringLiteral("links"))
                         .toObject()
                         .value(QStringLiteral("avatar"))
                         .toObject()
                         .value(QStringLiteral("href"))
                         .toString();
    // Scopes stay none when the header is absent. _getMissingScopes then reports nothing missing,
    // so such a reply is accepted.
    if (response.hasHeader("x-oauth-scopes"))
        info.scopes = QString::fromUtf8(response.header("x-oauth-scopes"));
    co_return info;
}

QStringList BitbucketAuthService::_getMissingScopes(const std::optional<QString> &scopes)
{
    // Example: " Read:Repository:Bitbucket , read:user:bitbucket" becomes
    // ["read:repository:bitbucket", "read:user:bitbucket"], so only "read:pullrequest:bitbucket"
    // is returned as missing.
    if (!scopes || scopes->trimmed().isEmpty())
        return {};
    QStringList granted;
    for (const QString &item : scopes->split(u','))
        granted.append(item.trimmed().toLower());
    QStringList missing;
    for (const QString &scope : requiredScopes) {
        if (!granted.contains(scope))
            missing.append(scope);
    }
    return missing;
}

QCoro::Task<std::optional<Account>> BitbucketAuthService::authenticateAccount(Account account)
{
    // Cleared first so that a successful sign-in leaves no reason from an earlier attempt.
    m_refusal.clear();
    try {
        const UserInfo info = co_await _fetchUserInfoWithBasicAuth(account.email, account.token);
        if (info.login.isEmpty()) {
            m_refusal = wrongTokenReason;
            co_return std::nullopt;
        }
        const QStringList missing = _getMissingScopes(info.scopes);
        if (!missing.isEmpty()) {
            m_log.error(QStringLiteral("API token missing required scopes: ") + missing.join(QStringLiteral(", ")));
            m_refusal = QStringLiteral("The token is missing the scopes %1.").arg(missing.join(QStringLiteral(", ")));
            co_return std::nullopt;
        }
        Account signedIn = account;
        signedIn.username = info.login;
        // An empty avatar link is stored as none rather than as an empty string.
        signedIn.avatarUrl = info.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(info.avatarUrl);
        co_return signedIn;
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to authenticate account: ") + errorText(error));
        m_refusal = signInRefusalReason(error);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> BitbucketAuthService::verifyAccount(Account account)
{
    try {
        const UserInfo info = co_await _fetchUserInfoWithBasicAuth(account.email, account.token);
        // Only checks that a user is returned; the scopes are not checked again here.
        co_return !info.login.isEmpty();
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to verify account: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> BitbucketAuthService::refreshToken(Account)
{
    co_return std::nullopt;
}
