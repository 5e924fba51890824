/*
 * Drives BitbucketApiService against a local FakeHttpServer and checks both the values it returns
 * and the HTTP requests it sends. Each test routes paths on the fake to canned JSON or text
 * replies, builds the service on the fake's URL, and blocks on the returned task with waitForTask.
 * It then compares the result with the row's expectations and inspects the recorded requests:
 * their targets, Accept and Authorization headers, and their order in the fake's timeline. Routes
 * and recorded requests are kept in m_server and reset by init before each run, so every test and
 * data row starts with an empty server. Diff parsing is tested without a server through the static
 * parseDiffToPatches.
 */
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/bitbucket_api_service.h"
#include "core/services/http_error.h"
#include "platform_calls.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <QRegularExpression>
#include <QTest>

using testsupport::waitForTask;

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads a test file from the "bitbucket/" folder through hostFixture, so every fixture named in
// this file comes from that folder.
QByteArray fixture(const char *name)
{
    return hostFixture(QStringLiteral("bitbucket/") + QLatin1String(name));
}

// Wraps count copies of item, joined by jsonList, in a paged envelope with pagelen 30 and page 1.
// The envelope has no "next" link, unlike the pages built in readsEveryPage_data.
QByteArray page(const QByteArray &item, int count = 1)
{
    return R"({"pagelen":30,"page":1,"values":)" + jsonList(item, count) + "}";
}

Account basicAccount()
{
    Account account = Account::createBitbucketAccount(QStringLiteral("ATBB-secret"), QStringLiteral("ann@example.com"));
    account.username = QStringLiteral("ann");
    return account;
}

// The same token and email with authentication switched to oauth2, which authHeader turns into
// "Bearer ATBB-secret" instead of a Basic header.
Account bearerAccount()
{
    Account account = basicAccount();
    account.authentication = Authentication::oauth2;
    return account;
}

// Path prefix of the repository that every call here names as owner "octo" and name "hello";
// routes and expected targets are built on it.
const QByteArray commitBase = "/repositories/octo/hello";
// Commit id passed to the commit calls; the diff, diffstat, commit and comment paths append it
// after a slash.
const QByteArray hash = "6dcb09b5b57875f334f61aebed695e2e4193db5e";

using Patches = BitbucketApiService::PatchMap;

} // namespace

// Each test function works on the single m_server field. QTEST_GUILESS_MAIN at the end runs the
// slots in declaration order.
class BitbucketApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and before each data row, so routes, default
    // responses, responders and recorded requests never carry over between rows.
    void init() { m_server.reset(); }

    void requests_data();
    void requests();
    void authHeader_data();
    void authHeader();
    void cutsDiffIntoPatches_data();
    void cutsDiffIntoPatches();
    void commitFiles_data();
    void commitFiles();
    void pullRequestFiles();
    void asksForDiffAndDiffstatAtOnce_data();
    void asksForDiffAndDiffstatAtOnce();
    void fileContent_data();
    void fileContent();
    void escapesPathParts();
    void fileAtBranchWithSlash_data();
    void fileAtBranchWithSlash();
    void readsEveryPage_data();
    void readsEveryPage();
    void readsDraftsAndEveryState();
    void pullRequestFilesThroughTheRedirect();
    void anonymousRefusals();

private:
    // Local HTTP fake that answers by path, records each request, and keeps a timeline used by
    // asksForDiffAndDiffstatAtOnce.
    FakeHttpServer m_server;
};

// Each row gives an operation name, a flag, the reply body, the targets expected in order and a
// count. The flag is true only in the commits row whose target adds include=feature%2Fx. Each
// count matches the items in the reply, for example 2 for page(..., 2). getCommitFiles and
// getPullRequestFiles expect two targets each, the diffstat and then the diff.
void BitbucketApiServiceTest::requests_data()
{
    const QByteArray repo = commitBase;
    addOperationRows({
        {"getUserRepositories",
         false,
         page(fixture("repository.json"), 2),
         {"/repositories?role=member&page=2&pagelen=30&sort=-updated_on"},
         2},
        {"getRepositoryCommits", false, page(fixture("commit.json")), {repo + "/commits?page=2&pagelen=30"}, 1},
        {"getRepositoryCommits",
         true,
         page(fixture("commit.json")),
         {repo + "/commits?page=2&pagelen=30&include=feature%2Fx"},
         1},
        {"getRepositoryPullRequests",
         false,
         page(fixture("pullrequest.json"), 3),
         {repo + "/pullrequests?page=2&pagelen=30&state=OPEN&state=MERGED&state=DECLINED&state=SUPERSEDED"},
         3},
        {"getCommit", false, fixture("commit.json"), {repo + "/commit/" + hash}, 1},
        {"getCommitFiles",
         false,
         page(R"({"new":{"path":"a"},"old":{"path":"a"}})"),
         {repo + "/diffstat/" + hash, repo + "/diff/" + hash},
         1},
        {"getCommitComments",
         false,
         page(fixture("comment.json"), 2),
         {repo + "/commit/" + hash + "/comments?pagelen=100"},
         2},
        {"getBranches", false, fixture("branches.json"), {repo + "/refs/branches?pagelen=100"}, 2},
        {"getFileContent", false, "int main;", {repo + "/src/main/src/main.c"}, 1},
        {"getPullRequestFiles",
         false,
         page(R"({"new":{"path":"a"}})"),
         {repo + "/pullrequests/7/diffstat?page=2&pagelen=30", repo + "/pullrequests/7/diff"},
         1},
        {"getPullRequestCommits",
         false,
         page(fixture("commit.json")),
         {repo + "/pullrequests/7/commits?pagelen=30"},
         1},
        {"getPullRequestComments",
         false,
         page(fixture("comment.json")),
         {repo + "/pullrequests/7/comments?page=2&pagelen=30"},
         1},
    });
}

