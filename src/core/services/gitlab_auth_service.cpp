#include "core/services/gitlab_auth_service.h"

#include "core/services/http_client.h"
#include "core/errors/exception.h"
#include "core/utils/startup_error.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

GitlabAuthService::GitlabAuthService(QString apiUrl, Logger logger) : m_apiUrl(std::move(apiUrl)), m_log(std::move(logger))
{
}

QCoro::Task<std::optional<QJsonObject>> GitlabAuthService::_fetchUserInfo(QString token)
{
    HttpClient http(m_apiUrl);
    const QString path = u"/user"_s;
    const QueryParameters noQuery;
    const HttpHeaders headers = {{"PRIVATE-TOKEN", token.toUtf8()}};
    const HttpResponse response = co_await http.get(path, noQuery, headers);
    if (response.body.trimmed().isEmpty())
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (!document.isObject())
        throw Exception(u"The profile reply of GitLab is not a JSON object"_s);
    const QJsonObject user = document.object();
    QJsonObject info;
    info.insert(u"username"_s, user.value(u"username"_s));
    info.insert(u"email"_s, user.value(u"email"_s));
    info.insert(u"avatarUrl"_s, user.value(u"avatar_url"_s));
    co_return info;
}

QCoro::Task<bool> GitlabAuthService::_verifyApiScope(QString token)
{
    try {
        HttpClient http(m_apiUrl);
        const QString path = u"/projects"_s;
        const QueryParameters query = {{u"membership"_s, u"true"_s}, {u"per_page"_s, u"1"_s}};
        const HttpHeaders headers = {{"PRIVATE-TOKEN", token.toUtf8()}};
        const HttpResponse response = co_await http.get(path, query, headers);
        co_return response.statusCode == 200;
    } catch (const std::exception &error) {
        m_log.error(u"Token is missing read_api scope: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> GitlabAuthService::authenticateAccount(Account account)
{
    try {
        const std::optional<QJsonObject> info = co_await _fetchUserInfo(account.token);
        if (!info)
            co_return std::nullopt;
        const bool canReadApi = co_await _verifyApiScope(account.token);
        if (!canReadApi)
            throw MissingScopeException();
        const QJsonValue username = info->value(u"username"_s);
        if (!username.isString() || username.toString().isEmpty())
            throw Exception(u"The profile of GitLab holds no user name"_s);
        Account signedIn;
        signedIn.platform = Platform::gitlab;
        signedIn.authentication = account.authentication;
        signedIn.username = username.toString();
        signedIn.token = account.token;
        signedIn.email = info->value(u"email"_s).toString();
        const QString avatar = info->value(u"avatarUrl"_s).toString();
        if (!avatar.isEmpty())
            signedIn.avatarUrl = avatar;
        co_return signedIn;
    } catch (const MissingScopeException &) {
        throw;
    } catch (const std::exception &error) {
        m_log.error(u"Failed to authenticate GitLab account: "_s + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> GitlabAuthService::verifyAccount(Account account)
{
    try {
        const std::optional<QJsonObject> info = co_await _fetchUserInfo(account.token);
        co_return info.has_value();
    } catch (const std::exception &error) {
        m_log.error(u"Failed to verify GitLab account: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<Account>> GitlabAuthService::refreshToken(Account)
{
    co_return std::nullopt;
}
