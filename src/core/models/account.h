#pragma once

#include "core/models/platform.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The kind of credentials: basic is an e-mail address with an API token (Bitbucket),
// oauth2 a bearer token (GitHub OAuth, GitLab personal access token).
enum class Authentication { basic, oauth2 };

QString authenticationStoredName(Authentication authentication); // "Authentication.basic"

// A connected Git host account.
struct Account {
    Platform platform = Platform::github;
    Authentication authentication = Authentication::oauth2;
    QString username; // "" until the sign-in has fetched it (GitLab, Bitbucket)
    QString token;
    std::optional<QString> refreshToken;
    std::optional<QString> avatarUrl;
    QString email; // the address of basic credentials; "" when none

    // Throws ModelTypeError when "username" or "token" is not text.
    static Account fromJson(const QJsonObject &json);
    // The stored form (QJsonObject keeps keys sorted; toJsonText keeps the stored order).
    QJsonObject toJson() const;
    // The stored JSON text of one account with its keys in their stored order.
    QByteArray toJsonText() const;

    // "<username>@<public web host>": identifies the account everywhere.
    QString getAccountName(const PlatformWebHosts &hosts) const;

    static Account createGithubAccount(const QString &username);
    static Account createGitlabAccount(const QString &token);
    static Account createBitbucketAccount(const QString &token, const QString &email);

    bool operator==(const Account &) const = default;
};
