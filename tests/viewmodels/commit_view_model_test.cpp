// The commits pane's view model against a fake Git host in GitHub's shapes behind the real
// GitApiService, and a temporary clone read by the real git. Nothing here needs the backend.
#include "core/services/agent_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/viewmodels/commit_view_model.h"
#include "support/fake_http_server.h"
#include "support/github_fixture.h"
#include "support/recording_dialogs.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using testsupport::waitForTask;

namespace {

// The paths the fake host routes and counts; requestsFor narrows a count by a query fragment such
// as "page=1" or "sha=dev".
const QByteArray CommitsPath = "/repos/octo/app/commits";
const QByteArray BranchesPath = "/repos/octo/app/branches";

// A value that is not an array goes through toObject, so a scalar would be sent as an empty
// object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The minimal list entry the view model reads; message, author and date are the same for each sha,
// so tests tell commits apart only by sha.
QJsonObject commitJson(const QString &sha)
{
    return {{"sha"_L1, sha},
            {"html_url"_L1, QStringLiteral("https://github.com/octo/app/commit/") + sha},
            {"commit"_L1,
             QJsonObject{{"message"_L1, QStringLiteral("Change ") + sha},
                         {"author"_L1,
                          QJsonObject{{"name"_L1, QStringLiteral("Ada")},
                                      {"date"_L1, QStringLiteral("2026-03-05T10:00:00Z")}}}}}};
}

// A page of GitHub's commit list: `count` commits named "<prefix>-<n>".
FakeResponse commitPage(const QString &prefix, int count, int delayMs = 0)
{
    // commitPage("a", 3) lists shas a-0, a-1 and a-2; a delay holds the answer back so a later
    // request can overtake it.
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(commitJson(QStringLiteral("%1-%2").arg(prefix).arg(i)));
    FakeResponse response = FakeResponse::json(json(list));
    response.delayMs = delayMs;
    return response;
}

// The counts stay at two additions whatever the patch says; only the patch text and status drive
// what these tests check.
QJsonObject fileJson(const QString &path, const QString &status, const QString &patch)
{
    return {{"filename"_L1, path}, {"status"_L1, status}, {"additions"_L1, 2},
            {"deletions"_L1, 0},   {"changes"_L1, 2},     {"patch"_L1, patch}};
}

// GitHub's commit object with its files.
FakeResponse commitWithFiles(const QString &sha, const QList<QJsonObject> &files, int delayMs = 0)
{
    // The single-commit answer is the list entry plus a files array, so an empty list gives a
    // commit with no files.
    QJsonObject commit = commitJson(sha);
    QJsonArray list;
    for (const QJsonObject &file : files)
        list.append(file);
    commit.insert("files"_L1, list);
    FakeResponse response = FakeResponse::json(json(commit));
    response.delayMs = delayMs;
    return response;
}

// The body is always "Not Found"; only the status changes.
FakeResponse refusal(int status)
{
    return FakeResponse::json(R"({"message":"Not Found"})", status);
}

// Only the sha matters to the host, because the commit and comment routes are built from it.
Commit commitNamed(const QString &sha)
{
    return Commit{sha, QStringLiteral("Change ") + sha, QStringLiteral("Ada"), std::nullopt, std::nullopt};
}

// One commits pane: the real services over the fake host, a backend client that reaches
// nothing (the agent list is not needed here) and the clone at `localPath`.
struct Pane {
    // Members are built in declaration order, so app and git exist before vendor and agents take
    // them, and stagedDir exists before stagedFiles reads its path; reordering the fields would
    // hand out references to objects not yet built.
    explicit Pane(FakeHttpServer &host, std::optional<Account> account = std::nullopt, QString localPath = {})
        : app(records::unreachableSettings())
        , git(host.url())
        , vendor(app.service(), records::unreachableSettings())
        , agents(app.service(), git, vendor)
        , stagedFiles(stagedDir.path())
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = QStringLiteral("app");
        repository.fullName = QStringLiteral("octo/app");
        repository.url = QStringLiteral("https://github.com/octo/app");
        // Made last, in the body, because it keeps references to every service; as the last field
        // it is also destroyed first, before anything it points at.
        model = std::make_unique<CommitViewModel>(
            repository, account, localPath,
            CommitViewModel::Services{git, gitCli, app.service(), agents, stagedFiles, dialogs});
    }