void BitbucketApiServiceTest::requests()
{
    QFETCH(QByteArray, reply);
    // The files calls also fetch a diff; these empty text routes answer that second request so the
    // row's reply only has to cover the diffstat.
    m_server.route(commitBase + "/diff/" + hash, FakeResponse::text(""));
    m_server.route(commitBase + "/pullrequests/7/diff", FakeResponse::text(""));
    // getFileContent reads from src/<ref>/<path>, so the row's reply is served as text on that
    // exact path.
    m_server.route(commitBase + "/src/main/src/main.c", FakeResponse::text(reply));
    BitbucketApiService service(m_server.url());
    // Runs the row with the basic account and requires every request to carry the Authorization
    // header that authHeader builds for that account.
    verifyOperationRow(service, m_server, PlatformCall(), basicAccount(), "Authorization",
                       BitbucketApiService::authHeader(basicAccount()));
    for (const RecordedRequest &request : m_server.requests()) {
        // The raw requests (diffs, file contents) ask for text.
        const bool raw = request.path().contains("/diff") && !request.path().contains("/diffstat");
        // File contents come from /src/ paths and are requested as text like the diffs; everything
        // else must ask for JSON.
        const bool text = raw || request.path().contains("/src/");
        QCOMPARE(request.header("Accept"), text ? QByteArray("text/plain") : QByteArray("application/json"));
    }
}

void BitbucketApiServiceTest::authHeader_data()
{
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QByteArray>("header");
    // Expected Basic header: the email and token joined by a colon, then base64-encoded.
    QTest::newRow("basic") << true << "Basic " + QByteArray("ann@example.com:ATBB-secret").toBase64();
    QTest::newRow("oauth2") << false << QByteArray("Bearer ATBB-secret");
}

void BitbucketApiServiceTest::authHeader()
{
    QFETCH(bool, basic);
    QFETCH(QByteArray, header);
    // Both routes are needed because getCommitFiles sends a diffstat and a diff request and
    // completes only when both are answered.
    m_server.route(commitBase + "/diffstat/" + hash, FakeResponse::json(page(R"({"new":{"path":"a"}})")));
    m_server.route(commitBase + "/diff/" + hash, FakeResponse::text("diff --git a/a b/a\n@@ -0,0 +1 @@\n+x\n"));
    BitbucketApiService service(m_server.url());
    const Account account = basic ? basicAccount() : bearerAccount();
    // Checks the static header builder first, then checks below that the service really sends that
    // header.
    QCOMPARE(BitbucketApiService::authHeader(account), header);
    waitForTask(
        service.getCommitFiles(account, QStringLiteral("octo"), QStringLiteral("hello"), QString::fromLatin1(hash)));
    // Exactly two requests, and each must carry the same header, so neither the diffstat request
    // nor the diff request skips authentication.
    QCOMPARE(m_server.requests().size(), 2);
    for (const RecordedRequest &request : m_server.requests())
        QCOMPARE(request.header("Authorization"), header);
}

