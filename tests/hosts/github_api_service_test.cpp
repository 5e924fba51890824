/*
 * Drives GithubApiService against a FakeHttpServer, checking both the exact request each operation
 * sends and how each reply is read back into models. Every test builds a new service on
 * m_server.url(), and init() resets the server before every function and data row, so
 * lastRequest() and requests() only ever hold the current case's traffic. Most cases are QTest
 * data tables paired with a runner slot. The operation, paging and refusal tables come from the
 * row helpers of platform_calls.h, which the GitLab tests fill with their own rows. The remaining
 * slots cover decoding file content, percent-encoding path parts, the raw second request for large
 * files, refusing dot segments before any request, rate-limit messages, and replies of the wrong
 * JSON shape.
 */
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/github_api_service.h"
#include "core/services/http_error.h"
#include "platform_calls.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <QRegularExpression>
#include <QTest>

using testsupport::waitForTask;

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads a GitHub reply from the host fixtures by short name; for example, "commit" reads
// github/commit.json.
QByteArray fixture(const char *name)
{
    return hostFixture(QStringLiteral("github/") + QLatin1String(name) + QStringLiteral(".json"));
}

// Builds a signed-in account with a known token. requests() and largeFileThroughRawForm() expect
// that token back in a "Bearer" Authorization header.
Account githubAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("octocat"));
    account.token = QStringLiteral("gho_secret");
    return account;
}

} // namespace

class GithubApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row. Without it, the request counts and the
    // empty-request checks below would also see earlier cases.
    void init() { m_server.reset(); }

    void requests_data();
    void requests();
    void defaultHeaders();
    void commitWithoutFiles_data();
    void commitWithoutFiles();
    void fileContent_data();
    void fileContent();
    void escapesPathParts();
    void pullRequestReviewCommentsOnTheirLines();
    void readsEveryPage_data();
    void readsEveryPage();
    void largeFileThroughRawForm();
    void refusesPathsOutOfTheRepository_data();
    void refusesPathsOutOfTheRepository();
    void rateLimits_data();
    void rateLimits();
    void refusals_data();
    void refusals();
    void unexpectedShapes_data();
    void unexpectedShapes();

private:
    // The single fake host every service in this test talks to; each test points a new
    // GithubApiService at its url().
    FakeHttpServer m_server;
};

// Each row names an operation, a flag, the reply to serve, the request targets expected, and the
// count of items expected back. On the getRepositoryCommits rows, the flag adds a branch filter,
// sent as sha=feature%2Fx. The count follows the reply: jsonList(fixture("repo"), 2) gives 2
// repositories. getPullRequestComments expects two targets, the issue comments and then the review
// comments. The default reply serves both, so the one-item list arrives twice and the count is 2.
void GithubApiServiceTest::requests_data()
{
    const QByteArray repo = "/repos/octo/hello";
    const QByteArray commit = repo + "/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e";
    addOperationRows({
        {"getUserRepositories",
         false,
         jsonList(fixture("repo"), 2),
         {"/user/repos?page=2&per_page=30&sort=updated"},
         2},
        {"getRepositoryCommits", false, jsonList(fixture("commit")), {repo + "/commits?page=2&per_page=30"}, 1},
        {"getRepositoryCommits",
         true,
         jsonList(fixture("commit")),
         {repo + "/commits?page=2&per_page=30&sha=feature%2Fx"},
         1},
        {"getRepositoryPullRequests",
         false,
         jsonList(fixture("pull"), 3),
         {repo + "/pulls?page=2&per_page=30&state=all"},
         3},
        {"getCommit", false, fixture("commit"), {commit}, 1},
        {"getCommitFiles", false, fixture("commit_with_files"), {commit}, 2},
        {"getCommitComments", false, jsonList(fixture("comment")), {commit + "/comments?per_page=100"}, 1},
        {"getBranches", false, fixture("branches"), {repo + "/branches?per_page=100"}, 3},
        {"getFileContent", false, fixture("content"), {repo + "/contents/src/main.c?ref=main"}, 1},
        {"getPullRequestFiles", false, jsonList(fixture("file")), {repo + "/pulls/7/files?page=2&per_page=30"}, 1},
        {"getPullRequestCommits",
         false,
         jsonList(fixture("commit"), 2),
         {repo + "/pulls/7/commits?page=2&per_page=30"},
         2},
        {"getPullRequestComments",
         false,
         jsonList(fixture("comment")),
         {repo + "/issues/7/comments?page=2&per_page=30", repo + "/pulls/7/comments?page=2&per_page=30"},
         2},
    });
}

