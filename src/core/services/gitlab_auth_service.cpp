/*
 * Checks GitLab personal access tokens. authenticateAccount reads the profile, confirms that the
 * token can list projects, and builds the signed-in account from the profile; verifyAccount only
 * reads the profile. Each request makes a fresh HttpClient on m_apiUrl and sends the token in the
 * PRIVATE-TOKEN header. A failed sign-in leaves its reason in m_refusal, which is cleared at the
 * start of each attempt, and refreshToken never renews a token.
 */
#include "core/services/gitlab_auth_service.h"

#include "core/errors/exception.h"
#include "core/services/http_client.h"
#include "core/utils/startup_error.h"

#include <QJsonDocument>

GitlabAuthService::GitlabAuthService(QString apiUrl, Logger logger)
    : m_apiUrl(std::move(apiUrl))
    , m_log(std::move(logger))
{}

QCoro::Task<std::optional<QJsonObject>> GitlabAuthService::_fetchUserInfo(QString token)
{
    HttpClient http(m_apiUrl);
    const QString path = QStringLiteral("/user");
    const QueryParameters noQuery;
    const HttpHeaders headers = {{"PRIVATE-TOKEN", token.toUtf8()}};
    const HttpResponse response = co_await http.get(path, noQuery, headers);
    // A blank body is the only case read as "no profile" and returned as nullopt; a non-object
    // body throws instead.
    if (response.body.trimmed().isEmpty())
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (!document.isObject())
        throw Exception(QStringLiteral("The profile reply of GitLab is not a JSON object"));
    const QJsonObject user = document.object();
    QJsonObject info;
    info.insert(QStringLiteral("username"), user.value(QStringLiteral("username")));
    info.insert(QStringLiteral("email"), user.value(QStringLiteral("email")));
    info.insert(QStringLiteral("avatarUrl"), user.value(QStringLiteral("avatar_url")));
    co_return info;
}

QCoro::Task<bool> GitlabAuthService::_verifyApiScope(QString token)
{
    try {
        HttpClient http(m_apiUrl);
        const QString path = QStringLiteral("/projects");
        const QueryParameters query = {{QStringLiteral("membership"), QStringLiteral("true")},
                                       {QStringLiteral("per_page"), QStringLiteral("1")}};
        const HttpHeaders headers = {{"PRIVATE-TOKEN", token.toUtf8()}};
        const HttpResponse response = co_await http.get(path, query, headers);
        // Only a 200 answer counts as read access; a request that throws is logged and also counts
        // as false.
        co_return response.statusCode == 200;
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Token is missing read_api scope: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> GitlabAuthService::authenticateAccount(Account account)
{
    // Cleared first so a reason left by an earlier attempt does not outlive a later success.
    m_refusal.clear();
    try {
        const std::optional<QJsonObject> info = co_await _fetchUserInfo(account.token);
        if (!info) {
            // A missing profile is reported as the wrong-token reason, without logging.
            m_refusal = wrongTokenReason;
            co_return std::nullopt;
        }
        const bool canReadApi = co_await _verifyApiScope(account.token);
        // Thrown past the general handler below, so the caller sees the missing scope rather than
        // nullopt.
        if (!canReadApi)
            throw MissingScopeException();
        const QJsonValue username = info->value(QStringLiteral("username"));
        if (!username.isString() || username.toString().isEmpty())
            throw Exception(QStringLiteral("The profile of GitLab holds no user name"));
        Account signedIn;
        signedIn.platform = Platform::gitlab;
        // The authentication kind and the token come from the input; the username, email and
        // avatar come from the profile.
        signedIn.authentication = account.authentication;
        signedIn.username = username.toString();
        signedIn.token = account.token;
        signedIn.email = info->value(QStringLiteral("email")).toString();
        const QString avatar = info->value(QStringLiteral("avatarUrl")).toString();
        if (!avatar.isEmpty())
            signedIn.avatarUrl = avatar;
        co_return signedIn;
    } catch (const MissingScopeException &) {
        throw;
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to authenticate GitLab account: ") + errorText(error));
        // Any other failure ends in nullopt, with a refusal reason derived from the error.
        m_refusal = signInRefusalReason(error);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> GitlabAuthService::verifyAccount(Account account)
{
    try {
        const std::optional<QJsonObject> info = co_await _fetchUserInfo(account.token);
        co_return info.has_value();
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Failed to verify GitLab account: ") + errorText(error));
    }
    co_return false;
}

// Returns nullopt for every account without making a request.
QCoro::Task<std::optional<Account>> GitlabAuthService::refreshToken(Account)
{
    co_return std::nullopt;
}