// Each row maps a raw diff to the expected patches, keyed by file path. A patch starts at its
// first "@@" line and runs to the end of the section. Trailing empty lines and the final newline
// are dropped, while a final context line made of a single space, as in the src/a.c entry, stays.
void BitbucketApiServiceTest::cutsDiffIntoPatches_data()
{
    QTest::addColumn<QString>("diff");
    QTest::addColumn<Patches>("patches");

    QTest::newRow("fixture") << QString::fromUtf8(fixture("diff.txt"))
                             << Patches{
                                    {QStringLiteral("src/a.c"),
                                     QStringLiteral("@@ -1,4 +1,5 @@\n int main(void)\n {\n-    return 1;\n"
                                                    "+    return 0;\n+    ++ticks;\n ")},
                                    {QStringLiteral("docs/new.md"), QStringLiteral("@@ -0,0 +1 @@\n+# New")},
                                    {QStringLiteral("db/schema.sql"),
                                     QStringLiteral(
                                         "@@ -1,2 +1,2 @@\n--- drop the old table\n+++ counter\n SELECT 1;")},
                                };
    // Mail-style header lines before the first "diff --git" belong to no file and are discarded.
    QTest::newRow("lines before the first section are dropped")
        << QStringLiteral("From abc\nSubject: x\n\ndiff --git a/f b/f\n@@ -1 +1 @@\n-a\n+b\n")
        << Patches{{QStringLiteral("f"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")}};
    // The empty line between the section header and "@@" is dropped, the one inside the hunk is
    // kept, and the two trailing empty lines are dropped.
    QTest::newRow("empty lines inside a hunk stay, leading ones go")
        << QStringLiteral("diff --git a/f b/f\n\n@@ -1,3 +1,3 @@\n a\n\n-b\n+c\n\n\n")
        << Patches{{QStringLiteral("f"), QStringLiteral("@@ -1,3 +1,3 @@\n a\n\n-b\n+c")}};
    // A binary section has no hunk, so its "Binary files ... differ" line becomes the patch and
    // the "index" line is left out.
    QTest::newRow("binary file line is the patch")
        << QStringLiteral(
               "diff --git a/logo.png b/logo.png\nindex 1..2 100644\nBinary files a/logo.png and b/logo.png differ\n")
        << Patches{{QStringLiteral("logo.png"), QStringLiteral("Binary files a/logo.png and b/logo.png differ")}};
    // Splitting at the first " b/" would give "x" and "y.txt b/x b/y.txt". The expected key "x
    // b/y.txt" shows the path is taken where the a-side and b-side halves name the same file.
    QTest::newRow("path holding \" b/\"")
        << QStringLiteral("diff --git a/x b/y.txt b/x b/y.txt\n@@ -1 +1 @@\n-1\n+2\n")
        << Patches{{QStringLiteral("x b/y.txt"), QStringLiteral("@@ -1 +1 @@\n-1\n+2")}};
    // For a rename the key is the b-side, new name, and the similarity and rename lines are not
    // part of the patch.
    QTest::newRow("renamed path") << QStringLiteral(
        "diff --git a/old name.txt b/new name.txt\nsimilarity index 90%\nrename from old name.txt\n"
        "rename to new name.txt\n@@ -1 +1 @@\n-1\n+2\n")
                                  << Patches{{QStringLiteral("new name.txt"), QStringLiteral("@@ -1 +1 @@\n-1\n+2")}};
    // Git quotes a path holding non-ASCII bytes and writes those bytes as octal escapes; the key
    // must be the decoded UTF-8 name, not the quoted text.
    QTest::newRow("quoted non-ASCII path")
        << QStringLiteral("diff --git \"a/caf\\303\\251.txt\" \"b/caf\\303\\251.txt\"\n--- \"a/caf\\303\\251.txt\"\n"
                          "+++ \"b/caf\\303\\251.txt\"\n@@ -1 +1 @@\n-a\n+b\n")
        << Patches{{QStringLiteral("caf\u00e9.txt"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")}};
    // A section whose header names no readable path is skipped together with its hunk, and f keeps
    // only its own hunk rather than being replaced.
    QTest::newRow("unreadable section does not replace the one before")
        << QStringLiteral("diff --git a/f b/f\n@@ -1 +1 @@\n-a\n+b\ndiff --git weird\n@@ -1 +1 @@\n-x\n+y\n")
        << Patches{{QStringLiteral("f"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")}};
    // Once inside a hunk, lines starting with "---", "+++" or " index" are content, not new file
    // headers, so the second hunk is kept whole.
    QTest::newRow("header-like lines of a second hunk stay")
        << QStringLiteral("diff --git a/f b/f\n@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@\n--- x\n+++ y\n index 5\n")
        << Patches{{QStringLiteral("f"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n@@ -9 +9 @@\n--- x\n+++ y\n index 5")}};
    // Lines are split on "\n" only, so "\r" stays at the end of each line; only the final "\n" is
    // dropped, leaving "+b\r".
    QTest::newRow("crlf content kept") << QStringLiteral("diff --git a/w b/w\n@@ -1 +1 @@\n-a\r\n+b\r\n")
                                       << Patches{{QStringLiteral("w"), QStringLiteral("@@ -1 +1 @@\n-a\r\n+b\r")}};
    // A null diff yields an empty map, not an entry with an empty key.
    QTest::newRow("empty diff") << QString() << Patches{};
}

void BitbucketApiServiceTest::cutsDiffIntoPatches()
{
    QFETCH(QString, diff);
    QFETCH(Patches, patches);
    // Static call: no server or account is involved.
    QCOMPARE(BitbucketApiService::parseDiffToPatches(diff), patches);
}

// Rows cover how getCommitFiles merges its two replies. Names and statuses come from the diffstat,
// with patches filled from the diff by path. The fixture diff has no section for run.sh, so that
// file has no patch. When the diffstat is empty or fails, the files come from the diff, are all
// "modified" and are counted from the hunks. Failures that leave nothing to read are raised as
// HttpError.
void BitbucketApiServiceTest::commitFiles_data()
{
    QTest::addColumn<FakeResponse>("diffstat");
    QTest::addColumn<FakeResponse>("diff");
    // A prefix of the critical message expected to be logged; an empty value means no message is
    // expected.
    QTest::addColumn<QString>("logged"); // "" when nothing is logged
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<bool>>("hasPatch");
    QTest::addColumn<bool>("countedFromDiff");
    QTest::addColumn<bool>("fails"); // nothing read, and the failure raised

    const FakeResponse diffstat = FakeResponse::json(fixture("diffstat.json"));
    const FakeResponse diff = FakeResponse::text(fixture("diff.txt"));
    const QStringList fixtureNames{QStringLiteral("src/a.c"), QStringLiteral("docs/new.md"),
                                   QStringLiteral("db/schema.sql"), QStringLiteral("run.sh")};
    const QStringList fixtureStatuses{QStringLiteral("modified"), QStringLiteral("added"), QStringLiteral("renamed"),
                                      QStringLiteral("modified")};
    const QStringList diffNames{QStringLiteral("src/a.c"), QStringLiteral("docs/new.md"),
                                QStringLiteral("db/schema.sql")};
    const QStringList allModified{QStringLiteral("modified"), QStringLiteral("modified"), QStringLiteral("modified")};

    QTest::newRow("diffstat and diff merged") << diffstat << diff << QString() << fixtureNames << fixtureStatuses
                                              << QList<bool>{true, true, true, false} << false << false;
    QTest::newRow("empty diffstat: files from the diff")
        << FakeResponse::json(R"({"values":[]})") << diff << QString() << diffNames << allModified
        << QList<bool>{true, true, true} << true << false;
    // A failed diffstat is logged and the diff still supplies the file list, so the call succeeds.
    QTest::newRow("diffstat fails: files from the diff")
        << FakeResponse::json("{}", 500) << diff << QStringLiteral("Failed to fetch diffstat: ") << diffNames
        << allModified << QList<bool>{true, true, true} << true << false;
    // A failed diff is logged; the diffstat's four files come back, each without a patch.
    QTest::newRow("diff fails: diffstat without patches")
        << diffstat << FakeResponse::text("boom", 500) << QStringLiteral("Failed to fetch diff content: ")
        << fixtureNames << fixtureStatuses << QList<bool>{false, false, false, false} << false << false;
    // "Failed to fetch d" is a shared prefix that matches both the diffstat and the diff-content
    // messages; commitFiles expects the diff message separately as well.
    QTest::newRow("both fail: raised") << FakeResponse::json("{}", 500) << FakeResponse::noReply()
                                       << QStringLiteral("Failed to fetch d") << QStringList() << QStringList()
                                       << QList<bool>{} << false << true;
    // A 429 on both requests must be raised rather than returned as an empty list, which would
    // look like a commit that changed nothing.
    QTest::newRow("rate limited: raised, not a commit without changes")
        << FakeResponse::json(
               R"({"type":"error","error":{"message":"Rate limit for this resource has been exceeded"}})", 429)
        << FakeResponse::text("Rate limit for this resource has been exceeded", 429)
        << QStringLiteral("Failed to fetch d") << QStringList() << QStringList() << QList<bool>{} << false << true;
    // With an empty diffstat the diff is the only source, so its failure is raised instead of
    // returning no files.
    QTest::newRow("empty diffstat, diff fails: raised")
        << FakeResponse::json(R"({"values":[]})") << FakeResponse::text("", 500)
        << QStringLiteral("Failed to fetch diff content: ") << QStringList() << QStringList() << QList<bool>{} << false
        << true;
}

void BitbucketApiServiceTest::commitFiles()
{
    QFETCH(FakeResponse, diffstat);
    QFETCH(FakeResponse, diff);
    QFETCH(QString, logged);
    QFETCH(QStringList, names);
    QFETCH(QStringList, statuses);
    QFETCH(QList<bool>, hasPatch);
    QFETCH(bool, countedFromDiff);
    QFETCH(bool, fails);

    m_server.route(commitBase + "/diffstat/" + hash, diffstat);
    m_server.route(commitBase + "/diff/" + hash, diff);
    BitbucketApiService service(m_server.url());
    // The message is anchored with "^" on the logged prefix. QtTest fails the test if an ignored
    // message never arrives, so this also checks that the failure is logged.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^") + logged));
    // Rows where both requests fail must log two messages, one per request; the extra expectation
    // covers the diff message.
    if (logged == "Failed to fetch d"_L1)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to fetch diff content: ")));
    // Raised rows end here: the call throws HttpError and no partial list is checked.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(
            HttpError,
            waitForTask(service.getCommitFiles(basicAccount(), QStringLiteral("octo"), QStringLiteral("hello"),
                                               QString::fromLatin1(hash))));
        return;
    }
    const QList<CommitFile> files = waitForTask(service.getCommitFiles(
        basicAccount(), QStringLiteral("octo"), QStringLiteral("hello"), QString::fromLatin1(hash)));

    QStringList gotNames;
    QStringList gotStatuses;
    QList<bool> gotPatches;
    for (const CommitFile &file : files) {
        gotNames.append(file.filename);
        gotStatuses.append(file.status);
        gotPatches.append(file.patch.has_value());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotStatuses, statuses);
    QCOMPARE(gotPatches, hasPatch);
    // Patch checks run only for rows whose first file has a patch. In both the diffstat and the
    // diff order, index 2 is db/schema.sql.
    if (!files.isEmpty() && files[0].patch) {
        // "-- x" and "++ x" lines of the SQL hunk are content.
        const CommitFile &sql = files[2];
        // The removed line "-- drop the old table" and the added line "++ counter" appear as "---
        // ..." and "+++ ..." in the patch and must stay in it.
        QVERIFY(sql.patch->contains(QStringLiteral("\n--- drop the old table\n+++ counter\n")));
        if (countedFromDiff) {
            // Counted from the diff: one added and one removed line each.
            QCOMPARE(sql.additions, 1);
            QCOMPARE(sql.deletions, 1);
            // Worked count for src/a.c from its hunk: "+    return 0;" and "+    ++ticks;" are 2
            // additions, "-    return 1;" is 1 deletion, and changes is 2 + 1 = 3.
            QCOMPARE(files[0].additions, 2);
            QCOMPARE(files[0].deletions, 1);
            QCOMPARE(files[0].changes, 3);
        } else {
            QCOMPARE(files[0].additions, 2); // the diffstat's counts stay
            // Status comes from the diffstat ("renamed") rather than the "modified" used for files
            // found only in the diff.
            QCOMPARE(sql.status, QStringLiteral("renamed"));
        }
        QVERIFY(files[0].patch->endsWith(QStringLiteral("+    ++ticks;\n "))); // final blank context line kept
    }
}

void BitbucketApiServiceTest::asksForDiffAndDiffstatAtOnce_data()
{
    // The same timing check runs for getCommitFiles and for getPullRequestFiles.
    QTest::addColumn<bool>("pullRequest");
    QTest::newRow("commit") << false;
    QTest::newRow("pull request") << true;
}

// On a slow host two round trips in a row per commit doubled the wait: the diff is asked for
// before the diffstat has answered (the fake holds that answer until the diff request arrives).
void BitbucketApiServiceTest::asksForDiffAndDiffstatAtOnce()
{
    QFETCH(bool, pullRequest);
    // Pull request paths hang off pullrequests/7 with no commit id, while commit paths append the
    // hash after diffstat/ and diff/.
    const QByteArray base = pullRequest ? commitBase + "/pullrequests/7" : commitBase;
    const QByteArray diffstatPath = base + (pullRequest ? "/diffstat" : "/diffstat/" + hash);
    const QByteArray diffPath = base + (pullRequest ? "/diff" : "/diff/" + hash);
    FakeResponse diffstat = FakeResponse::json(fixture("diffstat.json"));
    // The fake holds the diffstat answer until a request for diffPath has arrived, so a client
    // that sends the diff only after the diffstat answers still finishes, but only after delayMs.
    diffstat.answerAfter = diffPath;
    diffstat.delayMs = 3000; // on a client that waits, the answer comes anyway and the order shows it
    m_server.route(diffstatPath, diffstat);
    m_server.route(diffPath, FakeResponse::text(fixture("diff.txt")));
    BitbucketApiService service(m_server.url());
    const QString owner = QStringLiteral("octo");
    const QString name = QStringLiteral("hello");
    const CommitFileList files = pullRequest
        ? waitForTask(service.getPullRequestFiles(basicAccount(), owner, name, 7, 1, 30))
        : waitForTask(service.getCommitFiles(basicAccount(), owner, name, QString::fromLatin1(hash)));

    QCOMPARE(files.size(), 4);
    QVERIFY(files[0].patch);
    const QList<QByteArray> timeline = m_server.timeline();
    // Timeline entries start with "> " when a request arrives and "< " when an answer is sent; the
    // diff request must arrive before the diffstat answer goes out.
    QVERIFY2(timeline.indexOf("> " + diffPath) < timeline.indexOf("< " + diffstatPath), timeline.join(' ').constData());
    // One request each: the wait must not have caused a retry.
    QCOMPARE(m_server.requests().size(), 2);
}

void BitbucketApiServiceTest::pullRequestFiles()
{
    const QByteArray base = commitBase + "/pullrequests/7";
    BitbucketApiService service(m_server.url());
    // Every call here asks for page 1 with 30 files per page on pull request 7; only the account
    // varies.
    auto fetch = [&](std::optional<Account> account) {
        return waitForTask(
            service.getPullRequestFiles(account, QStringLiteral("octo"), QStringLiteral("hello"), 7, 1, 30));
    };

    m_server.route(base + "/diffstat", FakeResponse::json(fixture("diffstat.json")));
    m_server.route(base + "/diff", FakeResponse::text(fixture("diff.txt")));
    QList<CommitFile> files = fetch(std::nullopt);
    QCOMPARE(files.size(), 4);
    // The fixture diff has sections for the first three diffstat files, so only run.sh (index 3)
    // lacks a patch.
    QVERIFY(files[0].patch && files[2].patch && !files[3].patch);
    // The pull request diffstat carries an explicit page=1&pagelen=30 query, unlike the commit
    // diffstat.
    QCOMPARE(m_server.requests().at(0).target, base + "/diffstat?page=1&pagelen=30");

    // A diff that fails leaves the diffstat's files without patches; no files from the diff.
    m_server.route(base + "/diff", FakeResponse::text("", 500));
    // The pull request variant logs "PR diff content" in its message, unlike the commit path.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to fetch PR diff content: ")));
    // With an account, the 500 on the diff is only logged, and all four diffstat files still come
    // back.
    files = fetch(basicAccount());
    QCOMPARE(files.size(), 4);
    QVERIFY(!files[0].patch);

    m_server.route(base + "/diffstat", FakeResponse::json(R"({"values":[]})"));
    m_server.route(base + "/diff", FakeResponse::text(fixture("diff.txt")));
    // Unlike getCommitFiles, an empty pull request diffstat gives no files even though the diff
    // has three sections; there is no fallback to the diff here.
    QVERIFY(fetch(std::nullopt).isEmpty());

    // An anonymous refusal of the diff is raised, as is any failure of the diffstat.
    m_server.route(base + "/diffstat", FakeResponse::json(fixture("diffstat.json")));
    // Anonymous 404 on the diff alone is enough to raise ApiAuthException, even though the
    // diffstat succeeds.
    m_server.route(base + "/diff", FakeResponse::text("", 404));
    QVERIFY_THROWS_EXCEPTION(ApiAuthException, fetch(std::nullopt));
    // A 500 on the diffstat is raised as HttpError, while a 403 below is raised as
    // ApiAuthException.
    m_server.route(base + "/diffstat", FakeResponse::json("{}", 500));
    QVERIFY_THROWS_EXCEPTION(HttpError, fetch(std::nullopt));
    m_server.route(base + "/diffstat", FakeResponse::json("{}", 403));
    QVERIFY_THROWS_EXCEPTION(ApiAuthException, fetch(std::nullopt));

    // A commit's anonymous refusals are raised too, from either request.
    m_server.route(commitBase + "/diffstat/" + hash, FakeResponse::json("{}", 404));
    QVERIFY_THROWS_EXCEPTION(ApiAuthException,
                             waitForTask(service.getCommitFiles(std::nullopt, QStringLiteral("octo"),
                                                                QStringLiteral("hello"), QString::fromLatin1(hash))));
    m_server.route(commitBase + "/diffstat/" + hash, FakeResponse::json(fixture("diffstat.json")));
    // Here the diffstat succeeds and the anonymous 401 on the diff alone is raised.
    m_server.route(commitBase + "/diff/" + hash, FakeResponse::text("", 401));
    QVERIFY_THROWS_EXCEPTION(ApiAuthException,
                             waitForTask(service.getCommitFiles(std::nullopt, QStringLiteral("octo"),
                                                                QStringLiteral("hello"), QString::fromLatin1(hash))));
}

void BitbucketApiServiceTest::fileContent_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<FakeResponse>("reply");
    // "none" means the call returns an empty optional; the exception names mean the call must
    // throw that type.
    QTest::addColumn<QString>("expected"); // the text, "none", "ApiAuthException" or "HttpError"
    QTest::addColumn<bool>("logged");

    QTest::newRow("text") << false << FakeResponse::text("line\n\n") << QStringLiteral("line\n\n") << false;
    // An empty body is returned as no content rather than as an empty string.
    QTest::newRow("empty file") << false << FakeResponse::text("") << QStringLiteral("none") << false;
    QTest::newRow("folder listing") << true << FakeResponse::json(fixture("src_folder.json")) << QStringLiteral("none")
                                    << true;
    // A JSON reply alone does not mark a folder listing: both .json rows, including the one with
    // pagelen and values, come back as text.
    QTest::newRow("a .json file is text")
        << false << FakeResponse::json(R"({"values":[1]})") << QStringLiteral(R"({"values":[1]})") << false;
    QTest::newRow("a .json file with pagelen and values is text")
        << false << FakeResponse::json(R"({"pagelen":10,"values":[{"path":"a","type":"item"}]})")
        << QStringLiteral(R"({"pagelen":10,"values":[{"path":"a","type":"item"}]})") << false;
    // "\xc3\x28" is a UTF-8 lead byte followed by a byte that is not a continuation byte, so the
    // text cannot be decoded; the call gives none and logs.
    QTest::newRow("bad UTF-8") << false << FakeResponse::text("\xc3\x28") << QStringLiteral("none") << true;
    QTest::newRow("anonymous 404 raised")
        << false << FakeResponse::json(R"({"type":"error"})", 404) << QStringLiteral("ApiAuthException") << false;
    // With an account, a 401 is logged and gives none, whereas the anonymous 404 above is raised.
    QTest::newRow("account 401 gives none")
        << true << FakeResponse::json(R"({"type":"error"})", 401) << QStringLiteral("none") << true;
    QTest::newRow("no reply raised") << true << FakeResponse::noReply() << QStringLiteral("HttpError") << false;
}

void BitbucketApiServiceTest::fileContent()
{
    QFETCH(bool, withAccount);
    QFETCH(FakeResponse, reply);
    QFETCH(QString, expected);
    QFETCH(bool, logged);

    // The default response answers every path, so the file path built from "src" and "main" need
    // not be routed.
    m_server.setDefaultResponse(reply);
    BitbucketApiService service(m_server.url());
    const std::optional<Account> account = withAccount ? std::optional(basicAccount()) : std::nullopt;
    checkFileContent(
        [&] {
            return waitForTask(service.getFileContent(account, QStringLiteral("o"), QStringLiteral("r"),
                                                      QStringLiteral("src"), QStringLiteral("main")));
        },
        expected, logged);
    // The content request asks for text even when the reply is JSON or an error.
    QCOMPARE(m_server.lastRequest().header("Accept"), QByteArray("text/plain"));
}

void BitbucketApiServiceTest::escapesPathParts()
{
    // The route matches only this exact encoded path, so any other escaping gets no "right" reply.
    m_server.route("/repositories/my%20team/r%231/src/v1%3Fy/docs/a%20b%3Fc%23d%25.txt", FakeResponse::text("right"));
    BitbucketApiService service(m_server.url());
    // Owner, repository and ref are each escaped as one path segment, while the file path keeps
    // its "/". Worked example: "docs/a b?c#d%.txt" becomes "docs/a%20b%3Fc%23d%25.txt" and "v1?y"
    // becomes "v1%3Fy".
    const auto content =
        waitForTask(service.getFileContent(std::nullopt, QStringLiteral("my team"), QStringLiteral("r#1"),
                                           QStringLiteral("docs/a b?c#d%.txt"), QStringLiteral("v1?y")));
    QCOMPARE(content, std::optional<QString>(QStringLiteral("right")));
    // Comparing the full target shows "?" and "#" did not start a query or fragment.
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/repositories/my%20team/r%231/src/v1%3Fy/docs/a%20b%3Fc%23d%25.txt"));
}

void BitbucketApiServiceTest::fileAtBranchWithSlash_data()
{
    QTest::addColumn<FakeResponse>("branch");
    QTest::addColumn<FakeResponse>("tag");
    QTest::addColumn<QByteArrayList>("targets");
    const QByteArray repo = "/repositories/octo/hello";
    // Both rows serve branch.json from whichever lookup succeeds and expect this same commit path,
    // so the file is read at the commit id from that reply rather than at the ref name.
    const QByteArray atHash = repo + "/src/1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e/README.md";
    // When the branch lookup answers, the tag route (set to 500) must never be asked. In the tag
    // row a 404 on the branch makes the service try the tags path.
    QTest::newRow("branch") << FakeResponse::json(fixture("branch.json")) << FakeResponse::json("{}", 500)
                            << QByteArrayList{repo + "/refs/branches/feature/x", atHash};
    QTest::newRow("tag") << FakeResponse::json(R"({"type":"error"})", 404) << FakeResponse::json(fixture("branch.json"))
                         << QByteArrayList{repo + "/refs/branches/feature/x", repo + "/refs/tags/feature/x", atHash};
}

void BitbucketApiServiceTest::fileAtBranchWithSlash()
{
    QFETCH(FakeResponse, branch);
    QFETCH(FakeResponse, tag);
    QFETCH(QByteArrayList, targets);
    // Bitbucket reads src/feature/x/README.md as the ref "feature" and the path "x/README.md".
    m_server.route("/repositories/octo/hello/refs/branches/feature/x", branch);
    // Ref lookups keep the slash in "feature/x" as part of the path.
    m_server.route("/repositories/octo/hello/refs/tags/feature/x", tag);
    m_server.route("/repositories/octo/hello/src/1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e/README.md",
                   FakeResponse::text("# Hello\n"));
    BitbucketApiService service(m_server.url());
    const auto content =
        waitForTask(service.getFileContent(std::nullopt, QStringLiteral("octo"), QStringLiteral("hello"),
                                           QStringLiteral("README.md"), QStringLiteral("feature/x")));
    QCOMPARE(content, std::optional<QString>(QStringLiteral("# Hello\n")));
    QByteArrayList got;
    for (const RecordedRequest &request : m_server.requests())
        got.append(request.target);
    // Exact targets in order show that the branch is tried first, the tag second, and the file
    // read last at a commit id.
    QCOMPARE(got, targets);
}

void BitbucketApiServiceTest::readsEveryPage_data()
{
    const QByteArray repo = commitBase;
    // Start of a "next" link whose value begins with the literal text "{base}" followed by the
    // target given to pageOf.
    const QByteArray next = R"("next":"{base})";
    // Builds a page with pagelen 100 and count items, adding the "next" link only when nextTarget
    // is non-empty, so the last page of each row ends the paging.
    auto pageOf = [&](const QByteArray &item, int count, const QByteArray &nextTarget) {
        const QByteArray link = nextTarget.isEmpty() ? QByteArray() : next + nextTarget + "\",";
        return "{" + link + R"("pagelen":100,"values":)" + jsonList(item, count) + "}";
    };
    const QByteArray file = R"({"new":{"path":"a"},"old":{"path":"a"}})";
    // Each row expects the requests to follow "next" to the end and the totals to add up. Worked
    // totals: diffstat 100 + 7 = 107, comments 10 + 1 = 11 even though the first page is shorter
    // than pagelen, branches 2 + 2 = 4, pull request files 100 + 1 = 101, and commits 100 + 2 =
    // 102.
    addPagingRows({
        {"commit diffstat",
         "getCommitFiles",
         {pageOf(file, 100, repo + "/diffstat/" + hash + "?page=2"), pageOf(file, 7, "")},
         {"", ""},
         {repo + "/diffstat/" + hash, repo + "/diffstat/" + hash + "?page=2"},
         107},
        {"commit comments past the host's page of 10",
         "getCommitComments",
         {pageOf(fixture("comment.json"), 10, repo + "/commit/" + hash + "/comments?pagelen=100&page=2"),
          pageOf(fixture("comment.json"), 1, "")},
         {"", ""},
         {repo + "/commit/" + hash + "/comments?pagelen=100",
          repo + "/commit/" + hash + "/comments?pagelen=100&page=2"},
         11},
        {"branches past 100",
         "getBranches",
         {fixture("branches.json").replace("{", "{" + next + repo + "/refs/branches?pagelen=100&page=2\","),
          fixture("branches.json")},
         {"", ""},
         {repo + "/refs/branches?pagelen=100", repo + "/refs/branches?pagelen=100&page=2"},
         4},
        {"pull request files",
         "getPullRequestFiles",
         {pageOf(file, 100, repo + "/pullrequests/7/diffstat?page=2&pagelen=100"), pageOf(file, 1, "")},
         {"", ""},
         {repo + "/pullrequests/7/diffstat?page=1&pagelen=100", repo + "/pullrequests/7/diffstat?page=2&pagelen=100"},
         101},
        {"pull request commits, opaque page marks",
         "getPullRequestCommits",
         {pageOf(fixture("commit.json"), 100, repo + "/pullrequests/7/commits?pagelen=100&page=d1a2b3"),
          pageOf(fixture("commit.json"), 2, "")},
         {"", ""},
         {repo + "/pullrequests/7/commits?pagelen=100", repo + "/pullrequests/7/commits?pagelen=100&page=d1a2b3"},
         102},
        {"pull request comments without the deleted ones",
         "getPullRequestComments",
         {fixture("comments_with_deleted.json")
              .replace("\"pagelen\"", next + repo + "/pullrequests/7/comments?page=2&pagelen=100\",\"pagelen\""),
          fixture("comments_with_deleted.json")},
         {"", ""},
         {repo + "/pullrequests/7/comments?page=1&pagelen=100", repo + "/pullrequests/7/comments?page=2&pagelen=100"},
         2},
    });
}

void BitbucketApiServiceTest::readsEveryPage()
{
    // getCommitFiles and getPullRequestFiles also fetch a diff on every run; these empty text
    // routes answer those requests.
    m_server.route(commitBase + "/diff/" + hash, FakeResponse::text(""));
    m_server.route(commitBase + "/pullrequests/7/diff", FakeResponse::text(""));
    BitbucketApiService service(m_server.url());
    verifyPagingRow(service, m_server, PlatformCall(), false);
}

void BitbucketApiServiceTest::readsDraftsAndEveryState()
{
    // One ordinary and one draft pull request in a single page, served on every path.
    m_server.setDefaultResponse(FakeResponse::json(R"({"pagelen":30,"values":[)" + fixture("pullrequest.json") + ","
                                                   + fixture("pullrequest_draft.json") + "]}"));
    BitbucketApiService service(m_server.url());
    const QList<PullRequest> pulls = waitForTask(service.getRepositoryPullRequests(
        std::nullopt, QStringLiteral("octo"), QStringLiteral("hello"), 1, 30, QStringLiteral("all")));
    QCOMPARE(pulls.size(), 2);
    QVERIFY(!pulls[0].draft);
    QVERIFY(pulls[1].draft);
    QVERIFY(m_server.lastRequest().query().endsWith("&state=OPEN&state=MERGED&state=DECLINED&state=SUPERSEDED"));
}

void BitbucketApiServiceTest::anonymousRefusals()
{
    // Every path answers 404 with a Bitbucket error body.
    m_server.setDefaultResponse(FakeResponse::json(R"({"type":"error","error":{"message":"Not found"}})", 404));
    BitbucketApiService service(m_server.url());
    // Without an account, the 404 from every operation must surface as ApiAuthException.
    verifyEveryOperationThrows<ApiAuthException>(service, PlatformCall());
    PlatformCall withAccount;
    withAccount.account = basicAccount();
    // With an account, the same 404 on getBranches is a plain HttpError, so the auth exception is
    // tied to the call having no account.
    QVERIFY_THROWS_EXCEPTION(HttpError, callPlatformOperation(service, QStringLiteral("getBranches"), withAccount));
}

// Bitbucket answers a pull request's diffstat and diff with a 302 to those of its commit
// range, and names the next page with its public address, whichever address the app uses.
void BitbucketApiServiceTest::pullRequestFilesThroughTheRedirect()
{
    // The service is built on the fake's URL plus "/2.0", so every route here carries that prefix.
    const QByteArray api = "/2.0";
    const QByteArray range = api + commitBase + "/diffstat/octo/hello:ee29727266d0%0D8c26574ba5fb";
    const QByteArray rangeQuery = "from_pullrequest_id=7&topic=true";
    // The redirect's Location uses the fake's own address, so following it comes back to this
    // server.
    const QByteArray base = m_server.url().toLatin1();
    FakeResponse toRange = FakeResponse::text("", 302);
    toRange.headers.append({"Location", base + range + "?" + rangeQuery});
    m_server.route(api + commitBase + "/pullrequests/7/diffstat", toRange);
    const QByteArray file = R"({"status":"modified","new":{"path":"a"},"old":{"path":"a"}})";
    // Answers only the range path. The first page holds two files and a "next" link on the public
    // api.bitbucket.org address, and a request with page=2 gets the last file. Other paths fall
    // through to the routes.
    m_server.setResponder([&](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (request.path() != range)
            return std::nullopt;
        if (!request.query().contains("page=2"))
            return FakeResponse::json(R"({"next":"https://api.bitbucket.org)" + range + "?" + rangeQuery
                                      + R"(&page=2","values":)" + jsonList(file, 2) + "}");
        return FakeResponse::json(R"({"values":)" + jsonList(file, 1) + "}");
    });
    m_server.route(api + commitBase + "/pullrequests/7/diff",
                   FakeResponse::text("diff --git a/a b/a\n@@ -1 +1 @@\n-x\n+y\n"));

    // The expected targets show the page=2 request arriving at this fake, not at the public host
    // named in the "next" link.
    BitbucketApiService service(m_server.url() + QString::fromLatin1(api));
    const CommitFileList files = waitForTask(
        service.getPullRequestFiles(bearerAccount(), QStringLiteral("octo"), QStringLiteral("hello"), 7, 1, 100));
    // 2 files from the first range page plus 1 from the second give 3, and the list is not marked
    // incomplete.
    QCOMPARE(files.size(), 3);
    QVERIFY(!files.incomplete);
    // The pull request diff route still supplies the patch, keyed by path "a", as in the diffstat
    // entries.
    QCOMPARE(files[0].patch, std::optional<QString>(QStringLiteral("@@ -1 +1 @@\n-x\n+y")));
    QByteArrayList targets;
    for (const RecordedRequest &request : m_server.requests()) {
        // Only JSON requests are collected; the text/plain diff request is left out of the target
        // list.
        if (request.header("Accept") != "text/plain")
            targets.append(request.target);
        // Every request, including the redirected one and the next page, must keep the Bearer
        // header.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer ATBB-secret"));
    }
    // Qt's network layer sometimes sends the redirected request once more when the diff is
    // under way beside it; what the service asks for is each of these, in this order.
    QByteArrayList distinct;
    // Removing repeats while keeping the first-seen order leaves the sequence of distinct targets
    // to compare.
    for (const QByteArray &target : std::as_const(targets)) {
        if (!distinct.contains(target))
            distinct.append(target);
    }
    targets = distinct;
    QCOMPARE(targets,
             (QByteArrayList{api + commitBase + "/pullrequests/7/diffstat?page=1&pagelen=100", range + "?" + rangeQuery,
                             range + "?" + rangeQuery + "&page=2"}));
}

// Creates a QCoreApplication without a GUI, which provides the event loop that waitForTask and the
// network calls run in.
QTEST_GUILESS_MAIN(BitbucketApiServiceTest)
#include "bitbucket_api_service_test.moc"
