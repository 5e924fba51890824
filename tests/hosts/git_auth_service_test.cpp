// The Git host sign-ins against fake hosts on loopback: GitHub's OAuth flow (authorize page,
// callback, token exchange, profile), GitLab's token with its scope probe, Bitbucket's e-mail
// and API token with the granted scopes, the checks and renewals, and every failure text.
#include "core/services/git_auth_service.h"
#include "core/errors/exception.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/log_capture.h"
#include "support/task_wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using testsupport::waitForTask;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString clientSecret = u"s3cr3t-client-value"_s;
const QByteArray accessToken = "gho_access_token_value";

QByteArray tokenReply(const QByteArray &refresh = "ghr_refresh_value")
{
    QJsonObject reply{{"access_token", QString::fromLatin1(accessToken)}, {"token_type", "bearer"}, {"scope", "repo"}};
    if (!refresh.isEmpty())
        reply.insert("refresh_token", QString::fromLatin1(refresh));
    return QJsonDocument(reply).toJson();
}

const QByteArray githubProfile = R"({"login":"octocat","id":1,"avatar_url":"https://avatars.example/u/1"})";
const QByteArray gitlabProfile =
    R"({"id":7,"username":"tanuki","email":"tanuki@example.com","avatar_url":"https://gitlab.example/a.png"})";
const QByteArray bitbucketProfile =
    R"({"username":"bucketeer","nickname":"Buck","links":{"avatar":{"href":"https://bitbucket.example/a.png"}}})";

