#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/github_api_service.h"
#include "core/services/http_error.h"
#include "platform_calls.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray fixture(const char *name)
{
    return hostFixture(u"github/"_s + QLatin1String(name) + u".json"_s);
}

Account githubAccount()
{
    Account account = Account::createGithubAccount(u"octocat"_s);
    account.token = u"gho_secret"_s;
    return account;
}

} // namespace

class GithubApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_server.reset(); }

    void requests_data();
    void requests();
    void defaultHeaders();
    void commitWithoutFiles_data();
    void commitWithoutFiles();
    void fileContent_data();
    void fileContent();
    void escapesPathParts();
    void refusals_data();
    void refusals();
    void unexpectedShapes_data();
    void unexpectedShapes();

private:
    FakeHttpServer m_server;
};

void GithubApiServiceTest::requests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<bool>("withRef");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<qsizetype>("count");

    struct Case {
        const char *operation;
        bool withRef;
        QByteArray reply;
        QByteArray target;
        qsizetype count;
    };
    const QList<Case> cases{
        {"getUserRepositories", false, jsonList(fixture("repo"), 2), "/user/repos?page=2&per_page=30&sort=updated", 2},
        {"getRepositoryCommits", false, jsonList(fixture("commit")), "/repos/octo/hello/commits?page=2&per_page=30", 1},
        {"getRepositoryCommits", true, jsonList(fixture("commit")), "/repos/octo/hello/commits?page=2&per_page=30&sha=dev", 1},
        {"getRepositoryPullRequests", false, jsonList(fixture("pull"), 3), "/repos/octo/hello/pulls?page=2&per_page=30&state=all", 3},
        {"getCommit", false, fixture("commit"), "/repos/octo/hello/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e", 1},
        {"getCommitFiles", false, fixture("commit_with_files"), "/repos/octo/hello/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e", 2},
        {"getCommitComments", false, jsonList(fixture("comment")),
         "/repos/octo/hello/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e/comments", 1},
        {"getBranches", false, fixture("branches"), "/repos/octo/hello/branches?per_page=100", 3},
        {"getFileContent", false, fixture("content"), "/repos/octo/hello/contents/src/main.c?ref=main", 1},
        {"getPullRequestFiles", false, jsonList(fixture("file")), "/repos/octo/hello/pulls/7/files?page=2&per_page=30", 1},
        {"getPullRequestCommits", false, jsonList(fixture("commit"), 2), "/repos/octo/hello/pulls/7/commits?page=2&per_page=30", 2},
        {"getPullRequestComments", false, jsonList(fixture("comment")), "/repos/octo/hello/issues/7/comments?page=2&per_page=30", 1},
    };
    for (const Case &c : cases) {
        for (bool withAccount : {false, true}) {
            if (!withAccount && QByteArray(c.operation) == "getUserRepositories")
                continue; // always with an account
            QTest::addRow("%s%s %s", c.operation, c.withRef ? " with ref" : "", withAccount ? "account" : "anonymous")
                << QString::fromLatin1(c.operation) << withAccount << c.withRef << c.reply << c.target << c.count;
        }
    }
}

void GithubApiServiceTest::requests()
{
    QFETCH(QString, operation);
    QFETCH(bool, withAccount);
    QFETCH(bool, withRef);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, target);
    QFETCH(qsizetype, count);

    m_server.setDefaultResponse(FakeResponse::json(reply));
    GithubApiService service(m_server.url());
    PlatformCall call;
    if (withAccount)
        call.account = githubAccount();
    if (withRef)
        call.commitsRef = u"dev"_s;

    QCOMPARE(callPlatformOperation(service, operation, call), count);
    QCOMPARE(m_server.requests().size(), 1);
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.target, target);
    QCOMPARE(request.hasHeader("Authorization"), withAccount);
    if (withAccount)
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer gho_secret"));
}

void GithubApiServiceTest::defaultHeaders()
{
    m_server.setDefaultResponse(FakeResponse::json("[]"));
    GithubApiService service(m_server.url() + u"/api/v3"_s);
    QVERIFY(runTask(service.getBranches(std::nullopt, u"o"_s, u"r"_s)).isEmpty());
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.target, QByteArray("/api/v3/repos/o/r/branches?per_page=100"));
    QCOMPARE(request.header("Accept"), QByteArray("application/vnd.github.v3+json"));
    QCOMPARE(request.header("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
}

void GithubApiServiceTest::commitWithoutFiles_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no files key") << fixture("commit");
    QTest::newRow("files null") << QByteArray(R"({"sha":"a","files":null})");
    QTest::newRow("files empty") << QByteArray(R"({"sha":"a","files":[]})");
}

void GithubApiServiceTest::commitWithoutFiles()
{
    QFETCH(QByteArray, reply);
    m_server.setDefaultResponse(FakeResponse::json(reply));
    GithubApiService service(m_server.url());
    QVERIFY(runTask(service.getCommitFiles(std::nullopt, u"o"_s, u"r"_s, u"a"_s)).isEmpty());
}