    // The model's commits in list order, so a comparison shows both order and content.
    QStringList shas() const
    {
        QStringList list;
        for (const Commit &commit : model->commits())
            list.append(commit.sha);
        return list;
    }

    records::TestApp app;
    GitApiService git;
    GitCliService gitCli;
    CloudVendorApiService vendor;
    AgentService agents;
    QTemporaryDir stagedDir;
    StagedFileStorageService stagedFiles;
    RecordingDialogs dialogs;
    std::unique_ptr<CommitViewModel> model;
};

} // namespace

class CommitViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test starts a git process.
    void initTestCase() { TempGitRepo::isolateProcessEnvironment(); }
    // Each test starts with a host that has no routes, queue or recorded requests, so counts such
    // as the two requests in asksForANextPageOnce start from zero.
    void init() { m_host.reset(); }

    void pages_data();
    void pages();
    void asksForANextPageOnce();
    void promptsForSignInAndReloadsWithAnAccount();
    void filtersByBranch();
    void selectsACommitsFilesAndComments();
    void wholeFileCache_data();
    void wholeFileCache();
    void dropsLateAnswers_data();
    void dropsLateAnswers();
    void keepsAChoiceMadeWhileTheHistoryLoads();
    void showsStagedFiles();
    void titlesAStagedReview_data();
    void titlesAStagedReview();

private:
    FakeHttpServer m_host;
};

// Pages hold 30 commits (per_page=30), and a full page means more may follow. A 30 then 7 gives
// page 2, 37 commits and no more; a failed second page leaves page 1 with more still to fetch.
void CommitViewModelTest::pages_data()
{
    QTest::addColumn<int>("firstCount");
    QTest::addColumn<int>("secondStatus"); // 0: no second page is asked for
    QTest::addColumn<int>("secondCount");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("commits");
    QTest::addColumn<bool>("failed");

    QTest::newRow("a full page, then an empty one") << 30 << 200 << 0 << 2 << false << 30 << false;
    QTest::newRow("a full page, then a short one") << 30 << 200 << 7 << 2 << false << 37 << false;
    QTest::newRow("a short page ends the history") << 29 << 0 << 0 << 1 << false << 29 << false;
    QTest::newRow("a failed next page goes back a page") << 30 << 500 << 0 << 1 << true << 30 << true;
}

void CommitViewModelTest::pages()
{
    QFETCH(int, firstCount);
    QFETCH(int, secondStatus);
    QFETCH(int, secondCount);
    QFETCH(int, page);
    QFETCH(bool, hasMore);
    QFETCH(int, commits);
    QFETCH(bool, failed);

    // Queued answers go to requests in order: the first load takes the first page, the next-page
    // call the second.
    m_host.enqueue(commitPage(QStringLiteral("a"), firstCount));
    if (secondStatus == 200)
        m_host.enqueue(commitPage(QStringLiteral("b"), secondCount));
    else if (secondStatus)
        m_host.enqueue(FakeResponse::json(R"({"message":"boom"})", secondStatus));
    Pane pane(m_host, githubAccount());

    waitForTask(pane.model->loadCommits());
    // A first page of exactly 30 is full, so hasMore is true only then.
    QCOMPARE(pane.model->hasMore(), firstCount == 30);
    // Called even when hasMore is false; in those rows no second request goes out, which the count
    // below checks.
    waitForTask(pane.model->loadMoreCommits());

    QCOMPARE(requestsFor(m_host, CommitsPath), secondStatus ? 2 : 1);
    QCOMPARE(requestsFor(m_host, CommitsPath, "page=1"), 1);
    if (secondStatus)
        QCOMPARE(requestsFor(m_host, CommitsPath, "page=2"), 1);
    QVERIFY(requestsFor(m_host, CommitsPath, "per_page=30") > 0);
    QCOMPARE(pane.model->page(), page);
    QCOMPARE(pane.model->hasMore(), hasMore);
    QCOMPARE(pane.model->commits().size(), commits);
    QCOMPARE(!pane.model->error().isEmpty(), failed);
    QVERIFY(!pane.model->isLoadingMore());
    // 30 from the first page plus 3 from the retried page 2 gives 33.
    if (failed) {
        // The next attempt asks for the same page again.
        m_host.enqueue(commitPage(QStringLiteral("c"), 3));
        waitForTask(pane.model->loadMoreCommits());
        QCOMPARE(requestsFor(m_host, CommitsPath, "page=2"), 2);
        QCOMPARE(pane.model->commits().size(), 33);
    }
}

