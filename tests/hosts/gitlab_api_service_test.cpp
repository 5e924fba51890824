/*
 * Drives GitlabApiService against a FakeHttpServer, with the same row helpers and runner pattern
 * as the GitHub tests. The request and reply rules here are GitLab's: the owner and name form one
 * project path sent as a single encoded segment, and the token travels in PRIVATE-TOKEN. File
 * content is served raw as text, and diffs are read from per-file diff items. Other tests cover
 * empty and null replies, merge request diffs that GitLab leaves out or cuts short, subgroup
 * projects, and refusing dot segments before any request.
 */
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/gitlab_api_service.h"
#include "core/services/http_error.h"
#include "platform_calls.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using testsupport::waitForTask;

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads a GitLab reply from the host fixtures; for example, "diff" reads gitlab/diff.json.
QByteArray fixture(const char *name)
{
    return hostFixture(QStringLiteral("gitlab/") + QLatin1String(name) + QStringLiteral(".json"));
}

// The token passed to createGitlabAccount is the value requests() expects in PRIVATE-TOKEN.
Account gitlabAccount()
{
    Account account = Account::createGitlabAccount(QStringLiteral("glpat-secret"));
    account.username = QStringLiteral("admin");
    return account;
}

// Owner and name together form the project path "group/app", which is sent as the single segment
// group%2Fapp.
PlatformCall groupApp()
{
    PlatformCall call;
    call.owner = QStringLiteral("group");
    call.name = QStringLiteral("app");
    call.hash = QStringLiteral("ed899a2f4b50b4370feeea94676502b42383c746");
    return call;
}

} // namespace

class GitlabApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every function and data row, so the request counts and lastRequest() only see
    // the current case.
    void init() { m_server.reset(); }

    void requests_data();
    void requests();
    void readsReplies();
    void emptyReplies_data();
    void emptyReplies();
    void fileContent_data();
    void fileContent();
    void encodesPaths();
    void readsEveryPage_data();
    void readsEveryPage();
    void readsRepliesAsDocumented();
    void olderGitlabWithoutDiffs();
    void projectsInSubgroups();
    void refusals_data();
    void refusals();
    void unexpectedShapes_data();
    void unexpectedShapes();

private:
    // The one fake host for this test object; each test builds its own service on its url().
    FakeHttpServer m_server;
};

// Same row layout as on GitHub: operation, flag, reply, expected targets, and expected count. The
// query order differs by endpoint: ref_name comes before page, and merge request commits put
// per_page first. getCommitFiles always asks for page 1 of 100. getFileContent reads the raw
// endpoint, with the file path encoded as one segment (src%2Fmain.c), and its reply is plain text.
void GitlabApiServiceTest::requests_data()
{
    const QByteArray project = "/projects/group%2Fapp";
    const QByteArray commit = project + "/repository/commits/ed899a2f4b50b4370feeea94676502b42383c746";
    const QByteArray mergeRequest = project + "/merge_requests/7";
    addOperationRows({
        {"getUserRepositories",
         false,
         jsonList(fixture("project"), 2),
         {"/projects?membership=true&order_by=last_activity_at&page=2&per_page=30"},
         2},
        {"getRepositoryCommits",
         false,
         jsonList(fixture("commit")),
         {project + "/repository/commits?page=2&per_page=30"},
         1},
        {"getRepositoryCommits",
         true,
         jsonList(fixture("commit")),
         {project + "/repository/commits?ref_name=feature%2Fx&page=2&per_page=30"},
         1},
        {"getRepositoryPullRequests",
         false,
         jsonList(fixture("merge_request"), 3),
         {project + "/merge_requests?state=all&page=2&per_page=30"},
         3},
        {"getCommit", false, fixture("commit"), {commit}, 1},
        {"getCommitFiles", false, fixture("diff"), {commit + "/diff?page=1&per_page=100"}, 2},
        {"getCommitComments", false, fixture("commit_comments"), {commit + "/comments?page=1&per_page=100"}, 3},
        {"getBranches", false, fixture("branches"), {project + "/repository/branches?per_page=100"}, 2},
        {"getFileContent", false, "int main() {}\n", {project + "/repository/files/src%2Fmain.c/raw?ref=main"}, 1},
        {"getPullRequestFiles", false, fixture("merge_request_diffs"), {mergeRequest + "/diffs?page=2&per_page=30"}, 2},
        {"getPullRequestCommits",
         false,
         jsonList(fixture("commit")),
         {mergeRequest + "/commits?per_page=30&page=2"},
         1},
        {"getPullRequestComments",
         false,
         fixture("merge_request_notes"),
         {mergeRequest + "/notes?page=2&per_page=30"},
         3},
    });
}