// The shared helper runs the current row with an empty PlatformCall and the signed-in account, and
// it also checks that the token arrives in the Authorization header.
void GithubApiServiceTest::requests()
{
    GithubApiService service(m_server.url());
    verifyOperationRow(service, m_server, PlatformCall(), githubAccount(), "Authorization", "Bearer gho_secret");
}

// Uses a base URL with a path prefix to show that the "/api/v3" prefix is kept in front of every
// target. The reply "[]" gives an empty branch list, and the last request then carries the GitHub
// Accept and API-version headers.
void GithubApiServiceTest::defaultHeaders()
{
    m_server.setDefaultResponse(FakeResponse::json("[]"));
    GithubApiService service(m_server.url() + QStringLiteral("/api/v3"));
    QVERIFY(waitForTask(service.getBranches(std::nullopt, QStringLiteral("o"), QStringLiteral("r"))).isEmpty());
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.target, QByteArray("/api/v3/repos/o/r/branches?per_page=100"));
    QCOMPARE(request.header("Accept"), QByteArray("application/vnd.github.v3+json"));
    QCOMPARE(request.header("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
}

// A commit reply with no "files" key, with "files" set to null, or with an empty list must each
// give an empty file list rather than a ModelTypeError.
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
    QVERIFY(
        waitForTask(service.getCommitFiles(std::nullopt, QStringLiteral("o"), QStringLiteral("r"), QStringLiteral("a")))
            .isEmpty());
}

// When withAccount is set, the request is made with the signed-in account; otherwise it is
// anonymous. logged marks the rows where checkFileContent expects the failure to be logged instead
// of raised.
void GithubApiServiceTest::fileContent_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected"); // the text, or "none", "ApiAuthException" or "HttpError"
    QTest::addColumn<bool>("logged");

    // The fixture's Base64 is split over several lines, and the decoded text must join into the
    // two lines.
    QTest::newRow("multi-line Base64") << false << 200 << fixture("content") << QStringLiteral("line one\nline two\n")
                                       << false;
    QTest::newRow("utf-8 text") << true << 200 << QByteArray(R"({"content":"w6lkaXTDqQ=="})")
                                << QStringLiteral("\u00e9dit\u00e9") << false;
    // An empty "content" decodes to an empty string, which differs from "none". A null content, as
    // for a symlink, gives none.
    QTest::newRow("empty file") << false << 200 << QByteArray(R"({"content":""})") << QString() << false;
    QTest::newRow("no content") << false << 200 << QByteArray(R"({"type":"symlink","content":null})")
                                << QStringLiteral("none") << false;
    // A JSON array is what a folder returns. It is not a file, so the result is none and a log
    // line is expected.
    QTest::newRow("folder") << false << 200 << QByteArray(R"([{"type":"file","name":"a.c"}])") << QStringLiteral("none")
                            << true;
    QTest::newRow("bad UTF-8") << false << 200 << QByteArray(R"({"content":"/w=="})") << QStringLiteral("none") << true;
    QTest::newRow("bad Base64") << false << 200 << QByteArray(R"({"content":"**"})") << QStringLiteral("none") << true;
    // An anonymous refusal raises ApiAuthException, whereas a 401 for a signed-in account gives
    // none and is logged. Server errors and both forms of rate limit (429, and 403 with the
    // rate_limited body) raise HttpError.
    QTest::newRow("anonymous 404 raised")
        << false << 404 << QByteArray(R"({"message":"Not Found"})") << QStringLiteral("ApiAuthException") << false;
    QTest::newRow("account 401 gives none")
        << true << 401 << QByteArray(R"({"message":"Bad credentials"})") << QStringLiteral("none") << true;
    QTest::newRow("server error raised") << false << 500 << QByteArray("{}") << QStringLiteral("HttpError") << false;
    QTest::newRow("rate limit raised") << true << 429 << QByteArray("{}") << QStringLiteral("HttpError") << false;
    QTest::newRow("primary rate limit raised")
        << true << 403 << fixture("rate_limited") << QStringLiteral("HttpError") << false;
}