// The second page is held back 200 ms, so the second call arrives while the first is still
// waiting; it must join that load rather than ask again, giving 30 + 30 = 60 commits from two
// requests.
void CommitViewModelTest::asksForANextPageOnce()
{
    m_host.enqueue(commitPage(QStringLiteral("a"), 30));
    m_host.enqueue(commitPage(QStringLiteral("b"), 30, 200));
    Pane pane(m_host, githubAccount());
    waitForTask(pane.model->loadCommits());

    auto first = pane.model->loadMoreCommits();
    auto second = pane.model->loadMoreCommits();
    QVERIFY(pane.model->isLoadingMore());
    // Awaited in reverse order, so the second call finishing is not enough by itself to make the
    // first one end.
    waitForTask(std::move(second));
    waitForTask(std::move(first));

    QCOMPARE(requestsFor(m_host, CommitsPath, "page=2"), 1);
    QCOMPARE(m_host.requests().size(), 2);
    QCOMPARE(pane.model->page(), 2);
    QCOMPARE(pane.model->commits().size(), 60);
}

// With no account, a 404 on the commits and branches is shown as a sign-in prompt with its own
// message, not as an error.
void CommitViewModelTest::promptsForSignInAndReloadsWithAnAccount()
{
    m_host.route(CommitsPath, refusal(404));
    m_host.route(BranchesPath, refusal(404));
    Pane pane(m_host);
    waitForTask(pane.model->initialize());

    QVERIFY(pane.model->needsAuthentication());
    QCOMPARE(pane.model->authMessage(),
             std::optional<QString>(
                 QStringLiteral("Repository not found \u2014 it may be private or require authentication")));
    QVERIFY(pane.model->error().isEmpty());
    QVERIFY(pane.model->branches().isEmpty());
    QVERIFY(!pane.model->selectedCommit());

    // The same account again changes nothing while no prompt shows.
    m_host.route(CommitsPath, commitPage(QStringLiteral("a"), 2));
    // A route answers every request to its path, which replaces the refusals set up above.
    m_host.route(BranchesPath, FakeResponse::json(R"([{"name":"main"},{"name":"dev"}])"));
    m_host.route("/repos/octo/app/commits/a-0", commitWithFiles(QStringLiteral("a-0"), {}));
    m_host.route("/repos/octo/app/commits/a-0/comments", FakeResponse::json("[]"));
    // While the prompt shows, a new account clears it and reloads the commits and branches, then
    // selects the first commit and loads its files and comments without a task the test can await,
    // hence the QTRY checks.
    pane.model->updateAccount(githubAccount());

    QVERIFY(!pane.model->needsAuthentication());
    QVERIFY(!pane.model->authMessage());
    QTRY_COMPARE(pane.shas(), QStringList({QStringLiteral("a-0"), QStringLiteral("a-1")}));
    QTRY_COMPARE(pane.model->branches(), QStringList({QStringLiteral("main"), QStringLiteral("dev")}));
    QTRY_COMPARE(pane.model->selectedCommit().value_or(Commit()).sha, QStringLiteral("a-0"));
    QTRY_VERIFY(!pane.model->isLoadingFiles() && !pane.model->isLoadingComments());
    // The reload sends the account's token as a bearer header.
    QCOMPARE(m_host.lastRequest().header("Authorization"), QByteArray("Bearer token-1"));
    // Two first pages: the refused one and the one after the account arrived.
    QCOMPARE(requestsFor(m_host, CommitsPath, "page=1"), 2);

    // Without a prompt a new account loads nothing again (a load would have begun by now).
    pane.model->updateAccount(githubAccount());
    // Checked at once, with no wait: a reload would already have set isLoading.
    QVERIFY(!pane.model->isLoading());
}