// Both the header check and the missing Authorization header show that the GitLab token is sent
// only in PRIVATE-TOKEN.
void GitlabApiServiceTest::requests()
{
    GitlabApiService service(m_server.url());
    verifyOperationRow(service, m_server, groupApp(), gitlabAccount(), "PRIVATE-TOKEN", "glpat-secret");
    QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
}

void GitlabApiServiceTest::readsReplies()
{
    // The base URL keeps its "/api/v4".
    GitlabApiService service(m_server.url() + QStringLiteral("/api/v4"));
    m_server.setDefaultResponse(FakeResponse::json(fixture("diff")));
    const QList<CommitFile> files = waitForTask(
        service.getCommitFiles(std::nullopt, QStringLiteral("group"), QStringLiteral("app"), QStringLiteral("abc")));
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/api/v4/projects/group%2Fapp/repository/commits/abc/diff?page=1&per_page=100"));
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].filename, QStringLiteral("doc/update/5.4-to-6.0.md"));
    QCOMPARE(files[0].additions, 2); // "+new line" and the added line "++i;"
    QCOMPARE(files[0].deletions, 1);
    QCOMPARE(files[1].status, QStringLiteral("added"));

    // Serves the "changes" array of the merge_request_changes fixture as the /diffs reply. Status
    // is derived from the item, giving "renamed" and "removed" here.
    m_server.setDefaultResponse(FakeResponse::json(
        QJsonDocument(QJsonDocument::fromJson(fixture("merge_request_changes")).object().value("changes"_L1).toArray())
            .toJson()));
    const QList<CommitFile> changes = waitForTask(
        service.getPullRequestFiles(std::nullopt, QStringLiteral("group"), QStringLiteral("app"), 7, 1, 30));
    QCOMPARE(changes.size(), 3);
    QCOMPARE(changes[1].filename, QStringLiteral("new.txt"));
    QCOMPARE(changes[1].status, QStringLiteral("renamed"));
    QCOMPARE(changes[2].status, QStringLiteral("removed"));

    m_server.setDefaultResponse(FakeResponse::json(jsonList(fixture("merge_request"))));
    const QList<PullRequest> pulls = waitForTask(service.getRepositoryPullRequests(
        std::nullopt, QStringLiteral("group"), QStringLiteral("app"), 1, 30, QStringLiteral("all")));
    QCOMPARE(pulls.size(), 1);
    // 2147483700 is above 2147483647, the largest 32-bit int, so this passes only if the id is
    // read as a 64-bit value.
    QCOMPARE(pulls[0].id, 2147483700);
    QCOMPARE(pulls[0].number, 7);
    QCOMPARE(pulls[0].state, QStringLiteral("open"));
    QVERIFY(pulls[0].draft);
}

// A null reply, an empty body and an empty list must all give zero items and no error.
void GitlabApiServiceTest::emptyReplies_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("null commits") << QStringLiteral("getRepositoryCommits") << QByteArray("null");
    QTest::newRow("empty body branches") << QStringLiteral("getBranches") << QByteArray();
    QTest::newRow("null merge request diffs") << QStringLiteral("getPullRequestFiles") << QByteArray("null");
    QTest::newRow("merge request without diffs") << QStringLiteral("getPullRequestFiles") << QByteArray("[]");
    QTest::newRow("null notes") << QStringLiteral("getPullRequestComments") << QByteArray("null");
}

void GitlabApiServiceTest::emptyReplies()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    m_server.setDefaultResponse(FakeResponse::json(reply));
    GitlabApiService service(m_server.url());
    QCOMPARE(callPlatformOperation(service, operation, groupApp()), 0);
}