// The lambda lets checkFileContent catch whatever getFileContent throws and compare it with
// expected. The account is passed only when the row asks for one.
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
    checkFileContent(
        [&] {
            return waitForTask(service.getFileContent(account, QStringLiteral("o"), QStringLiteral("r"),
                                                      QStringLiteral("a.txt"), QStringLiteral("main")));
        },
        expected, logged);
}

// The comments on lines of a pull request's diff come beside its conversation, each on its
// file and line and side; one whose line a later push changed keeps the line it was made on.
void GithubApiServiceTest::pullRequestReviewCommentsOnTheirLines()
{
    // Each endpoint gets its own route, so the comments can only come out in the order below if
    // the service merges both replies.
    m_server.route("/repos/octo/hello/issues/7/comments", FakeResponse::json(jsonList(fixture("comment"))));
    m_server.route("/repos/octo/hello/pulls/7/comments", FakeResponse::json(fixture("review_comments")));
    GithubApiService service(m_server.url());
    const QList<Comment> comments = waitForTask(
        service.getPullRequestComments(std::nullopt, QStringLiteral("octo"), QStringLiteral("hello"), 7, 1, 100));
    // Each comment is rendered as "body path:line", with "-" for a missing path or line and " old"
    // appended for the old side of the diff; for example, "This was removed src/main.c:17 old".
    QStringList placed;
    for (const Comment &comment : comments)
        placed << QStringLiteral("%1 %2:%3%4")
                      .arg(comment.body, comment.path.value_or(QStringLiteral("-")),
                           comment.line ? QString::number(*comment.line) : QStringLiteral("-"),
                           comment.onOldSide ? QStringLiteral(" old") : QString());
    QCOMPARE(placed,
             (QStringList{QStringLiteral("Great stuff file1.txt:14"), QStringLiteral("Great stuff src/main.c:19"),
                          QStringLiteral("This was removed src/main.c:17 old"),
                          QStringLiteral("Outdated since the last push README.md:3")}));
}

// Owner, repository name, each path segment and the ref are all percent-encoded: a space becomes
// %20, "#" becomes %23, "?" becomes %3F and "%" becomes %25. The slashes between path segments
// stay, but a slash inside the ref becomes %2F.
void GithubApiServiceTest::escapesPathParts()
{
    // Only the encoded path reaches this file; a raw "?" or "#" would ask for another one.
    m_server.route("/repos/my%20org/r%231/contents/docs/a%20b%3Fc%23d%25.txt",
                   FakeResponse::json(R"({"content":"cmlnaHQ="})"));
    GithubApiService service(m_server.url());
    const auto content =
        waitForTask(service.getFileContent(std::nullopt, QStringLiteral("my org"), QStringLiteral("r#1"),
                                           QStringLiteral("docs/a b?c#d%.txt"), QStringLiteral("feature/x y")));
    QCOMPARE(content, std::optional<QString>(QStringLiteral("right")));
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/repos/my%20org/r%231/contents/docs/a%20b%3Fc%23d%25.txt?ref=feature%2Fx%20y"));

    // The commit hash is encoded in the same way, so "a?b" is sent as a%3Fb and is not split into
    // a query.
    m_server.setDefaultResponse(FakeResponse::json(fixture("commit")));
    waitForTask(service.getCommit(std::nullopt, QStringLiteral("o"), QStringLiteral("r"), QStringLiteral("a?b")));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/repos/o/r/commits/a%3Fb"));
}

