#pragma once

#include "core/models/account.h"
#include "core/services/github_auth_service.h"
#include "support/fake_http_server.h"

// A connected GitHub account and a count of the requests a fake GitHub host received, for
// the browsing panes' tests.
inline Account githubAccount()
{
    Account account;
    account.platform = Platform::github;
    account.username = QStringLiteral("ada");
    account.token = QStringLiteral("token-1");
    return account;
}

// Requests for `path` whose query holds `queryPart` ("page=2") when given.
inline int requestsFor(const FakeHttpServer &server, const QByteArray &path, const QByteArray &queryPart = {})
{
    int count = 0;
    for (const RecordedRequest &request : server.requests()) {
        if (request.path() == path && (queryPart.isEmpty() || request.query().split('&').contains(queryPart)))
            ++count;
    }
    return count;
}

// The OAuth settings of a GitHub whose web pages and API ("/api") `host` answers.
inline GithubAuthService::Settings githubOAuthSettings(const FakeHttpServer &host)
{
    GithubAuthService::Settings settings;
    settings.clientId = QStringLiteral("client");
    settings.clientSecret = QStringLiteral("secret");
    settings.oauthUrl = host.url();
    settings.apiUrl = host.url() + QStringLiteral("/api");
    return settings;
}