// The body is served as raw file text, so even JSON-looking content stays text. An empty body
// gives none, which differs from GitHub, where empty content is an empty string.
void GitlabApiServiceTest::fileContent_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // the text, "none", "ApiAuthException" or "HttpError"
    QTest::addColumn<bool>("logged");

    QTest::newRow("text") << false << 200 << QByteArray("caf\xc3\xa9\n\n") << QStringLiteral("caf\u00e9\n\n") << false;
    QTest::newRow("json file stays text")
        << true << 200 << QByteArray(R"({"a":1})") << QStringLiteral(R"({"a":1})") << false;
    QTest::newRow("empty file") << false << 200 << QByteArray() << QStringLiteral("none") << false;
    QTest::newRow("bad UTF-8") << false << 200 << QByteArray("\xff\xfe") << QStringLiteral("none") << true;
    // As with the other hosts: an anonymous refusal asks the user to sign in, and a rate
    // limit is no answer about the file.
    QTest::newRow("anonymous 404 raised") << false << 404 << QByteArray(R"({"message":"404 Project Not Found"})")
                                          << QStringLiteral("ApiAuthException") << false;
    // An anonymous 429 also asks the user to sign in, while the same status with an account raises
    // HttpError.
    QTest::newRow("anonymous rate limit raised")
        << false << 429 << QByteArray("Retry later\n") << QStringLiteral("ApiAuthException") << false;
    QTest::newRow("account rate limit raised")
        << true << 429 << QByteArray("Retry later\n") << QStringLiteral("HttpError") << false;
    QTest::newRow("account 401 gives none")
        << true << 401 << QByteArray(R"({"message":"401 Unauthorized"})") << QStringLiteral("none") << true;
    QTest::newRow("server error raised") << true << 503 << QByteArray() << QStringLiteral("HttpError") << false;
}

// Uses FakeResponse::text because GitLab returns the file itself, not a JSON wrapper.
void GitlabApiServiceTest::fileContent()
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(bool, logged);

    m_server.setDefaultResponse(FakeResponse::text(body, status));
    GitlabApiService service(m_server.url());
    const std::optional<Account> account = withAccount ? std::optional(gitlabAccount()) : std::nullopt;
    checkFileContent(
        [&] {
            return waitForTask(service.getFileContent(account, QStringLiteral("group"), QStringLiteral("app"),
                                                      QStringLiteral("f.txt"), QStringLiteral("main")));
        },
        expected, logged);
}

// The project path "my group/app%" becomes one segment, so the space turns into %20, the slash
// into %2F and "%" into %25. The file path is encoded the same way, and the ref "v1.0#x" becomes
// v1.0%23x. The route answers only the fully encoded target.
void GitlabApiServiceTest::encodesPaths()
{
    m_server.route("/projects/my%20group%2Fapp%25/repository/files/docs%2Fa%20b%3Fc%23d%25.txt/raw",
                   FakeResponse::text("right"));
    GitlabApiService service(m_server.url());
    const auto content =
        waitForTask(service.getFileContent(std::nullopt, QStringLiteral("my group"), QStringLiteral("app%"),
                                           QStringLiteral("docs/a b?c#d%.txt"), QStringLiteral("v1.0#x")));
    QCOMPARE(content, std::optional<QString>(QStringLiteral("right")));
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/projects/my%20group%2Fapp%25/repository/files/docs%2Fa%20b%3Fc%23d%25.txt/raw?ref=v1.0%23x"));

    // A ref given as the commit, such as "release/1.0", is also kept in one segment as
    // release%2F1.0.
    m_server.setDefaultResponse(FakeResponse::json(fixture("commit")));
    waitForTask(
        service.getCommit(std::nullopt, QStringLiteral("group"), QStringLiteral("app"), QStringLiteral("release/1.0")));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/projects/group%2Fapp/repository/commits/release%2F1.0"));
}