// Each row names a case and an operation, then gives the reply pages, the Link target each page
// returns ("" ends the paging), the targets expected in order, and the total number of items. For
// the pull request comments row, page one of the issue comments holds 100 items and links to page
// two under byId, which holds 1 and has no link. The review comments then give 2, for a total of
// 103.
void GithubApiServiceTest::readsEveryPage_data()
{
    const QByteArray repo = "/repos/octo/hello";
    const QByteArray commit = repo + "/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e";
    // GitHub's Link header names the next page, often under the repository's id.
    const QByteArray byId = "/repositories/1296269";
    // A commit reply cut open after "files":; each page appends its own file list and the closing
    // brace.
    const QByteArray commitPage = R"({"sha":"6dcb09b5b57875f334f61aebed695e2e4193db5e","files":)";
    // The commit comments row ends on "[]", so the total stays 100. The commit files row reads 300
    // files and then 2 more, for 302.
    addPagingRows({
        {"pull request files past the first page",
         "getPullRequestFiles",
         {jsonList(fixture("file"), 100), jsonList(fixture("file"), 45)},
         {byId + "/pulls/7/files?page=2&per_page=100", ""},
         {repo + "/pulls/7/files?page=1&per_page=100", byId + "/pulls/7/files?page=2&per_page=100"},
         145},
        {"pull request commits",
         "getPullRequestCommits",
         {jsonList(fixture("commit"), 100), jsonList(fixture("commit"), 3)},
         {byId + "/pulls/7/commits?page=2&per_page=100", ""},
         {repo + "/pulls/7/commits?page=1&per_page=100", byId + "/pulls/7/commits?page=2&per_page=100"},
         103},
        {"pull request comments",
         "getPullRequestComments",
         {jsonList(fixture("comment"), 100), jsonList(fixture("comment"), 1), jsonList(fixture("comment"), 2)},
         {byId + "/issues/7/comments?page=2&per_page=100", "", ""},
         {repo + "/issues/7/comments?page=1&per_page=100", byId + "/issues/7/comments?page=2&per_page=100",
          repo + "/pulls/7/comments?page=1&per_page=100"},
         103},
        {"commit comments",
         "getCommitComments",
         {jsonList(fixture("comment"), 100), "[]"},
         {byId + "/commits/6dcb09b/comments?per_page=100&page=2", ""},
         {commit + "/comments?per_page=100", byId + "/commits/6dcb09b/comments?per_page=100&page=2"},
         100},
        {"branches past 100",
         "getBranches",
         {R"([{"name":"main"},{"name":"dev"}])", R"([{"name":"old"}])"},
         {repo + "/branches?per_page=100&page=2", ""},
         {repo + "/branches?per_page=100", repo + "/branches?per_page=100&page=2"},
         3},
        {"commit files past 300",
         "getCommitFiles",
         {commitPage + jsonList(fixture("file"), 300) + "}", commitPage + jsonList(fixture("file"), 2) + "}"},
         {byId + "/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e?page=2", ""},
         {commit, byId + "/commits/6dcb09b5b57875f334f61aebed695e2e4193db5e?page=2"},
         302},
    });
}

// The paging helper serves the pages of the current row in order and checks each recorded target
// against the row.
void GithubApiServiceTest::readsEveryPage()
{
    GithubApiService service(m_server.url());
    verifyPagingRow(service, m_server, PlatformCall(), true);
}