// An empty first page is enough, because only the query of each request is under test.
void CommitViewModelTest::filtersByBranch()
{
    m_host.route(CommitsPath, commitPage(QStringLiteral("a"), 0));
    Pane pane(m_host, githubAccount());
    waitForTask(pane.model->loadCommits());
    QVERIFY(!m_host.lastRequest().query().contains("sha="));

    // selectBranch starts a new first-page load with the branch in the sha parameter.
    pane.model->selectBranch(QStringLiteral("dev"));
    QCOMPARE(pane.model->selectedBranch(), std::optional<QString>(QStringLiteral("dev")));
    QTRY_COMPARE(requestsFor(m_host, CommitsPath, "sha=dev"), 1);
    QTRY_VERIFY(!pane.model->isLoading());
    QVERIFY(m_host.lastRequest().query().split('&').contains("page=1"));

    pane.model->selectBranch(std::nullopt);
    // Three loads in all: the unfiltered first load, the one for dev, and this one without a
    // branch.
    QTRY_COMPARE(requestsFor(m_host, CommitsPath), 3);
    QVERIFY(!m_host.lastRequest().query().contains("sha="));
    // The answer too: a pane that goes with a load on its way leaves it waiting for ever.
    QTRY_VERIFY(!pane.model->isLoading());
}

// c2's files and comments both fail with 500, so the second selection shows both errors.
void CommitViewModelTest::selectsACommitsFilesAndComments()
{
    m_host.route(
        "/repos/octo/app/commits/c1",
        commitWithFiles(
            QStringLiteral("c1"),
            {fileJson(QStringLiteral("src/b.cpp"), QStringLiteral("modified"), QStringLiteral("@@ -1 +1,2 @@\n a\n+b")),
             fileJson(QStringLiteral("src/a.cpp"), QStringLiteral("removed"), QStringLiteral("@@ -1 +0,0 @@\n-a"))}));
    m_host.route("/repos/octo/app/commits/c1/comments",
                 FakeResponse::json(R"([{"id":7,"body":"Nice","user":{"login":"bob"},"path":"src/b.cpp","line":2}])"));
    m_host.route("/repos/octo/app/commits/c2", FakeResponse::json(R"({"message":"boom"})", 500));
    m_host.route("/repos/octo/app/commits/c2/comments", FakeResponse::json(R"({"message":"boom"})", 500));
    Pane pane(m_host, githubAccount());

    waitForTask(pane.model->selectCommit(commitNamed(QStringLiteral("c1"))));
    QCOMPARE(pane.model->files().size(), 2);
    QCOMPARE(pane.model->fileTree().size(), 1);                                  // the "src" folder
    QCOMPARE(pane.model->selectedFile()->filename, QStringLiteral("src/b.cpp")); // the host's first, not the tree's
    QCOMPARE(pane.model->diffLines().size(), 3);
    QCOMPARE(pane.model->additionLineNumbers(), QSet<int>({2}));
    QVERIFY(pane.model->canShowFullContext());
    QCOMPARE(pane.model->comments().size(), 1);
    QCOMPARE(pane.model->comments().first().author, QStringLiteral("bob"));

    waitForTask(pane.model->selectFile(pane.model->files().at(1)));
    QVERIFY(!pane.model->canShowFullContext()); // a removed file has no whole text

    // The tab is chosen before the next commit is selected; the selection keeps it.
    pane.model->setSelectedTabIndex(1);
    waitForTask(pane.model->selectCommit(commitNamed(QStringLiteral("c2"))));
    QCOMPARE(pane.model->selectedTabIndex(), 1);
    QVERIFY(pane.model->filesError().has_value());
    QVERIFY(pane.model->commentsError().has_value());
    QVERIFY(pane.model->files().isEmpty());
    QVERIFY(!pane.model->selectedFile());
    QVERIFY(!pane.model->isLoadingFiles());
    QVERIFY(!pane.model->isLoadingComments());
}