QJsonObject jsonBody(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString queryValue(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

class GitAuthServiceTest : public QObject {
    Q_OBJECT

private:
    FakeHttpServer m_server;
    FakeWebAuthenticator m_web;
    LogCapture m_log;

    GithubAuthService::Settings githubSettings() const
    {
        GithubAuthService::Settings settings;
        settings.clientId = u"Iv1.client-id"_s;
        settings.clientSecret = clientSecret;
        settings.oauthUrl = m_server.url();
        settings.apiUrl = m_server.url() + u"/api"_s;
        return settings;
    }
    std::unique_ptr<GithubAuthService> github()
    {
        return std::make_unique<GithubAuthService>(githubSettings(), m_web, m_log.logger());
    }
    QString gitlabUrl() const { return m_server.url() + u"/gitlab/api/v4"_s; }
    QString bitbucketUrl() const { return m_server.url() + u"/bitbucket/2.0"_s; }

    // No line of the logs and no request line carries a secret.
    void verifyNoSecretLeaked(const QString &text)
    {
        QVERIFY2(!text.contains(clientSecret), qPrintable(text));
        QVERIFY2(!text.contains(QString::fromLatin1(accessToken)), qPrintable(text));
    }

private Q_SLOTS:
    void init()
    {
        m_server.reset();
        m_web.script = [](const QUrl &page) { return FakeWebAuthenticator::approve(page); };
        m_web.pages.clear();
        m_web.schemes.clear();
        m_log.lines->clear();
    }

    void githubSignsInThroughTheWebWindow()
    {
        m_server.route("/login/oauth/access_token", FakeResponse::json(tokenReply()));
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        auto service = github();
        const std::optional<Account> account =
            waitForTask(service->authenticateAccount(Account::createGithubAccount(u"octo cat"_s)));

        QCOMPARE(m_web.pages.size(), 1);
        QCOMPARE(m_web.schemes, QStringList{u"korvalen"_s});
        const QUrl page = m_web.pages.first();
        QCOMPARE(page.path(), u"/login/oauth/authorize"_s);
        QStringList keys;
        for (const auto &item : QUrlQuery(page).queryItems())
            keys << item.first;
        QCOMPARE(keys, (QStringList{u"client_id"_s, u"redirect_uri"_s, u"scope"_s, u"login"_s, u"state"_s,
                                    u"code_challenge"_s, u"code_challenge_method"_s}));
        QCOMPARE(queryValue(page, u"client_id"_s), u"Iv1.client-id"_s);
        QCOMPARE(queryValue(page, u"redirect_uri"_s), u"korvalen://callback"_s);
        QCOMPARE(queryValue(page, u"scope"_s), u"repo"_s);
        QCOMPARE(queryValue(page, u"login"_s), u"octo cat"_s);
        QCOMPARE(queryValue(page, u"code_challenge_method"_s), u"S256"_s);
        QVERIFY(queryValue(page, u"state"_s).size() >= 32);
        QVERIFY(!page.toString().contains(clientSecret));

        QCOMPARE(m_server.requests().size(), 2);
        const RecordedRequest exchange = m_server.requests().at(0);
        QCOMPARE(exchange.method, QByteArray("POST"));
        QCOMPARE(exchange.header("Accept"), QByteArray("application/json"));
        const QJsonObject body = jsonBody(exchange);
        QCOMPARE(body.value("client_id").toString(), u"Iv1.client-id"_s);
        QCOMPARE(body.value("client_secret").toString(), clientSecret);
        QCOMPARE(body.value("code").toString(), u"the-code"_s);
        QCOMPARE(body.value("redirect_uri").toString(), u"korvalen://callback"_s);
        // The verifier sent with the code is the one the page's challenge was made from.
        const QString verifier = body.value("code_verifier").toString();
        QVERIFY(verifier.size() >= 43);
        QCOMPARE(GithubAuthService::codeChallenge(verifier), queryValue(page, u"code_challenge"_s));
        QVERIFY(verifier != queryValue(page, u"state"_s));

        const RecordedRequest profile = m_server.requests().at(1);
        QCOMPARE(profile.target, QByteArray("/api/user"));
        QCOMPARE(profile.header("Authorization"), QByteArray("Bearer ") + accessToken);
        QCOMPARE(profile.header("Accept"), QByteArray("application/vnd.github.v3+json"));

        QVERIFY(account);
        QCOMPARE(account->platform, Platform::github);
        QCOMPARE(account->authentication, Authentication::oauth2);
        QCOMPARE(account->username, u"octocat"_s);
        QCOMPARE(account->token, QString::fromLatin1(accessToken));
        QCOMPARE(account->refreshToken, std::optional(u"ghr_refresh_value"_s));
        QCOMPARE(account->avatarUrl, std::optional(u"https://avatars.example/u/1"_s));
        QCOMPARE(account->email, QString());

        // Each sign-in has a state and verifier of its own.
        waitForTask(service->authenticateAccount(Account::createGithubAccount(QString())));
        QCOMPARE(m_web.pages.size(), 2);
        QVERIFY(queryValue(m_web.pages.at(1), u"state"_s) != queryValue(page, u"state"_s));
        QVERIFY(queryValue(m_web.pages.at(1), u"code_challenge"_s) != queryValue(page, u"code_challenge"_s));
    }

    void githubCallbackFailures_data()
    {
        QTest::addColumn<QString>("callback"); // "%state%" stands for the page's state; "" closes the window
        QTest::addColumn<QString>("message");
        const QString noCode = u"Authorization failed: no code returned"_s;
        const QString foreign = u"Authorization failed: the answer does not belong to this sign-in"_s;
        QTest::newRow("no code") << u"korvalen://callback?state=%state%"_s << noCode;
        QTest::newRow("user denied") << u"korvalen://callback?error=access_denied&state=%state%"_s << noCode;
        QTest::newRow("another sign-in's state") << u"korvalen://callback?code=c&state=forged"_s << foreign;
        QTest::newRow("no state") << u"korvalen://callback?code=c"_s << foreign;
        QTest::newRow("window closed") << QString() << u"The sign-in window was closed"_s;
    }

    void githubCallbackFailures()
    {
        QFETCH(QString, callback);
        QFETCH(QString, message);
        m_web.script = [callback](const QUrl &page) -> std::optional<QUrl> {
            if (callback.isEmpty())
                return std::nullopt;
            QString text = callback;
            text.replace(u"%state%"_s, QUrlQuery(page).queryItemValue(u"state"_s));
            return QUrl(text);
        };
        auto service = github();
        QCOMPARE(testsupport::thrownMessage<Exception>(
                     service->authenticateAccount(Account::createGithubAccount(u"octocat"_s))),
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
        QTest::newRow("refused with a description")
            << FakeResponse::json(R"({"error":"bad_verification_code","error_description":"The code is wrong."})")
            << profile << u"Token exchange failed: The code is wrong."_s << QString();
        QTest::newRow("refused without a description")
            << FakeResponse::json(R"({"error":"bad_verification_code"})") << profile
            << u"Token exchange failed: bad_verification_code"_s << QString();
        QTest::newRow("no access token") << FakeResponse::json(R"({"token_type":"bearer"})") << profile
                                         << u"Token exchange failed: no access token returned"_s << QString();
        QTest::newRow("token endpoint down") << FakeResponse::json(R"({"message":"oops"})", 500) << profile
                                             << u"HTTP 500 for POST /login/oauth/access_token"_s << QString();
        QTest::newRow("profile refused") << FakeResponse::json(tokenReply())
                                         << FakeResponse::json(R"({"message":"Bad credentials"})", 401)
                                         << u"Failed to fetch user info"_s
                                         << u"ERROR: Failed to fetch user info: Exception: HTTP 401 for GET /user"_s;
        QTest::newRow("profile without login")
            << FakeResponse::json(tokenReply()) << FakeResponse::json(R"({"id":1})") << u"Failed to fetch user info"_s
            << QString();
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
                     service->authenticateAccount(Account::createGithubAccount(u"octocat"_s))),
                 message);
        if (!logged.isEmpty())
            QCOMPARE(m_log.joined(), logged);
        verifyNoSecretLeaked(message + m_log.joined());
    }

    void githubWithoutClientSettingsOpensNoWindow()
    {
        GithubAuthService::Settings settings = githubSettings();
        settings.clientSecret.clear();
        GithubAuthService service(settings, m_web, m_log.logger());
        const QString message = testsupport::thrownMessage<Exception>(
            service.authenticateAccount(Account::createGithubAccount(u"octocat"_s)));
        QVERIFY(message.contains(u"not set up"_s));
        QVERIFY(m_web.pages.isEmpty());
    }

    void githubVerifyAndRefresh()
    {
        auto service = github();
        Account stored = Account::createGithubAccount(u"octocat"_s);
        stored.token = QString::fromLatin1(accessToken);
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        QVERIFY(waitForTask(service->verifyAccount(stored)));
        m_server.route("/api/user", FakeResponse::json(R"({"message":"Bad credentials"})", 401));
        QVERIFY(!waitForTask(service->verifyAccount(stored)));
        QVERIFY(m_log.joined().contains(u"Failed to fetch user info: "_s));

        // Without a refresh token nothing is asked.
        m_server.reset();
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        stored.refreshToken = QString();
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        QCOMPARE(m_server.requests().size(), 0);

        // A reply without a new refresh token keeps the old one.
        stored.refreshToken = u"ghr_old"_s;
        stored.avatarUrl = u"https://avatars.example/u/1"_s;
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_new"})"));
        const std::optional<Account> renewed = waitForTask(service->refreshToken(stored));
        QVERIFY(renewed);
        QCOMPARE(renewed->token, u"gho_new"_s);
        QCOMPARE(renewed->refreshToken, std::optional(u"ghr_old"_s));
        QCOMPARE(renewed->username, stored.username);
        QCOMPARE(renewed->avatarUrl, stored.avatarUrl);
        const QJsonObject body = jsonBody(m_server.lastRequest());
        QCOMPARE(body.value("grant_type").toString(), u"refresh_token"_s);
        QCOMPARE(body.value("refresh_token").toString(), u"ghr_old"_s);
        QCOMPARE(body.value("client_secret").toString(), clientSecret);
        QCOMPARE(m_server.lastRequest().header("Accept"), QByteArray("application/json"));

        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_2","refresh_token":"ghr_2"})"));
        QCOMPARE(waitForTask(service->refreshToken(stored))->refreshToken, std::optional(u"ghr_2"_s));
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"error":"bad_refresh_token"})"));
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        m_server.route("/login/oauth/access_token", FakeResponse::noReply());
        QCOMPARE(waitForTask(service->refreshToken(stored)), std::nullopt);
        QVERIFY(m_log.joined().contains(u"ERROR: Failed to refresh token: "_s));
        verifyNoSecretLeaked(m_log.joined());
    }

    void gitlab_data()
    {
        QTest::addColumn<FakeResponse>("profile");
        QTest::addColumn<FakeResponse>("projects");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("logged");
        const FakeResponse profile = FakeResponse::json(gitlabProfile);
        const FakeResponse projects = FakeResponse::json("[]");
        QTest::newRow("token with both scopes") << profile << projects << true << QString();
        QTest::newRow("token refused") << FakeResponse::json(R"({"message":"401 Unauthorized"})", 401) << projects
                                       << false
                                       << u"ERROR: Failed to authenticate GitLab account: Exception: HTTP 401 for GET /user"_s;
        QTest::newRow("empty profile") << FakeResponse::text("") << projects << false << QString();
        QTest::newRow("profile without user name") << FakeResponse::json(R"({"id":7})") << projects << false
                                                   << u"ERROR: Failed to authenticate GitLab account: Exception: The profile of GitLab holds no user name"_s;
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
        Account typed = Account::createGitlabAccount(u"glpat-typed-token"_s);
        const std::optional<Account> account = waitForTask(service.authenticateAccount(typed));
        QCOMPARE(account.has_value(), signedIn);
        QCOMPARE(m_log.joined(), logged);
        QCOMPARE(m_server.requests().first().header("PRIVATE-TOKEN"), QByteArray("glpat-typed-token"));
        if (!signedIn)
            return;
        QCOMPARE(m_server.requests().at(1).target, QByteArray("/gitlab/api/v4/projects?membership=true&per_page=1"));
        QCOMPARE(m_server.requests().at(1).header("PRIVATE-TOKEN"), QByteArray("glpat-typed-token"));
        QCOMPARE(account->platform, Platform::gitlab);
        QCOMPARE(account->authentication, Authentication::oauth2);
        QCOMPARE(account->username, u"tanuki"_s);
        QCOMPARE(account->email, u"tanuki@example.com"_s);
        QCOMPARE(account->token, u"glpat-typed-token"_s);
        QCOMPARE(account->avatarUrl, std::optional(u"https://gitlab.example/a.png"_s));
        QCOMPARE(account->refreshToken, std::nullopt);
        QVERIFY(waitForTask(service.verifyAccount(*account)));
        QCOMPARE(waitForTask(service.refreshToken(*account)), std::nullopt);
    }

    void gitlabTokenWithoutApiScopeRaisesTheScopeMessage()
    {
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(gitlabProfile));
        m_server.route("/gitlab/api/v4/projects", FakeResponse::json(R"({"error":"insufficient_scope"})", 403));
        GitlabAuthService service(gitlabUrl(), m_log.logger());
        QString message;
        try {
            waitForTask(service.authenticateAccount(Account::createGitlabAccount(u"glpat-user-only"_s)));
        } catch (const MissingScopeException &error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, u"Token is missing the read_api scope. Please create a new token with read_user and "
                          u"read_api scopes."_s);
        QCOMPARE(m_log.joined(), u"ERROR: Token is missing read_api scope: Exception: HTTP 403 for GET /projects"_s);

        // The check of a stored account asks for the profile only.
        m_server.reset();
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(R"({"message":"401 Unauthorized"})", 401));
        QVERIFY(!waitForTask(service.verifyAccount(Account::createGitlabAccount(u"glpat-old"_s))));
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(m_log.joined().endsWith(u"ERROR: Failed to verify GitLab account: Exception: HTTP 401 for GET /user"_s));
    }

    void bitbucketScopes_data()
    {
        QTest::addColumn<bool>("withHeader");
        QTest::addColumn<QByteArray>("scopes");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("logged");
        QTest::newRow("every scope") << true
                                     << QByteArray("read:repository:bitbucket, read:user:bitbucket, read:pullrequest:bitbucket")
                                     << true << QString();
        QTest::newRow("mixed case and blanks")
            << true << QByteArray("  READ:Repository:bitbucket ,read:USER:bitbucket,  Read:PullRequest:Bitbucket ,write:x")
            << true << QString();
        QTest::newRow("no pull-request scope")
            << true << QByteArray("Read:Repository:Bitbucket, read:user:bitbucket") << false
            << u"ERROR: API token missing required scopes: read:pullrequest:bitbucket"_s;
        QTest::newRow("two missing, in the required order")
            << true << QByteArray("read:user:bitbucket") << false
            << u"ERROR: API token missing required scopes: read:repository:bitbucket, read:pullrequest:bitbucket"_s;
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
        const Account typed = Account::createBitbucketAccount(u"ATATT-token"_s, u"dev@example.com"_s);
        const std::optional<Account> account = waitForTask(service.authenticateAccount(typed));
        QCOMPARE(account.has_value(), signedIn);
        QCOMPARE(m_log.joined(), logged);
        QCOMPARE(m_server.lastRequest().header("Authorization"),
                 "Basic " + QByteArray("dev@example.com:ATATT-token").toBase64());
        if (!signedIn)
            return;
        QCOMPARE(account->platform, Platform::bitbucket);
        QCOMPARE(account->authentication, Authentication::basic);
        QCOMPARE(account->username, u"bucketeer"_s);
        QCOMPARE(account->email, u"dev@example.com"_s);
        QCOMPARE(account->token, u"ATATT-token"_s);
        QCOMPARE(account->avatarUrl, std::optional(u"https://bitbucket.example/a.png"_s));
    }

    void bitbucketRefusalsAndChecks()
    {
        BitbucketAuthService service(bitbucketUrl(), m_log.logger());
        const Account typed = Account::createBitbucketAccount(u"ATATT-token"_s, u"dev@example.com"_s);
        // Only a nickname: it is the user name.
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"nickname":"Buck"})"));
        QCOMPARE(waitForTask(service.authenticateAccount(typed))->username, u"Buck"_s);
        QVERIFY(waitForTask(service.verifyAccount(typed)));

        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"type":"error"})", 401));
        QCOMPARE(waitForTask(service.authenticateAccount(typed)), std::nullopt);
        QCOMPARE(m_log.joined(), u"ERROR: Failed to authenticate account: Exception: HTTP 401 for GET /user"_s);
        QVERIFY(!waitForTask(service.verifyAccount(typed)));
        QVERIFY(m_log.joined().endsWith(u"ERROR: Failed to verify account: Exception: HTTP 401 for GET /user"_s));
        // A profile without any name is a refusal, not an account named "".
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(R"({"links":{}})"));
        QCOMPARE(waitForTask(service.authenticateAccount(typed)), std::nullopt);
        QVERIFY(!m_log.joined().contains(u"ATATT-token"_s));
    }

    void gitAuthServiceDispatchesByPlatform()
    {
        GitAuthService::Settings settings;
        settings.github = githubSettings();
        settings.gitlabApiUrl = gitlabUrl();
        settings.bitbucketApiUrl = bitbucketUrl();
        GitAuthService service(settings, m_web);
        m_server.route("/gitlab/api/v4/user", FakeResponse::json(gitlabProfile));
        m_server.route("/gitlab/api/v4/projects", FakeResponse::json("[]"));
        m_server.route("/bitbucket/2.0/user", FakeResponse::json(bitbucketProfile));
        m_server.route("/api/user", FakeResponse::json(githubProfile));
        m_server.route("/login/oauth/access_token", FakeResponse::json(tokenReply()));

        QCOMPARE(waitForTask(service.authenticateAccount(Account::createGitlabAccount(u"t"_s)))->username, u"tanuki"_s);
        QCOMPARE(waitForTask(service.authenticateAccount(Account::createBitbucketAccount(u"t"_s, u"e@x"_s)))->username,
                 u"bucketeer"_s);
        QCOMPARE(waitForTask(service.authenticateAccount(Account::createGithubAccount(u"o"_s)))->username, u"octocat"_s);
        QCOMPARE(m_web.pages.size(), 1);

        // Only GitHub renews; the others answer none without a request.
        m_server.reset();
        Account gitlab = Account::createGitlabAccount(u"t"_s);
        gitlab.refreshToken = u"r"_s;
        Account bitbucket = Account::createBitbucketAccount(u"t"_s, u"e@x"_s);
        bitbucket.refreshToken = u"r"_s;
        QCOMPARE(waitForTask(service.refreshToken(gitlab)), std::nullopt);
        QCOMPARE(waitForTask(service.refreshToken(bitbucket)), std::nullopt);
        QCOMPARE(m_server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(GitAuthServiceTest)
#include "git_auth_service_test.moc"
