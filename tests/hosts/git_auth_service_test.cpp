// The Git host sign-ins against fake hosts on loopback: GitHub's OAuth flow (authorize page,
// callback, token exchange, profile), GitLab's token with its scope probe, Bitbucket's e-mail
// and API token with the granted scopes, the checks and renewals, and every failure text.
#include "core/errors/exception.h"
#include "core/services/git_auth_service.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/log_capture.h"
#include "support/task_wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using testsupport::waitForTask;
namespace {

// Distinctive values so verifyNoSecretLeaked can search messages and logs for them.
const QString clientSecret = QStringLiteral("s3cr3t-client-value");
const QByteArray accessToken = "gho_access_token_value";

// Builds a GitHub token-endpoint reply; passing an empty refresh value leaves the refresh_token
// key out entirely.
QByteArray tokenReply(const QByteArray &refresh = "ghr_refresh_value")
{
    QJsonObject reply{{"access_token", QString::fromLatin1(accessToken)}, {"token_type", "bearer"}, {"scope", "repo"}};
    if (!refresh.isEmpty())
        reply.insert("refresh_token", QString::fromLatin1(refresh));
    return QJsonDocument(reply).toJson();
}

// The login becomes the account's user name and avatar_url its avatar; the profile has no e-mail.
const QByteArray githubProfile = R"({"login":"octocat","id":1,"avatar_url":"https://avatars.example/u/1"})";
const QByteArray gitlabProfile =
    R"({"id":7,"username":"tanuki","email":"tanuki@example.com","avatar_url":"https://gitlab.example/a.png"})";
// Holds both username and nickname; bitbucketRefusalsAndChecks shows nickname is used only when
// username is absent.
const QByteArray bitbucketProfile =
    R"({"username":"bucketeer","nickname":"Buck","links":{"avatar":{"href":"https://bitbucket.example/a.png"}}})";

// An unparsable or non-object body yields an empty object, so value() then returns empty strings
// and the comparisons fail visibly.
QJsonObject jsonBody(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Fully decoded, so a login hint typed as "octo cat" compares with its space rather than an
// encoded form.
QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

// Every test shares one fake server, one fake web window and one log capture; init clears all
// three between tests and rows.
class GitAuthServiceTest : public QObject {
    Q_OBJECT

private:
    FakeHttpServer m_server;
    // Records each page opened and each callback address it waited for; its script decides what
    // the window returns.
    FakeWebAuthenticator m_web;
    LogCapture m_log;

    // The OAuth base is the server root and the API base is "/api", so the token exchange lands on
    // /login/oauth/access_token and the profile on /api/user.
    GithubAuthService::Settings githubSettings() const
    {
        GithubAuthService::Settings settings;
        settings.clientId = QStringLiteral("Iv1.client-id");
        settings.clientSecret = clientSecret;
        settings.oauthUrl = m_server.url();
        settings.apiUrl = m_server.url() + QStringLiteral("/api");
        return settings;
    }
    std::unique_ptr<GithubAuthService> github()
    {
        // Built on m_web and the captured logger, so the pages it opens and the lines it logs show
        // up in this fixture.
        return std::make_unique<GithubAuthService>(githubSettings(), m_web, m_log.logger());
    }
    QString gitlabUrl() const { return m_server.url() + QStringLiteral("/gitlab/api/v4"); }
    QString bitbucketUrl() const { return m_server.url() + QStringLiteral("/bitbucket/2.0"); }

    // No line of the logs and no request line carries a secret.
    void verifyNoSecretLeaked(const QString &text)
    {
        // QVERIFY2 prints the offending text when the check fails.
        QVERIFY2(!text.contains(clientSecret), qPrintable(text));
        QVERIFY2(!text.contains(QString::fromLatin1(accessToken)), qPrintable(text));
    }

private Q_SLOTS:
    void init()
    {
        m_server.reset();
        // The default script approves every page; the code it hands back is "the-code", as the
        // exchange body check below shows.
        m_web.script = [](const QUrl &page) { return FakeWebAuthenticator::approve(page); };
        m_web.pages.clear();
        m_web.callbacks.clear();
        m_log.lines->clear();
    }

    void githubSignsInThroughTheWebWindow()
    {
        m_server.route("/login/oauth/access_token", FakeResponse::json(tokenReply()));
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        auto service = github();
        // The name typed for the account is passed to the authorize page as the login hint.
        const std::optional<Account> account =
            waitForTask(service->authenticateAccount(Account::createGithubAccount(QStringLiteral("octo cat"))));

        QCOMPARE(m_web.pages.size(), 1);
        QCOMPARE(m_web.callbacks, QList<QUrl>{QUrl(QStringLiteral("korvalen://callback"))});
        const QUrl page = m_web.pages.first();
        QCOMPARE(page.path(), QStringLiteral("/login/oauth/authorize"));
        QStringList keys;
        for (const auto &item : QUrlQuery(page).queryItems())
            keys << item.first;
        // The query must hold exactly these keys in this order, with no client secret among them.
        QCOMPARE(keys,
                 (QStringList{QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("scope"),
                              QStringLiteral("login"), QStringLiteral("state"), QStringLiteral("code_challenge"),
                              QStringLiteral("code_challenge_method")}));
        QCOMPARE(queryValue(page, QStringLiteral("client_id")), QStringLiteral("Iv1.client-id"));
        QCOMPARE(queryValue(page, QStringLiteral("redirect_uri")), QStringLiteral("korvalen://callback"));
        QCOMPARE(queryValue(page, QStringLiteral("scope")), QStringLiteral("repo"));
        QCOMPARE(queryValue(page, QStringLiteral("login")), QStringLiteral("octo cat"));
        QCOMPARE(queryValue(page, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        // The state is random and at least 32 characters long, so one sign-in's answer cannot be
        // guessed by another.
        QVERIFY(queryValue(page, QStringLiteral("state")).size() >= 32);
        QVERIFY(!page.toString().contains(clientSecret));

        // Only the token exchange and the profile reach the server; the authorize page is opened
        // through m_web.
        QCOMPARE(m_server.requests().size(), 2);
        const RecordedRequest exchange = m_server.requests().at(0);
        QCOMPARE(exchange.method, QByteArray("POST"));
        QCOMPARE(exchange.header("Accept"), QByteArray("application/json"));
        const QJsonObject body = jsonBody(exchange);
        QCOMPARE(body.value("client_id").toString(), QStringLiteral("Iv1.client-id"));
        // The client secret travels only in the POST body of the exchange, never in the page
        // address.
        QCOMPARE(body.value("client_secret").toString(), clientSecret);
        QCOMPARE(body.value("code").toString(), QStringLiteral("the-code"));
        QCOMPARE(body.value("redirect_uri").toString(), QStringLiteral("korvalen://callback"));
        // The verifier sent with the code is the one the page's challenge was made from.
        const QString verifier = body.value("code_verifier").toString();
        // 43 characters is the minimum PKCE verifier length, and codeChallenge must map it to the
        // S256 challenge the page carried.
        QVERIFY(verifier.size() >= 43);
        QCOMPARE(GithubAuthService::codeChallenge(verifier), queryValue(page, QStringLiteral("code_challenge")));
        QVERIFY(verifier != queryValue(page, QStringLiteral("state")));

        const RecordedRequest profile = m_server.requests().at(1);
        QCOMPARE(profile.target, QByteArray("/api/user"));
        // The profile request authenticates with the freshly exchanged access token as a bearer
        // token.
        QCOMPARE(profile.header("Authorization"), QByteArray("Bearer ") + accessToken);
        QCOMPARE(profile.header("Accept"), QByteArray("application/vnd.github.v3+json"));

        QVERIFY(account);
        QCOMPARE(account->platform, Platform::github);
        QCOMPARE(account->authentication, Authentication::oauth2);
        QCOMPARE(account->username, QStringLiteral("octocat"));
        QCOMPARE(account->token, QString::fromLatin1(accessToken));
        QCOMPARE(account->refreshToken, std::optional(QStringLiteral("ghr_refresh_value")));
        QCOMPARE(account->avatarUrl, std::optional(QStringLiteral("https://avatars.example/u/1")));
        // The GitHub profile carries no e-mail, so the account's e-mail stays empty.
        QCOMPARE(account->email, QString());

        // Each sign-in has a state and verifier of its own.
        waitForTask(service->authenticateAccount(Account::createGithubAccount(QString())));
        QCOMPARE(m_web.pages.size(), 2);
        QVERIFY(queryValue(m_web.pages.at(1), QStringLiteral("state")) != queryValue(page, QStringLiteral("state")));
        QVERIFY(queryValue(m_web.pages.at(1), QStringLiteral("code_challenge"))
                != queryValue(page, QStringLiteral("code_challenge")));
    }

    void githubCallbackFailures_data()
    {
        // Each row describes the address the window returns; the script replaces "%state%" with
        // the page's real state before returning it.
        QTest::addColumn<QString>("callback"); // "%state%" stands for the page's state; "" closes the window
        QTest::addColumn<QString>("message");
        const QString noCode = QStringLiteral("Authorization failed: no code returned");
        const QString foreign = QStringLiteral("Authorization failed: the answer does not belong to this sign-in");
        // A missing code and an explicit error such as access_denied both end with the same "no
        // code" message.
        QTest::newRow("no code") << QStringLiteral("korvalen://callback?state=%state%") << noCode;
        QTest::newRow("user denied") << QStringLiteral("korvalen://callback?error=access_denied&state=%state%")
                                     << noCode;
        // A state that differs from this sign-in's, or no state at all, marks the answer as
        // foreign even though a code is present.
        QTest::newRow("another sign-in's state")
            << QStringLiteral("korvalen://callback?code=c&state=forged") << foreign;
        QTest::newRow("no state") << QStringLiteral("korvalen://callback?code=c") << foreign;
        // Only the configured callback carries the answer: any other address of the scheme is
        // someone else's, even with this sign-in's state and a code.
        QTest::newRow("another host") << QStringLiteral("korvalen://evil?code=c&state=%state%") << foreign;
        QTest::newRow("another path") << QStringLiteral("korvalen://callback/steal?code=c&state=%state%") << foreign;
        QTest::newRow("with a user") << QStringLiteral("korvalen://x@callback?code=c&state=%state%") << foreign;
        QTest::newRow("with a port") << QStringLiteral("korvalen://callback:1?code=c&state=%state%") << foreign;
        QTest::newRow("no host") << QStringLiteral("korvalen:callback?code=c&state=%state%") << foreign;
        // An empty row makes the script return std::nullopt, which is how a closed window is
        // reported.
        QTest::newRow("window closed") << QString() << QStringLiteral("The sign-in window was closed");
    }

    void githubCallbackFailures()
    {
        QFETCH(QString, callback);
        QFETCH(QString, message);
        m_web.script = [callback](const QUrl &page) -> std::optional<QUrl> {
            if (callback.isEmpty())
                return std::nullopt;
            QString text = callback;
            text.replace(QStringLiteral("%state%"), QUrlQuery(page).queryItemValue(QStringLiteral("state")));
            return QUrl(text);
        };
        auto service = github();
        // Compares the message of the Exception the sign-in task throws.
        QCOMPARE(testsupport::thrownMessage<Exception>(
                     service->authenticateAccount(Account::createGithubAccount(QStringLiteral("octocat")))),
                 message);
        // No code went to the token endpoint.
        QCOMPARE(m_server.requests().size(), 0);
    }

    void githubExchangeAndProfileFailures_data()
    {
        QTest::addColumn<FakeResponse>("tokenResponse");
        QTest::addColumn<FakeResponse>("profileResponse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        const FakeResponse profile = FakeResponse::json(githubProfile);
        // A refusal's error_description is preferred; without it the bare error code is shown.
        QTest::newRow("refused with a description")
            << FakeResponse::json(R"({"error":"bad_verification_code","error_description":"The code is wrong."})")
            << profile << QStringLiteral("Token exchange failed: The code is wrong.") << QString();
        QTest::newRow("refused without a description")
            << FakeResponse::json(R"({"error":"bad_verification_code"})") << profile
            << QStringLiteral("Token exchange failed: bad_verification_code") << QString();
        QTest::newRow("no access token") << FakeResponse::json(R"({"token_type":"bearer"})") << profile
                                         << QStringLiteral("Token exchange failed: no access token returned")
                                         << QString();
        // A 500 from the token endpoint surfaces as the HTTP error text with method and path
        // relative to the OAuth base.
        QTest::newRow("token endpoint down")
            << FakeResponse::json(R"({"message":"oops"})", 500) << profile
            << QStringLiteral("HTTP 500 for POST /login/oauth/access_token") << QString();
        // A refused profile gives a generic message to the caller while the log keeps the HTTP
        // detail, with the path relative to the API base.
        QTest::newRow("profile refused") << FakeResponse::json(tokenReply())
                                         << FakeResponse::json(R"({"message":"Bad credentials"})", 401)
                                         << QStringLiteral("Failed to fetch user info")
                                         << QStringLiteral(
                                                "ERROR: Failed to fetch user info: Exception: HTTP 401 for GET /user");
        // A profile without login is treated as a failed profile fetch.
        QTest::newRow("profile without login") << FakeResponse::json(tokenReply()) << FakeResponse::json(R"({"id":1})")
                                               << QStringLiteral("Failed to fetch user info") << QString();
    }

    void githubExchangeAndProfileFailures()
    {
        QFETCH(FakeResponse, tokenResponse);
        QFETCH(FakeResponse, profileResponse);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        m_server.route("/login/oauth/access_token", tokenResponse);
        m_server.route("/api/user", profileResponse);
        auto service = github();
        QCOMPARE(testsupport::thrownMessage<Exception>(
                     service->authenticateAccount(Account::createGithubAccount(QStringLiteral("octocat")))),
                 message);
        // Rows with an empty expectation do not compare the log.
        if (!logged.isEmpty())
            QCOMPARE(m_log.joined(), logged);
        // Neither the thrown message nor any log line may contain the client secret or the access
        // token.
        verifyNoSecretLeaked(message + m_log.joined());
    }

    // Without a client secret the service throws a "not set up" error before opening any page.
    void githubWithoutClientSettingsOpensNoWindow()
    {
        GithubAuthService::Settings settings = githubSettings();
        settings.clientSecret.clear();
        GithubAuthService service(settings, m_web, m_log.logger());
        const QString message = testsupport::thrownMessage<Exception>(
            service.authenticateAccount(Account::createGithubAccount(QStringLiteral("octocat"))));
        QVERIFY(message.contains(QStringLiteral("not set up")));
        QVERIFY(m_web.pages.isEmpty());
    }

    void githubVerifyAndRefresh()
    {
        auto service = github();
        Account stored = Account::createGithubAccount(QStringLiteral("octocat"));
        stored.token = QString::fromLatin1(accessToken);
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        // Verification succeeds while the profile answers and turns false on a 401, logging the
        // failure.
        QVERIFY(waitForTask(service->verifyAccount(stored)));
        m_server.route("/api/user", FakeResponse::json(R"({"message":"Bad credentials"})", 401));
        QVERIFY(!waitForTask(service->verifyAccount(stored)));
        QVERIFY(m_log.joined().contains(QStringLiteral("Failed to fetch user info: ")));

        // Without a refresh token nothing is asked.
        m_server.reset();
        // An unset or empty refresh token gives std::nullopt without contacting the server.
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        stored.refreshToken = QString();
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        QCOMPARE(m_server.requests().size(), 0);

        // A reply without a new refresh token keeps the old one.
        stored.refreshToken = QStringLiteral("ghr_old");
        // The avatar is set so the renewed copy can be shown to keep the stored profile fields.
        stored.avatarUrl = QStringLiteral("https://avatars.example/u/1");
        // The reply carries only a new access token.
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_new"})"));
        const std::optional<Account> renewed = waitForTask(service->refreshToken(stored));
        QVERIFY(renewed);
        QCOMPARE(renewed->token, QStringLiteral("gho_new"));
        QCOMPARE(renewed->refreshToken, std::optional(QStringLiteral("ghr_old")));
        QCOMPARE(renewed->username, stored.username);
        QCOMPARE(renewed->avatarUrl, stored.avatarUrl);
        // The renewal posts grant_type refresh_token with the old refresh token and the client
        // secret.
        const QJsonObject body = jsonBody(m_server.lastRequest());
        QCOMPARE(body.value("grant_type").toString(), QStringLiteral("refresh_token"));
        QCOMPARE(body.value("refresh_token").toString(), QStringLiteral("ghr_old"));
        QCOMPARE(body.value("client_secret").toString(), clientSecret);
        QCOMPARE(m_server.lastRequest().header("Accept"), QByteArray("application/json"));

        // When the reply does carry a refresh token, it replaces the old one.
        m_server.route("/login/oauth/access_token",
                       FakeResponse::json(R"({"access_token":"gho_2","refresh_token":"ghr_2"})"));
        QCOMPARE(waitForTask(service->refreshToken(stored))->refreshToken, std::optional(QStringLiteral("ghr_2")));
        // An error reply and a connection that never answers both give std::nullopt, and the
        // failure is logged.
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"error":"bad_refresh_token"})"));
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        m_server.route("/login/oauth/access_token", FakeResponse::noReply());
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        QVERIFY(m_log.joined().contains(QStringLiteral("ERROR: Failed to refresh token: ")));
        // Even the failure lines must not contain secrets.
        verifyNoSecretLeaked(m_log.joined());
    }

    // GitLab sign-in takes a typed token, reads /user and then probes /projects for API access.
    void gitlab_data()
    {
        QTest::addColumn<FakeResponse>("profile");
        QTest::addColumn<FakeResponse>("projects");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("logged");
        const FakeResponse profile = FakeResponse::json(gitlabProfile);
        const FakeResponse projects = FakeResponse::json("[]");
        QTest::newRow("token with both scopes") << profile << projects << true << QString();
        QTest::newRow("token refused")
            << FakeResponse::json(R"({"message":"401 Unauthorized"})", 401) << projects << false
            << QStringLiteral("ERROR: Failed to authenticate GitLab account: Exception: HTTP 401 for GET /user");
        // An empty profile reply yields no account and logs nothing.
        QTest::newRow("empty profile") << FakeResponse::text("") << projects << false << QString();
        QTest::newRow("profile without user name")
            << FakeResponse::json(R"({"id":7})") << projects << false
            << QStringLiteral(
                   "ERROR: Failed to authenticate GitLab account: Exception: The profile of GitLab holds no user name");
    }

    void gitlab()
    {
        QFETCH(FakeResponse, profile);
        QFETCH(FakeResponse, projects);
        QFETCH(bool, signedIn);
        QFETCH(QString, logged);
        m_server.route("/gitlab/api/v4/user", profile);
        m_server.route("/gitlab/api/v4/projects", projects);
        GitlabAuthService service(gitlabUrl(), m_log.logger());
        Account typed = Account::createGitlabAccount(QStringLiteral("glpat-typed-token"));
        const std::optional<Account> account = waitForTask(service.authenticateAccount(typed));
        QCOMPARE(account.has_value(), signedIn);
        QCOMPARE(m_log.joined(), logged);
        // The typed token goes out in the PRIVATE-TOKEN header, starting with the profile request.
        QCOMPARE(m_server.requests().first().header("PRIVATE-TOKEN"), QByteArray("glpat-typed-token"));
        if (!signedIn)
            return;
        // The second request is the scope probe, which asks for one member project only.
        QCOMPARE(m_server.requests().at(1).target, QByteArray("/gitlab/api/v4/projects?membership=true&per_page=1"));
        QCOMPARE(m_server.requests().at(1).header("PRIVATE-TOKEN"), QByteArray("glpat-typed-token"));
        QCOMPARE(account->platform, Platform::gitlab);
        // A typed GitLab token is still recorded as oauth2 authentication, with no refresh token.
        QCOMPARE(account->authentication, Authentication::oauth2);
        QCOMPARE(account->username, QStringLiteral("tanuki"));
        QCOMPARE(account->email, QStringLiteral("tanuki@example.com"));
        QCOMPARE(account->token, QStringLiteral("glpat-typed-token"));
        QCOMPARE(account->avatarUrl, std::optional(QStringLiteral("https://gitlab.example/a.png")));
        QCOMPARE(account->refreshToken, std::nullopt);
        QVERIFY(waitForTask(service.verifyAccount(*account)));
        // GitLab tokens are never renewed, so refreshToken answers std::nullopt.
        QCOMPARE(waitForTask(service.refreshToken(*account)), std::nullopt);
    }

    void gitlabTokenWithoutApiScopeRaisesTheScopeMessage()
    {
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(gitlabProfile));
        // The profile succeeds but the project probe returns 403, which is read as a token lacking
        // read_api.
        m_server.route("/gitlab/api/v4/projects", FakeResponse::json(R"({"error":"insufficient_scope"})", 403));
        GitlabAuthService service(gitlabUrl(), m_log.logger());
        QString message;
        try {
            waitForTask(service.authenticateAccount(Account::createGitlabAccount(QStringLiteral("glpat-user-only"))));
        } catch (const MissingScopeException &error) {
            // MissingScopeException is caught by its own type, and what() is converted from UTF-8.
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message,
                 QStringLiteral("Token is missing the read_api scope. Please create a new token with read_user and "
                                "read_api scopes."));
        QCOMPARE(m_log.joined(),
                 QStringLiteral("ERROR: Token is missing read_api scope: Exception: HTTP 403 for GET /projects"));

        // The check of a stored account asks for the profile only.
        m_server.reset();
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(R"({"message":"401 Unauthorized"})", 401));
        // Verifying a stored account asks only for the profile, so a 401 there fails without a
        // project probe.
        QVERIFY(!waitForTask(service.verifyAccount(Account::createGitlabAccount(QStringLiteral("glpat-old")))));
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(m_log.joined().endsWith(
            QStringLiteral("ERROR: Failed to verify GitLab account: Exception: HTTP 401 for GET /user")));
    }

    // Scopes come from the x-oauth-scopes header of the profile reply. Case and surrounding blanks
    // are ignored and extra scopes are allowed. Missing ones are listed in the order repository,
    // user, pull request; an absent or empty header is accepted.
    void bitbucketScopes_data()
    {
        QTest::addColumn<bool>("withHeader");
        QTest::addColumn<QByteArray>("scopes");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("logged");
        QTest::newRow("every scope")
            << true << QByteArray("read:repository:bitbucket, read:user:bitbucket, read:pullrequest:bitbucket") << true
            << QString();
        QTest::newRow("mixed case and blanks")
            << true
            << QByteArray("  READ:Repository:bitbucket ,read:USER:bitbucket,  Read:PullRequest:Bitbucket ,write:x")
            << true << QString();
        QTest::newRow("no pull-request scope")
            << true << QByteArray("Read:Repository:Bitbucket, read:user:bitbucket") << false
            << QStringLiteral("ERROR: API token missing required scopes: read:pullrequest:bitbucket");
        // With only the user scope present, the repository and pull-request scopes are reported
        // missing, in that order.
        QTest::newRow("two missing, in the required order")
            << true << QByteArray("read:user:bitbucket") << false
            << QStringLiteral(
                   "ERROR: API token missing required scopes: read:repository:bitbucket, read:pullrequest:bitbucket");
        QTest::newRow("no scopes header") << false << QByteArray() << true << QString();
        QTest::newRow("empty scopes header") << true << QByteArray("") << true << QString();
    }

    void bitbucketScopes()
    {
        QFETCH(bool, withHeader);
        QFETCH(QByteArray, scopes);
        QFETCH(bool, signedIn);
        QFETCH(QString, logged);
        FakeResponse profile = FakeResponse::json(bitbucketProfile);
        if (withHeader)
            profile.headers.append({"x-oauth-scopes", scopes});
        m_server.route("/bitbucket/2.0/user", profile);
        BitbucketAuthService service(bitbucketUrl(), m_log.logger());
        const Account typed =
            Account::createBitbucketAccount(QStringLiteral("ATATT-token"), QStringLiteral("dev@example.com"));
        const std::optional<Account> account = waitForTask(service.authenticateAccount(typed));
        QCOMPARE(account.has_value(), signedIn);
        QCOMPARE(m_log.joined(), logged);
        // Bitbucket uses Basic authentication over "e-mail:token", Base64-encoded.
        QCOMPARE(m_server.lastRequest().header("Authorization"),
                 "Basic " + QByteArray("dev@example.com:ATATT-token").toBase64());
        if (!signedIn)
            return;
        QCOMPARE(account->platform, Platform::bitbucket);
        // Unlike GitLab, a Bitbucket account is recorded with basic authentication and keeps the
        // typed e-mail.
        QCOMPARE(account->authentication, Authentication::basic);
        QCOMPARE(account->username, QStringLiteral("bucketeer"));
        QCOMPARE(account->email, QStringLiteral("dev@example.com"));
        QCOMPARE(account->token, QStringLiteral("ATATT-token"));
        QCOMPARE(account->avatarUrl, std::optional(QStringLiteral("https://bitbucket.example/a.png")));
    }

    void bitbucketRefusalsAndChecks()
    {
        BitbucketAuthService service(bitbucketUrl(), m_log.logger());
        const Account typed =
            Account::createBitbucketAccount(QStringLiteral("ATATT-token"), QStringLiteral("dev@example.com"));
        // Only a nickname: it is the user name.
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"nickname":"Buck"})"));
        // With only a nickname in the profile, the nickname becomes the user name and verification
        // passes.
        QCOMPARE(waitForTask(service.authenticateAccount(typed))->username, QStringLiteral("Buck"));
        QVERIFY(waitForTask(service.verifyAccount(typed)));

        // A 401 makes sign-in give std::nullopt and verification false, each logging its own line.
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"type":"error"})", 401));
        QCOMPARE(waitForTask(service.authenticateAccount(typed)), std::nullopt);
        QCOMPARE(m_log.joined(),
                 QStringLiteral("ERROR: Failed to authenticate account: Exception: HTTP 401 for GET /user"));
        QVERIFY(!waitForTask(service.verifyAccount(typed)));
        QVERIFY(m_log.joined().endsWith(
            QStringLiteral("ERROR: Failed to verify account: Exception: HTTP 401 for GET /user")));
        // A profile without any name is a refusal, not an account named "".
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"links":{}})"));
        // A profile with neither name is refused instead of producing an account with an empty
        // name, and the token never appears in the log.
        QCOMPARE(waitForTask(service.authenticateAccount(typed)), std::nullopt);
        QVERIFY(!m_log.joined().contains(QStringLiteral("ATATT-token")));
    }

    // GitAuthService takes settings for all three hosts and sends each call to the service
    // matching the account's platform.
    void gitAuthServiceDispatchesByPlatform()
    {
        GitAuthService::Settings settings;
        settings.github = githubSettings();
        settings.gitlabApiUrl = gitlabUrl();
        settings.bitbucketApiUrl = bitbucketUrl();
        // No logger is passed here, so only results are checked, not log lines.
        GitAuthService service(settings, m_web);
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(gitlabProfile));
        m_server.route("/gitlab/api/v4/projects", FakeResponse::json("[]"));
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(bitbucketProfile));
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        m_server.route("/login/oauth/access_token", FakeResponse::json(tokenReply()));

        QCOMPARE(waitForTask(service.authenticateAccount(Account::createGitlabAccount(QStringLiteral("t"))))->username,
                 QStringLiteral("tanuki"));
        QCOMPARE(waitForTask(service.authenticateAccount(
                                 Account::createBitbucketAccount(QStringLiteral("t"), QStringLiteral("e@x"))))
                     ->username,
                 QStringLiteral("bucketeer"));
        QCOMPARE(waitForTask(service.authenticateAccount(Account::createGithubAccount(QStringLiteral("o"))))->username,
                 QStringLiteral("octocat"));
        // Only the GitHub sign-in opens the web window.
        QCOMPARE(m_web.pages.size(), 1);

        // Only GitHub renews; the others answer none without a request.
        m_server.reset();
        // Both accounts carry a refresh token, yet neither host renews, so no request may reach
        // the server.
        Account gitlab = Account::createGitlabAccount(QStringLiteral("t"));
        gitlab.refreshToken = QStringLiteral("r");
        Account bitbucket = Account::createBitbucketAccount(QStringLiteral("t"), QStringLiteral("e@x"));
        bitbucket.refreshToken = QStringLiteral("r");
        QCOMPARE(waitForTask(service.refreshToken(gitlab)), std::nullopt);
        QCOMPARE(waitForTask(service.refreshToken(bitbucket)), std::nullopt);
        QCOMPARE(m_server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(GitAuthServiceTest)
#include "git_auth_service_test.moc"