// The row layout is the same as for GitHub. The next-page links point at byId, and the service
// must follow them as given. For example, the commit diff row reads 100 items and then 21 more,
// for 121.
void GitlabApiServiceTest::readsEveryPage_data()
{
    const QByteArray project = "/projects/group%2Fapp";
    const QByteArray commit = project + "/repository/commits/ed899a2f4b50b4370feeea94676502b42383c746";
    const QByteArray mergeRequest = project + "/merge_requests/7";
    // GitLab's Link header names the next page under the project's numeric id.
    const QByteArray byId = "/projects/8";
    // A one-line change used to fill a page with identical diff items.
    const QByteArray diffItem = R"({"diff":"@@ -1 +1 @@\n-a\n+b\n","new_path":"f","old_path":"f"})";
    // The notes, commit comments and branches rows serve the same fixture twice. Totals of 6, 6
    // and 4 mean 3, 3 and 2 items per page, which matches the counts checked in
    // readsRepliesAsDocumented and in requests_data.
    addPagingRows({
        {"commit diff past 20 files",
         "getCommitFiles",
         {jsonList(diffItem, 100), jsonList(diffItem, 21)},
         {byId + "/repository/commits/ed899a2f4b50b4370feeea94676502b42383c746/diff?page=2&per_page=100", ""},
         {commit + "/diff?page=1&per_page=100",
          byId + "/repository/commits/ed899a2f4b50b4370feeea94676502b42383c746/diff?page=2&per_page=100"},
         121},
        {"merge request diffs",
         "getPullRequestFiles",
         {jsonList(diffItem, 100), jsonList(diffItem, 1)},
         {byId + "/merge_requests/7/diffs?page=2&per_page=100", ""},
         {mergeRequest + "/diffs?page=1&per_page=100", byId + "/merge_requests/7/diffs?page=2&per_page=100"},
         101},
        {"merge request commits",
         "getPullRequestCommits",
         {jsonList(fixture("commit"), 100), jsonList(fixture("commit"), 5)},
         {byId + "/merge_requests/7/commits?page=2&per_page=100", ""},
         {mergeRequest + "/commits?per_page=100&page=1", byId + "/merge_requests/7/commits?page=2&per_page=100"},
         105},
        {"merge request notes",
         "getPullRequestComments",
         {fixture("merge_request_notes"), fixture("merge_request_notes")},
         {byId + "/merge_requests/7/notes?page=2&per_page=100", ""},
         {mergeRequest + "/notes?page=1&per_page=100", byId + "/merge_requests/7/notes?page=2&per_page=100"},
         6},
        {"commit comments",
         "getCommitComments",
         {fixture("commit_comments"), fixture("commit_comments")},
         {byId + "/repository/commits/ed899a2f/comments?page=2&per_page=100", ""},
         {commit + "/comments?page=1&per_page=100", byId + "/repository/commits/ed899a2f/comments?page=2&per_page=100"},
         6},
        {"branches past 100",
         "getBranches",
         {fixture("branches"), fixture("branches")},
         {byId + "/repository/branches?page=2&per_page=100", ""},
         {project + "/repository/branches?per_page=100", byId + "/repository/branches?page=2&per_page=100"},
         4},
    });
}

// Runs the current paging row against the group/app call.
void GitlabApiServiceTest::readsEveryPage()
{
    GitlabApiService service(m_server.url());
    verifyPagingRow(service, m_server, groupApp(), true);
}

void GitlabApiServiceTest::readsRepliesAsDocumented()
{
    GitlabApiService service(m_server.url());

    // Commit comments have no id and carry their text in "note".
    m_server.setDefaultResponse(FakeResponse::json(fixture("commit_comments")));
    const QList<Comment> onCommit = waitForTask(service.getCommitComments(
        std::nullopt, QStringLiteral("group"), QStringLiteral("app"), QStringLiteral("ed899a2f")));
    QCOMPARE(onCommit.size(), 3);
    QCOMPARE(onCommit[0].body, QStringLiteral("this code is really nice"));
    QCOMPARE(onCommit[0].author, QStringLiteral("admin"));
    QVERIFY(!onCommit[0].path && !onCommit[0].line);
    QCOMPARE(onCommit[1].path, std::optional<QString>(QStringLiteral("README.md")));
    QCOMPARE(onCommit[1].line, std::optional<qint64>(11));
    QVERIFY(!onCommit[1].onOldSide);
    QVERIFY(onCommit[2].onOldSide);

    // People's notes only, the inline ones placed by their position.
    m_server.setDefaultResponse(FakeResponse::json(fixture("merge_request_notes")));
    const QList<Comment> notes = waitForTask(
        service.getPullRequestComments(std::nullopt, QStringLiteral("group"), QStringLiteral("app"), 7, 1, 100));
    QCOMPARE(notes.size(), 3);
    QCOMPARE(notes[0].body, QStringLiteral("Looks good to me."));
    QVERIFY(!notes[0].path);
    QCOMPARE(notes[1].path, std::optional<QString>(QStringLiteral("src/parse.c")));
    QCOMPARE(notes[1].line, std::optional<qint64>(18));
    QVERIFY(!notes[1].onOldSide);
    QCOMPARE(notes[2].path, std::optional<QString>(QStringLiteral("src/new_name.c")));
    QCOMPARE(notes[2].line, std::optional<qint64>(7));
    QVERIFY(notes[2].onOldSide);

    // A diff that GitLab left out is no patch, not an empty one, and is reported.
    m_server.setDefaultResponse(FakeResponse::json(fixture("merge_request_diffs")));
    // The expected warning counts both the files left out and the files listed; here 1 of 2 is
    // missing.
    QTest::ignoreMessage(QtWarningMsg, "GitLab left out the diff of 1 of the 2 files of merge request !7");
    const QList<CommitFile> files = waitForTask(
        service.getPullRequestFiles(std::nullopt, QStringLiteral("group"), QStringLiteral("app"), 7, 1, 100));
    QCOMPARE(files.size(), 2);
    // The listed file keeps its patch text, while the one left out has no patch at all.
    QCOMPARE(files[0].patch, std::optional<QString>(QStringLiteral("@@ -1 +1 @@\n-Title\n+README\n")));
    QCOMPARE(files[1].filename, QStringLiteral("db/seeds.sql"));
    QVERIFY(!files[1].patch);
}