void GithubApiServiceTest::fileContent_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected"); // the text, or "none", or "ApiAuthException"
    QTest::addColumn<bool>("logged");

    QTest::newRow("multi-line Base64") << false << 200 << fixture("content") << u"line one\nline two\n"_s << false;
    QTest::newRow("utf-8 text") << true << 200 << QByteArray(R"({"content":"w6lkaXTDqQ=="})") << u"\u00e9dit\u00e9"_s
                                << false;
    QTest::newRow("empty file") << false << 200 << QByteArray(R"({"content":""})") << QString() << false;
    QTest::newRow("no content") << false << 200 << QByteArray(R"({"type":"symlink","content":null})") << u"none"_s
                                << false;
    QTest::newRow("folder") << false << 200 << QByteArray(R"([{"type":"file","name":"a.c"}])") << u"none"_s << true;
    QTest::newRow("bad UTF-8") << false << 200 << QByteArray(R"({"content":"/w=="})") << u"none"_s << true;
    QTest::newRow("bad Base64") << false << 200 << QByteArray(R"({"content":"**"})") << u"none"_s << true;
    QTest::newRow("anonymous 404 raised") << false << 404 << QByteArray(R"({"message":"Not Found"})")
                                          << u"ApiAuthException"_s << false;
    QTest::newRow("account 401 gives none") << true << 401 << QByteArray(R"({"message":"Bad credentials"})")
                                            << u"none"_s << true;
    QTest::newRow("anonymous 500 gives none") << false << 500 << QByteArray("{}") << u"none"_s << true;
}

void GithubApiServiceTest::fileContent()
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    QFETCH(bool, logged);

    m_server.setDefaultResponse(FakeResponse::json(reply, status));
    GithubApiService service(m_server.url());
    const std::optional<Account> account = withAccount ? std::optional(githubAccount()) : std::nullopt;
    if (logged)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"^Failed to fetch file content: "_s));
    auto fetch = [&] { return runTask(service.getFileContent(account, u"o"_s, u"r"_s, u"a.txt"_s, u"main"_s)); };
    if (expected == "ApiAuthException"_L1) {
        QVERIFY_THROWS_EXCEPTION(ApiAuthException, fetch());
        return;
    }
    const std::optional<QString> content = fetch();
    if (expected == "none"_L1)
        QVERIFY(!content);
    else
        QCOMPARE(content, std::optional<QString>(expected));
}

void GithubApiServiceTest::escapesPathParts()
{
    // Only the encoded path reaches this file; a raw "?" or "#" would ask for another one.
    m_server.route("/repos/my%20org/r%231/contents/docs/a%20b%3Fc%23d%25.txt",
                   FakeResponse::json(R"({"content":"cmlnaHQ="})"));
    GithubApiService service(m_server.url());
    const auto content =
        runTask(service.getFileContent(std::nullopt, u"my org"_s, u"r#1"_s, u"docs/a b?c#d%.txt"_s, u"feature/x y"_s));
    QCOMPARE(content, std::optional<QString>(u"right"_s));
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/repos/my%20org/r%231/contents/docs/a%20b%3Fc%23d%25.txt?ref=feature%2Fx%20y"));

    m_server.setDefaultResponse(FakeResponse::json(fixture("commit")));
    runTask(service.getCommit(std::nullopt, u"o"_s, u"r"_s, u"a?b"_s));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/repos/o/r/commits/a%3Fb"));
}

void GithubApiServiceTest::refusals_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("apiAuth");
    QTest::newRow("anonymous 404") << false << 404 << true;
    QTest::newRow("anonymous 401") << false << 401 << true;
    QTest::newRow("anonymous 500") << false << 500 << false;
    QTest::newRow("account 404") << true << 404 << false;
    QTest::newRow("account 403") << true << 403 << false;
}

void GithubApiServiceTest::refusals()
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(bool, apiAuth);
    m_server.setDefaultResponse(FakeResponse::json(R"({"message":"x"})", status));
    GithubApiService service(m_server.url());
    PlatformCall call;
    if (withAccount)
        call.account = githubAccount();
    for (const QString &operation : platformOperations()) {
        if (operation == "getFileContent"_L1 || (operation == "getUserRepositories"_L1 && !withAccount))
            continue;
        if (apiAuth)
            QVERIFY_THROWS_EXCEPTION(ApiAuthException, callPlatformOperation(service, operation, call));
        else
            QVERIFY_THROWS_EXCEPTION(HttpError, callPlatformOperation(service, operation, call));
    }
}

void GithubApiServiceTest::unexpectedShapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("object for a list") << u"getRepositoryCommits"_s << QByteArray(R"({"message":"x"})");
    QTest::newRow("null for a list") << u"getPullRequestFiles"_s << QByteArray("null");
    QTest::newRow("list for an object") << u"getCommit"_s << jsonList(fixture("commit"));
    QTest::newRow("branch without name") << u"getBranches"_s << QByteArray(R"([{"name":"a"},{"ref":"b"}])");
    QTest::newRow("branch that is text") << u"getBranches"_s << QByteArray(R"(["main"])");
    QTest::newRow("files not a list") << u"getCommitFiles"_s << QByteArray(R"({"files":{}})");
    QTest::newRow("commit item without sha") << u"getPullRequestCommits"_s << QByteArray(R"([{"commit":{}}])");
}

void GithubApiServiceTest::unexpectedShapes()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    m_server.setDefaultResponse(FakeResponse::json(reply));
    GithubApiService service(m_server.url());
    QVERIFY_THROWS_EXCEPTION(ModelTypeError, callPlatformOperation(service, operation, PlatformCall()));
}

QTEST_GUILESS_MAIN(GithubApiServiceTest)
#include "github_api_service_test.moc"