// Answers that are final are cached: text, a 404, or an array that marks a folder. A lost
// connection or a 502 is not cached, so switching to full context again asks the host again.
void CommitViewModelTest::wholeFileCache_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("askedAgain");
    QTest::addColumn<int>("lines");

    // Sent base64-encoded in a content field, the shape the host uses for file contents.
    const QByteArray content = QByteArray("one\ntwo\n").toBase64();
    QTest::newRow("a text is kept") << FakeResponse::json("{\"content\":\"" + content + "\"}") << false << 3;
    QTest::newRow("no such file is kept as none") << refusal(404) << false << 0;
    QTest::newRow("a folder is kept as none") << FakeResponse::json(R"([{"name":"x"}])") << false << 0;
    QTest::newRow("a lost connection is asked again") << FakeResponse::noReply() << true << 0;
    QTest::newRow("a server error is asked again") << FakeResponse::json("{}", 502) << true << 0;
}

void CommitViewModelTest::wholeFileCache()
{
    QFETCH(FakeResponse, answer);
    QFETCH(bool, askedAgain);
    QFETCH(int, lines);
    const QByteArray contentPath = "/repos/octo/app/contents/src/b.cpp";
    m_host.route("/repos/octo/app/commits/c1",
                 commitWithFiles(QStringLiteral("c1"),
                                 {fileJson(QStringLiteral("src/b.cpp"), QStringLiteral("added"),
                                           QStringLiteral("@@ -0,0 +1,2 @@\n+one\n+two"))}));
    m_host.route("/repos/octo/app/commits/c1/comments", FakeResponse::json("[]"));
    m_host.route(contentPath, answer);
    Pane pane(m_host, githubAccount());
    waitForTask(pane.model->selectCommit(commitNamed(QStringLiteral("c1"))));

    QList<int> asked;
    // Two switches to full context and back; the request count after each shows whether the first
    // answer was kept.
    for (int round = 0; round < 2; ++round) {
        waitForTask(pane.model->setViewMode(DiffViewMode::fullContext));
        QVERIFY(!pane.model->isLoadingFullContext());
        // The whole text is read at the selected commit's sha.
        asked.append(requestsFor(m_host, contentPath, "ref=c1"));
        waitForTask(pane.model->setViewMode(DiffViewMode::diff));
    }
    QVERIFY(asked[0] > 0);
    QCOMPARE(asked[1] > asked[0], askedAgain);
    // Cache keys join the sha and the path with a colon.
    QCOMPARE(pane.model->fullFileContentCache().contains(QStringLiteral("c1:src/b.cpp")), !askedAgain);

    waitForTask(pane.model->setViewMode(DiffViewMode::fullContext));
    const QList<FullContextLine> shown = pane.model->fullContextLines();
    QCOMPARE(shown.size(), lines);
    if (lines) {
        QCOMPARE(shown.at(0), (FullContextLine{1, QStringLiteral("one"), true}));
        QCOMPARE(shown.at(1), (FullContextLine{2, QStringLiteral("two"), true}));
        QCOMPARE(shown.at(2), (FullContextLine{3, QString(), false}));
    }
}

void CommitViewModelTest::dropsLateAnswers_data()
{
    QTest::addColumn<QString>("race");
    QTest::newRow("files of an earlier commit") << QStringLiteral("commit");
    QTest::newRow("history of an earlier branch") << QStringLiteral("branch");
    QTest::newRow("a next page of the list a refresh replaced") << QStringLiteral("page");
    QTest::newRow("a first page asked for twice") << QStringLiteral("twice");
}