// The first reply is the fixture for a large file. The service then asks again for the same path
// and ref with the raw Accept type, keeping the token, and returns the plain-text body unchanged.
// Exactly two requests are made.
void GithubApiServiceTest::largeFileThroughRawForm()
{
    const QByteArray path = "/repos/octo/hello/contents/db/schema.sql";
    m_server.enqueue(FakeResponse::json(fixture("content_large")));
    m_server.enqueue(FakeResponse::text("CREATE TABLE t (id int);\n", 200, "application/vnd.github.raw+json"));
    GithubApiService service(m_server.url());
    const auto content =
        waitForTask(service.getFileContent(githubAccount(), QStringLiteral("octo"), QStringLiteral("hello"),
                                           QStringLiteral("db/schema.sql"), QStringLiteral("main")));
    QCOMPARE(content, std::optional<QString>(QStringLiteral("CREATE TABLE t (id int);\n")));
    QCOMPARE(m_server.requests().size(), 2);
    QCOMPARE(m_server.requests().at(1).target, path + "?ref=main");
    QCOMPARE(m_server.requests().at(1).header("Accept"), QByteArray("application/vnd.github.raw+json"));
    QCOMPARE(m_server.requests().at(1).header("Authorization"), QByteArray("Bearer gho_secret"));
}

// Each row names the PlatformCall field to spoil and the value to put in it: ".." or "." segments
// (also percent-encoded), empty segments, or an empty path.
void GithubApiServiceTest::refusesPathsOutOfTheRepository_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("path up to the account's repositories")
        << QStringLiteral("path") << QStringLiteral("../../../../user/repos");
    QTest::newRow("encoded dots") << QStringLiteral("path") << QStringLiteral("%2E%2E/%2e%2E/user/repos");
    QTest::newRow("dot segment") << QStringLiteral("path") << QStringLiteral("src/./main.c");
    QTest::newRow("empty segment") << QStringLiteral("path") << QStringLiteral("src//main.c");
    QTest::newRow("empty path") << QStringLiteral("path") << QString();
    QTest::newRow("ref") << QStringLiteral("ref") << QStringLiteral("main/../..");
    QTest::newRow("owner") << QStringLiteral("owner") << QStringLiteral("..");
    QTest::newRow("name") << QStringLiteral("name") << QStringLiteral(".");
    QTest::newRow("commit") << QStringLiteral("hash") << QStringLiteral("../../../user");
}

// The hash maps field names to pointers into call, so that one line can set whichever field the
// row names.
void GithubApiServiceTest::refusesPathsOutOfTheRepository()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    PlatformCall call;
    call.account = githubAccount();
    const QHash<QString, QString *> fields{{QStringLiteral("path"), &call.path},
                                           {QStringLiteral("ref"), &call.ref},
                                           {QStringLiteral("owner"), &call.owner},
                                           {QStringLiteral("name"), &call.name},
                                           {QStringLiteral("hash"), &call.hash}};
    *fields.value(field) = value;
    GithubApiService service(m_server.url());
    // getFileContent logs its failures and gives none; the others raise them.
    if (field != "hash"_L1) {
        // getFileContent takes a path and a ref but no hash, so the "hash" row skips it.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Failed to fetch file content: Invalid ")));
        QCOMPARE(callPlatformOperation(service, QStringLiteral("getFileContent"), call), 0);
    }
    // getCommit does not use a path or ref, so only the owner, name and hash rows are checked
    // against it.
    if (field != "path"_L1 && field != "ref"_L1)
        QVERIFY_THROWS_EXCEPTION(Exception, callPlatformOperation(service, QStringLiteral("getCommit"), call));
    // Every refusal must happen before anything is sent.
    QVERIFY(m_server.requests().isEmpty());
}

