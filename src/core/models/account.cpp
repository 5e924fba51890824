/*
 * Converts accounts to and from their stored JSON and builds new accounts for each platform.
 * fromJson fills unknown or missing fields with defaults, toJson writes every field, and
 * toJsonText fixes the key order of that text.
 */
#include "core/models/account.h"

#include "core/models/json_fields.h"

QString authenticationStoredName(Authentication authentication)
{
    return authentication == Authentication::basic ? QStringLiteral("Authentication.basic")
                                                   : QStringLiteral("Authentication.oauth2");
}

Account Account::fromJson(const QJsonObject &json)
{
    Account account;
    // An unknown or missing platform name falls back to GitHub.
    account.platform =
        platformFromStoredName(json.value(QLatin1StringView("platform")).toString()).value_or(Platform::github);
    // Only the exact basic name picks basic; any other value, or none, gives OAuth2.
    account.authentication =
        json.value(QLatin1StringView("authentication")).toString() == authenticationStoredName(Authentication::basic)
        ? Authentication::basic
        : Authentication::oauth2;
    account.username = json::requiredString(json, QLatin1StringView("username"));
    account.token = json::requiredString(json, QLatin1StringView("token"));
    account.refreshToken = json::optionalString(json, QLatin1StringView("refreshToken"));
    account.avatarUrl = json::optionalString(json, QLatin1StringView("avatarUrl"));
    // A missing email becomes an empty string, since email itself is not optional.
    account.email = json::optionalString(json, QLatin1StringView("email")).value_or(QString());
    return account;
}

QJsonObject Account::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("platform"), platformStoredName(platform));
    json.insert(QStringLiteral("authentication"), authenticationStoredName(authentication));
    json.insert(QStringLiteral("username"), username);
    json.insert(QStringLiteral("token"), token);
    // Absent optional values are written as JSON null, so these keys are always present.
    json.insert(QStringLiteral("refreshToken"), refreshToken ? QJsonValue(*refreshToken) : QJsonValue());
    json.insert(QStringLiteral("avatarUrl"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue());
    json.insert(QStringLiteral("email"), email);
    return json;
}

QByteArray Account::toJsonText() const
{
    // Same fields as toJson, emitted in this fixed key order.
    return json::orderedObjectText(
        toJson(), {"platform", "authentication", "username", "token", "refreshToken", "avatarUrl", "email"});
}

QString Account::getAccountName(const PlatformWebHosts &hosts) const
{
    return username + QLatin1Char('@') + hosts.of(platform);
}

// A GitHub account starts with only a username and OAuth2; its token stays empty.
Account Account::createGithubAccount(const QString &username)
{
    Account a;
    a.platform = Platform::github;
    a.authentication = Authentication::oauth2;
    a.username = username;
    return a;
}

Account Account::createGitlabAccount(const QString &token)
{
    Account a;
    a.platform = Platform::gitlab;
    a.authentication = Authentication::oauth2;
    a.token = token;
    return a;
}

// Bitbucket is the only factory here that uses basic authentication, pairing the token with an
// email.
Account Account::createBitbucketAccount(const QString &token, const QString &email)
{
    Account a;
    a.platform = Platform::bitbucket;
    a.authentication = Authentication::basic;
    a.token = token;
    a.email = email;
    return a;
}