// The slow host answers the earlier request last; the newer state must win whatever it says.
void CommitViewModelTest::dropsLateAnswers()
{
    QFETCH(QString, race);
    Pane pane(m_host, githubAccount());
    CommitViewModel &model = *pane.model;

    // The slow commit's files arrive 300 ms after the fast one's, and the default "[]" answers
    // both comment requests.
    if (race == "commit"_L1) {
        m_host.route("/repos/octo/app/commits/slow",
                     commitWithFiles(QStringLiteral("slow"),
                                     {fileJson(QStringLiteral("old.cpp"), QStringLiteral("added"),
                                               QStringLiteral("@@ -0,0 +1 @@\n+x"))},
                                     300));
        m_host.route("/repos/octo/app/commits/fast",
                     commitWithFiles(QStringLiteral("fast"),
                                     {fileJson(QStringLiteral("new.cpp"), QStringLiteral("added"),
                                               QStringLiteral("@@ -0,0 +1 @@\n+y"))}));
        m_host.setDefaultResponse(FakeResponse::json("[]"));
        auto earlier = model.selectCommit(commitNamed(QStringLiteral("slow")));
        waitForTask(model.selectCommit(commitNamed(QStringLiteral("fast"))));
        waitForTask(std::move(earlier));
        QCOMPARE(model.selectedCommit()->sha, QStringLiteral("fast"));
        QCOMPARE(model.files().size(), 1);
        QCOMPARE(model.files().first().filename, QStringLiteral("new.cpp"));
        QCOMPARE(model.selectedFile()->filename, QStringLiteral("new.cpp"));
    } else if (race == "branch"_L1) {
        // Queue order hands the slow page to the unfiltered load and the fast page to the branch
        // load that starts after it.
        m_host.enqueue(commitPage(QStringLiteral("slow"), 3, 300));
        m_host.enqueue(commitPage(QStringLiteral("fast"), 2));
        m_host.setDefaultResponse(FakeResponse::json("[]"));
        auto earlier = model.loadCommits();
        model.selectBranch(QStringLiteral("fast"));
        waitForTask(std::move(earlier));
        QTRY_COMPARE(requestsFor(m_host, CommitsPath, "sha=fast"), 1);
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(pane.shas(), QStringList({QStringLiteral("fast-0"), QStringLiteral("fast-1")}));
    } else if (race == "page"_L1) {
        // The refresh gets page c, which has 4 commits, so the list ends at page 1 with no more to
        // load, although the slow page b arrives later.
        m_host.enqueue(commitPage(QStringLiteral("a"), 30));
        m_host.enqueue(commitPage(QStringLiteral("b"), 30, 300));
        m_host.enqueue(commitPage(QStringLiteral("c"), 4));
        waitForTask(model.loadCommits());
        auto more = model.loadMoreCommits();
        waitForTask(model.loadCommits());
        waitForTask(std::move(more));
        QCOMPARE(model.commits().size(), 4);
        QCOMPARE(model.page(), 1);
        QVERIFY(!model.hasMore());
        QVERIFY(!model.isLoadingMore());
        QVERIFY(model.error().isEmpty());
    } else {
        // Only one page is queued, and it is delayed 200 ms; a second request would get no queued
        // answer, so exactly one request shows the two calls shared one load.
        m_host.enqueue(commitPage(QStringLiteral("a"), 5, 200));
        auto first = model.loadCommits();
        auto second = model.loadCommits();
        waitForTask(std::move(second));
        waitForTask(std::move(first));
        QCOMPARE(requestsFor(m_host, CommitsPath), 1);
        QCOMPARE(model.commits().size(), 5);
        QVERIFY(!model.isLoading());
    }
}

// The commit list arrives 200 ms late, and the commit picked in the meantime must stay selected
// after the list lands.
void CommitViewModelTest::keepsAChoiceMadeWhileTheHistoryLoads()
{
    m_host.route(CommitsPath, commitPage(QStringLiteral("a"), 2, 200));
    m_host.setDefaultResponse(FakeResponse::json("[]"));
    m_host.route("/repos/octo/app/commits/picked", commitWithFiles(QStringLiteral("picked"), {}));
    Pane pane(m_host, githubAccount());
    auto loading = pane.model->initialize();
    waitForTask(pane.model->selectCommit(commitNamed(QStringLiteral("picked"))));
    waitForTask(std::move(loading));
    QCOMPARE(pane.model->commits().size(), 2);
    QCOMPARE(pane.model->selectedCommit()->sha, QStringLiteral("picked"));
}