// The remaining column sets x-ratelimit-remaining; an empty value sends no such header. A
// signed-in user is told to try again later, with the status and request, while an anonymous user
// is told to sign in.
void GithubApiServiceTest::rateLimits_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("remaining");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString signIn = QStringLiteral("API rate limit exceeded \u2014 sign in for higher limits");
    const QString later =
        QStringLiteral("API rate limit exceeded \u2014 try again later (HTTP %1 for GET /repos/o/r/branches)");
    QTest::newRow("signed in, primary limit")
        << true << 403 << QByteArray("0") << fixture("rate_limited") << later.arg(403);
    // Requests are left, but the body names a secondary rate limit, so this is still a rate limit.
    QTest::newRow("signed in, secondary limit")
        << true << 403 << QByteArray("4000")
        << QByteArray(
               R"({"message":"You have exceeded a secondary rate limit. Please wait a few minutes before you try again."})")
        << later.arg(403);
    QTest::newRow("signed in, 429") << true << 429 << QByteArray() << QByteArray("{}") << later.arg(429);
    QTest::newRow("anonymous, 429") << false << 429 << QByteArray() << QByteArray("{}") << signIn;
    QTest::newRow("anonymous, primary limit") << false << 403 << QByteArray("0") << fixture("rate_limited") << signIn;
    // A 403 with requests left and some other message is an ordinary HTTP error, not a rate limit.
    QTest::newRow("signed in, refused") << true << 403 << QByteArray("4000")
                                        << QByteArray(R"({"message":"Resource not accessible by integration"})")
                                        << QStringLiteral("HTTP 403 for GET /repos/o/r/branches");
}

// Anonymous failures must arrive as ApiAuthException, and signed-in ones as HttpError carrying the
// status. A call that returns normally fails the test.
void GithubApiServiceTest::rateLimits()
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(QByteArray, remaining);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeResponse response = FakeResponse::json(body, status);
    if (!remaining.isEmpty())
        response.headers.append({"x-ratelimit-remaining", remaining});
    m_server.setDefaultResponse(response);
    GithubApiService service(m_server.url());
    const std::optional<Account> account = withAccount ? std::optional(githubAccount()) : std::nullopt;
    try {
        waitForTask(service.getBranches(account, QStringLiteral("o"), QStringLiteral("r")));
        QFAIL("no error");
    } catch (const ApiAuthException &error) {
        QVERIFY(!withAccount);
        QCOMPARE(error.message(), message);
    } catch (const HttpError &error) {
        QVERIFY(withAccount);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), status);
    }
}

// The refusal rows are shared with the GitLab tests; only the service, the base call and the
// account differ between hosts.
void GithubApiServiceTest::refusals_data()
{
    addRefusalRows();
}

void GithubApiServiceTest::refusals()
{
    GithubApiService service(m_server.url());
    verifyRefusalRow(service, m_server, PlatformCall(), githubAccount());
}

// Each reply has the wrong JSON type for its operation: an object or null where a list is
// expected, a list where an object is expected, a branch without a string name, or a commit
// without a sha.
void GithubApiServiceTest::unexpectedShapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("object for a list") << QStringLiteral("getRepositoryCommits") << QByteArray(R"({"message":"x"})");
    QTest::newRow("null for a list") << QStringLiteral("getPullRequestFiles") << QByteArray("null");
    QTest::newRow("list for an object") << QStringLiteral("getCommit") << jsonList(fixture("commit"));
    QTest::newRow("branch without name") << QStringLiteral("getBranches")
                                         << QByteArray(R"([{"name":"a"},{"ref":"b"}])");
    QTest::newRow("branch that is text") << QStringLiteral("getBranches") << QByteArray(R"(["main"])");
    QTest::newRow("files not a list") << QStringLiteral("getCommitFiles") << QByteArray(R"({"files":{}})");
    QTest::newRow("commit item without sha")
        << QStringLiteral("getPullRequestCommits") << QByteArray(R"([{"commit":{}}])");
}

// Every row must end in ModelTypeError and not in a partial result. An empty PlatformCall is
// enough here because the default reply answers any target.
void GithubApiServiceTest::unexpectedShapes()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    m_server.setDefaultResponse(FakeResponse::json(reply));
    GithubApiService service(m_server.url());
    QVERIFY_THROWS_EXCEPTION(ModelTypeError, callPlatformOperation(service, operation, PlatformCall()));
}

// A main function without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(GithubApiServiceTest)
#include "github_api_service_test.moc"