void GitlabApiServiceTest::olderGitlabWithoutDiffs()
{
    // GitLab before 15.7 has no /diffs; its /changes marks a list cut at the host's limit.
    const QByteArray mergeRequest = "/projects/group%2Fapp/merge_requests/7";
    // A 404 on /diffs must send the service to /changes rather than fail.
    m_server.route(mergeRequest + "/diffs", FakeResponse::json(R"({"error":"404 Not Found"})", 404));
    // The fixture is edited in place to add the overflow flag and the host's count "1000+", so
    // only the cut list is served.
    m_server.route(
        mergeRequest + "/changes",
        FakeResponse::json(fixture("merge_request_changes")
                               .replace(R"("iid": 7,)", R"("iid": 7, "overflow": true, "changes_count": "1000+",)")));
    GitlabApiService service(m_server.url());
    QTest::ignoreMessage(QtWarningMsg, "GitLab lists only 3 of the 1000+ changed files of merge request !7");
    const CommitFileList files = waitForTask(
        service.getPullRequestFiles(gitlabAccount(), QStringLiteral("group"), QStringLiteral("app"), 7, 1, 100));
    QCOMPARE(files.size(), 3);
    // The list carries its own note about being incomplete, in addition to the logged warning, so
    // callers can show it.
    QCOMPARE(files.incomplete,
             std::optional<QString>(QStringLiteral("GitLab lists only 3 of the 1000+ changed files")));
    QCOMPARE(m_server.lastRequest().target, mergeRequest + "/changes");
}

// A subgroup owner such as "group/sub" is joined with the name and encoded as one segment,
// group%2Fsub%2Fapp. Dot segments in either the owner or the commit throw before a request, so
// only the first call reaches the server.
void GitlabApiServiceTest::projectsInSubgroups()
{
    m_server.setDefaultResponse(FakeResponse::json(fixture("commit")));
    GitlabApiService service(m_server.url());
    waitForTask(
        service.getCommit(std::nullopt, QStringLiteral("group/sub"), QStringLiteral("app"), QStringLiteral("abc")));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/projects/group%2Fsub%2Fapp/repository/commits/abc"));
    QVERIFY_THROWS_EXCEPTION(Exception,
                             waitForTask(service.getCommit(std::nullopt, QStringLiteral("group/../x"),
                                                           QStringLiteral("app"), QStringLiteral("abc"))));
    QVERIFY_THROWS_EXCEPTION(Exception,
                             waitForTask(service.getCommit(std::nullopt, QStringLiteral("group"), QStringLiteral("app"),
                                                           QStringLiteral(".."))));
    QCOMPARE(m_server.requests().size(), 1);
}

// The same shared refusal rows as the GitHub tests.
void GitlabApiServiceTest::refusals_data()
{
    addRefusalRows();
}

// Checks each refusal row with the group/app call and the GitLab account.
void GitlabApiServiceTest::refusals()
{
    GitlabApiService service(m_server.url());
    verifyRefusalRow(service, m_server, groupApp(), gitlabAccount());
}

// Each reply has the wrong JSON type: an object where the diff list is expected, a text or numeric
// branch name, or an object with "changes" where /diffs must be a list.
void GitlabApiServiceTest::unexpectedShapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("object for a list") << QStringLiteral("getCommitFiles") << QByteArray(R"({"message":"x"})");
    QTest::newRow("branch that is text") << QStringLiteral("getBranches") << QByteArray(R"(["main"])");
    QTest::newRow("branch name number") << QStringLiteral("getBranches") << QByteArray(R"([{"name":1}])");
    QTest::newRow("diffs not a list") << QStringLiteral("getPullRequestFiles") << QByteArray(R"({"changes":[]})");
}

// Every row must end in ModelTypeError rather than an empty or partial result.
void GitlabApiServiceTest::unexpectedShapes()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, reply);
    m_server.setDefaultResponse(FakeResponse::json(reply));
    GitlabApiService service(m_server.url());
    QVERIFY_THROWS_EXCEPTION(ModelTypeError, callPlatformOperation(service, operation, groupApp()));
}

// A main function without a GUI application; the .moc include is needed for the Q_OBJECT class in
// this .cpp file.
QTEST_GUILESS_MAIN(GitlabApiServiceTest)
#include "gitlab_api_service_test.moc"