void CommitViewModelTest::showsStagedFiles()
{
    // a.txt is changed and staged; tool.sh gets a staged executable bit with no change to its
    // text, so two files are staged.
    TempGitRepo repo;
    QVERIFY2(repo.isValid(), qPrintable(repo.error()));
    QVERIFY(repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}, {QStringLiteral("tool.sh"), "echo\n"}}));
    QVERIFY(repo.write(QStringLiteral("a.txt"), "one\ntwo\n"));
    QVERIFY(repo.git({QStringLiteral("update-index"), QStringLiteral("--chmod=+x"), QStringLiteral("tool.sh")}));
    QVERIFY(repo.stage({QStringLiteral("a.txt")}));
    m_host.setDefaultResponse(FakeResponse::json("[]"));
    Pane pane(m_host, githubAccount(), repo.path());
    QVERIFY(pane.model->hasLocalPath());

    waitForTask(pane.model->selectStagedFiles());
    QVERIFY(pane.model->isStagedSelected());
    QVERIFY(!pane.model->selectedCommit());
    QCOMPARE(pane.model->files().size(), 2);
    QVERIFY(pane.model->canReviewStagedFiles());
    QCOMPARE(pane.model->stagedReviewAction(), CommitViewModel::StagedReviewAction::review);
    QCOMPARE(pane.model->selectedFile()->filename, QStringLiteral("a.txt"));
    QCOMPARE(pane.model->additionLineNumbers(), QSet<int>({2}));
    QVERIFY(!pane.model->files().first().patch); // the list keeps none: each selection reads it
    QVERIFY(!pane.model->canShowFullContext());  // the host has no staged text

    // A mode change alone has no hunk: the file shows an empty diff.
    waitForTask(pane.model->selectFile(pane.model->files().at(1)));
    QCOMPARE(pane.model->selectedFile()->filename, QStringLiteral("tool.sh"));
    QVERIFY(!pane.model->selectedFile()->patch);
    QVERIFY(pane.model->diffLines().isEmpty());

    // A name that is not UTF-8 is shown readably and its diff read by git's own bytes.
    QVERIFY2(repo.writeRawName("caf\xe9.txt", "x\n") && repo.stageAll(), qPrintable(repo.error()));
    waitForTask(pane.model->selectStagedFiles());
    // Staging all takes back the mode change, which the working tree does not have.
    QCOMPARE(pane.model->files().size(), 2);
    // Index 1 is the new file, since a.txt sorts first.
    waitForTask(pane.model->selectFile(pane.model->files().at(1)));
    QCOMPARE(pane.model->selectedFile()->filename, QStringLiteral("café.txt"));
    // A new file with one line gives a single hunk with no old lines.
    QCOMPARE(pane.model->selectedFile()->patch.value_or(QString()), QStringLiteral("@@ -0,0 +1 @@\n+x"));
}

// The month comes before the day in the title, and neither has a leading zero.
void CommitViewModelTest::titlesAStagedReview_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("title");
    QTest::newRow("no leading zeros") << QDate(2026, 3, 5) << QStringLiteral("Staged Review 3/5/2026");
    QTest::newRow("two-digit month and day") << QDate(2026, 12, 31) << QStringLiteral("Staged Review 12/31/2026");
}

void CommitViewModelTest::titlesAStagedReview()
{
    QFETCH(QDate, date);
    QFETCH(QString, title);
    QCOMPARE(CommitViewModel::stagedReviewTitle(date), title);
}

// Runs without a GUI application; the event loop still drives the fake host and the git processes.
QTEST_GUILESS_MAIN(CommitViewModelTest)
#include "commit_view_model_test.moc"
