// The pull-requests pane's view model against a fake Git host in GitHub's shapes behind the
// real GitApiService.
#include "core/services/git_api_service.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "support/fake_http_server.h"
#include "support/github_fixture.h"
#include "support/task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using testsupport::waitForTask;

namespace {

// The list endpoint of the octo/app repository that every Pane uses; requestsFor counts hits on it
// by query.
const QByteArray PullsPath = "/repos/octo/app/pulls";

QByteArray json(const QJsonArray &list)
{
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A minimal pull request in GitHub's list shape. id is 1000 plus the number, matching pullNamed,
// so a pull selected directly equals the listed one.
QJsonObject pullJson(int number, const QString &state = QStringLiteral("open"))
{
    return {{QStringLiteral("id"), 1000 + number},
            {QStringLiteral("number"), number},
            {QStringLiteral("title"), QStringLiteral("Pull %1").arg(number)},
            {QStringLiteral("state"), state},
            {QStringLiteral("html_url"), QStringLiteral("https://github.com/octo/app/pull/%1").arg(number)},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("login"), QStringLiteral("ada")}}},
            {QStringLiteral("created_at"), QStringLiteral("2026-03-05T10:00:00Z")}};
}

// A page of GitHub's pull-request list: `count` pull requests numbered from `from`.
FakeResponse pullPage(int from, int count, int delayMs = 0)
{
    // For example, pullPage(31, 5) lists pulls 31 to 35. A delay holds the answer back, so a test
    // can start another call while this one is still in flight.
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(pullJson(from + i));
    FakeResponse response = FakeResponse::json(json(list));
    response.delayMs = delayMs;
    return response;
}

// With dated false the author has no date, and the column tooltip then ends after the author's
// name.
QJsonObject commitJson(const QString &sha, const QString &message, bool dated = true)
{
    QJsonObject author{{QStringLiteral("name"), QStringLiteral("Ada")}};
    if (dated)
        author.insert(QStringLiteral("date"), QStringLiteral("2026-03-05T10:00:00Z"));
    return {{QStringLiteral("sha"), sha},
            {QStringLiteral("html_url"), QStringLiteral("https://github.com/octo/app/commit/") + sha},
            {QStringLiteral("commit"),
             QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("author"), author}}}};
}

// The patch is a hunk header, one unchanged line and one added line, which makes three diff lines.
QJsonObject fileJson(const QString &path, const QString &status = QStringLiteral("modified"))
{
    return {{QStringLiteral("filename"), path}, {QStringLiteral("status"), status},
            {QStringLiteral("additions"), 1},   {QStringLiteral("deletions"), 0},
            {QStringLiteral("changes"), 1},     {QStringLiteral("patch"), QStringLiteral("@@ -1 +1,2 @@\n a\n+b")}};
}

FakeResponse list(const QList<QJsonObject> &items, int delayMs = 0)
{
    QJsonArray array;
    for (const QJsonObject &item : items)
        array.append(item);
    FakeResponse response = FakeResponse::json(json(array));
    response.delayMs = delayMs;
    return response;
}

// For example, pullPath(4, "files") gives "/repos/octo/app/pulls/4/files".
QByteArray pullPath(int number, const char *what)
{
    return QByteArray("/repos/octo/app/pulls/") + QByteArray::number(number) + '/' + what;
}

// git is declared before model, so it is built first and destroyed after the model that is given
// it. Without an account, the model works anonymously.
struct Pane {
    explicit Pane(FakeHttpServer &host, std::optional<Account> account = std::nullopt) : git(host.url())
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = QStringLiteral("app");
        repository.fullName = QStringLiteral("octo/app");
        repository.url = QStringLiteral("https://github.com/octo/app");
        model = std::make_unique<PullRequestViewModel>(account, repository, git);
    }

    GitApiService git;
    std::unique_ptr<PullRequestViewModel> model;
};

// Builds the PullRequest the list would hold for this number, so tests can select a pull without
// loading the list first.
PullRequest pullNamed(int number)
{
    PullRequest pr;
    pr.id = 1000 + number;
    pr.number = number;
    pr.title = QStringLiteral("Pull %1").arg(number);
    pr.state = QStringLiteral("open");
    return pr;
}

} // namespace

class PullRequestViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // init runs before each test function, so one test's routes, queues and request counts do not
    // carry into the next.
    void init() { m_host.reset(); }

    void pages_data();
    void pages();
    void asksForANextPageOnce();
    void promptsForSignInAndReloadsWithAnAccount();
    void buildsTheMatrix();
    void showsAPullRequestWithoutCommits();
    void saysWhyFilesAreMissing_data();
    void saysWhyFilesAreMissing();
    void readsWholeFilesAtTheHead();
    void dropsLateAnswers_data();
    void dropsLateAnswers();

private:
    void serveTwoCommitPull(int number, int delayMs = 0);

    FakeHttpServer m_host;
};

// Serves a pull with two commits. The first has a multi-line message and a date, while the head
// has a one-line message and no date. Its three files include an upper-case name and a removed
// file. It has one issue comment and no review comments, and only the commits and files answers
// are delayed.
void PullRequestViewModelTest::serveTwoCommitPull(int number, int delayMs)
{
    const QString a = QStringLiteral("aaaaaaa%1first").arg(number);
    const QString b = QStringLiteral("bbbbbbb%1head").arg(number);
    m_host.route(
        pullPath(number, "commits"),
        list({commitJson(a, QStringLiteral("First line\n\nbody")), commitJson(b, QStringLiteral("Head"), false)},
             delayMs));
    m_host.route(pullPath(number, "files"),
                 list({fileJson(QStringLiteral("a.cpp")), fileJson(QStringLiteral("B.cpp")),
                       fileJson(QStringLiteral("gone.cpp"), QStringLiteral("removed"))},
                      delayMs));
    m_host.route(QByteArray("/repos/octo/app/issues/") + QByteArray::number(number) + "/comments",
                 FakeResponse::json(R"([{"id":7,"body":"Looks good","user":{"login":"bob"}}])"));
    m_host.route(pullPath(number, "comments"), FakeResponse::json("[]"));
}

// The page size is 30, so a full first page means more may follow and a short one ends the list. A
// 200 second page adds pulls 31 to 35, giving page 2 and 35 in all. A failed second page stays at
// page 1 with hasMore still true, so it can be retried.
void PullRequestViewModelTest::pages_data()
{
    QTest::addColumn<int>("firstCount");
    QTest::addColumn<int>("secondStatus"); // 0: no second page is asked for
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("count");

    QTest::newRow("a full page, then a short one") << 30 << 200 << 2 << false << 35;
    QTest::newRow("a short page ends the list") << 29 << 0 << 1 << false << 29;
    QTest::newRow("a failed next page goes back a page") << 30 << 500 << 1 << true << 30;
    QTest::newRow("a refused next page is a failure too") << 30 << 404 << 1 << true << 30;
}

void PullRequestViewModelTest::pages()
{
    QFETCH(int, firstCount);
    QFETCH(int, secondStatus);
    QFETCH(int, page);
    QFETCH(bool, hasMore);
    QFETCH(int, count);

    // Queued responses are served in request order: the first page, then the second page if this
    // row configures one.
    m_host.enqueue(pullPage(1, firstCount));
    if (secondStatus == 200)
        m_host.enqueue(pullPage(31, 5));
    else if (secondStatus)
        m_host.enqueue(FakeResponse::json(R"({"message":"Not Found"})", secondStatus));
    Pane pane(m_host); // anonymous: a refused next page still is no sign-in prompt

    waitForTask(pane.model->loadPullRequests());
    // hasMore is true after the first load only when it returned a full page of 30.
    QCOMPARE(pane.model->hasMore(), firstCount == 30);
    // After a short first page this call sends no request, so only one list request is counted.
    waitForTask(pane.model->loadMorePullRequests());

    // Every list request carries state=all and asks for 30 per page.
    QCOMPARE(requestsFor(m_host, PullsPath, "state=all"), secondStatus ? 2 : 1);
    QVERIFY(requestsFor(m_host, PullsPath, "per_page=30") > 0);
    QCOMPARE(pane.model->page(), page);
    QCOMPARE(pane.model->hasMore(), hasMore);
    QCOMPARE(pane.model->pullRequests().size(), count);
    QCOMPARE(!pane.model->error().isEmpty(), secondStatus >= 400);
    QVERIFY(!pane.model->needsAuthentication());
    // Retrying after a failure asks for page 2 again, making two page=2 requests in all, and
    // appends 2 pulls to the 30 already listed, giving 32.
    if (secondStatus >= 400) {
        m_host.enqueue(pullPage(31, 2));
        waitForTask(pane.model->loadMorePullRequests());
        QCOMPARE(requestsFor(m_host, PullsPath, "page=2"), 2);
        QCOMPARE(pane.model->pullRequests().size(), 32);
    }
}

void PullRequestViewModelTest::asksForANextPageOnce()
{
    m_host.enqueue(pullPage(1, 30));
    // The second page is delayed 200 ms, so the second loadMorePullRequests call arrives while the
    // first one is still waiting.
    m_host.enqueue(pullPage(31, 30, 200));
    Pane pane(m_host, githubAccount());
    waitForTask(pane.model->loadPullRequests());

    auto first = pane.model->loadMorePullRequests();
    auto second = pane.model->loadMorePullRequests();
    QVERIFY(pane.model->isLoadingMore());
    waitForTask(std::move(second));
    waitForTask(std::move(first));

    // Only one page=2 request is sent, and the 30 new pulls are appended once, giving 60.
    QCOMPARE(requestsFor(m_host, PullsPath, "page=2"), 1);
    QCOMPARE(pane.model->page(), 2);
    QCOMPARE(pane.model->pullRequests().size(), 60);
}

void PullRequestViewModelTest::promptsForSignInAndReloadsWithAnAccount()
{
    // The anonymous list request gets a 404, which the model reports as needing sign-in with a
    // message, not as an error, and nothing is selected.
    m_host.route(PullsPath, FakeResponse::json(R"({"message":"Not Found"})", 404));
    Pane pane(m_host);
    waitForTask(pane.model->initialize());
    QVERIFY(pane.model->needsAuthentication());
    QVERIFY(pane.model->authMessage());
    QVERIFY(pane.model->error().isEmpty());
    QVERIFY(!pane.model->selectedPullRequest());

    m_host.route(PullsPath, pullPage(1, 2));
    serveTwoCommitPull(1);
    // updateAccount clears the prompt at once and reloads the list. The first pull is then
    // selected with a cell, and the last request carries the githubAccount() fixture's token as a
    // Bearer header.
    pane.model->updateAccount(githubAccount());
    QVERIFY(!pane.model->needsAuthentication());
    QTRY_COMPARE(pane.model->pullRequests().size(), 2);
    QTRY_COMPARE(pane.model->selectedPullRequest().value_or(PullRequest()).number, 1);
    QTRY_VERIFY(pane.model->selectedCell());
    QCOMPARE(m_host.lastRequest().header("Authorization"), QByteArray("Bearer token-1"));
    // Two page=1 requests were sent: the refused anonymous one and the reload with the account.
    QCOMPARE(requestsFor(m_host, PullsPath, "page=1"), 2);
}

void PullRequestViewModelTest::saysWhyFilesAreMissing_data()
{
    QTest::addColumn<int>("secondPageStatus"); // 0: no second page
    QTest::addColumn<int>("firstPageStatus");
    QTest::addColumn<int>("paths");
    QTest::addColumn<QString>("notice"); // its start, "" for none
    // Each row gives the second page's status, the first page's status, the expected file count
    // and the expected start of the notice.
    QTest::newRow("whole list") << 0 << 200 << 3 << QString();
    QTest::newRow("a later page failed")
        << 502 << 200 << 3 << QStringLiteral("Not every file is listed: page 2 could not be read (HTTP 502 for GET ");
    QTest::newRow("no page read") << 0 << 500 << 0 << QStringLiteral("Failed to load the files: ");
}

void PullRequestViewModelTest::saysWhyFilesAreMissing()
{
    QFETCH(int, secondPageStatus);
    QFETCH(int, firstPageStatus);
    QFETCH(int, paths);
    QFETCH(QString, notice);
    m_host.route(pullPath(4, "commits"), list({commitJson(QStringLiteral("aaaaaaa4first"), QStringLiteral("First"))}));
    m_host.route("/repos/octo/app/issues/4/comments", FakeResponse::json("[]"));
    m_host.route(pullPath(4, "comments"), FakeResponse::json("[]"));
    const QByteArray files = pullPath(4, "files");
    // Only the files path is answered here; other paths get nothing from this responder and are
    // served by the routes above. When a second page is configured, the first page carries a Link
    // header with rel="next" in GitHub's style, and the page=2 request gets an empty object with
    // that row's status.
    m_host.setResponder([&](const RecordedRequest &request) -> std::optional<FakeResponse> {
        if (request.path() != files)
            return std::nullopt;
        if (request.query().contains("page=2"))
            return FakeResponse::json("{}", secondPageStatus);
        FakeResponse first = list(
            {fileJson(QStringLiteral("a.cpp")), fileJson(QStringLiteral("B.cpp")), fileJson(QStringLiteral("c.cpp"))});
        first.status = firstPageStatus;
        if (secondPageStatus != 0)
            first.headers.append(
                {"Link", "<" + m_host.url().toLatin1() + files + "?page=2&per_page=30>; rel=\"next\""});
        return first;
    });
    Pane pane(m_host, githubAccount());
    PullRequestViewModel &model = *pane.model;
    // A failed first page makes the model log a warning, which is declared as expected here.
    if (firstPageStatus != 200)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to load the pull request's files")));
    waitForTask(model.selectPullRequest(pullNamed(4)));
    // A failed later page keeps page 1's three files and adds a notice naming the page and status.
    // A failed first page leaves no files and a failure notice.
    QCOMPARE(model.filePaths().size(), paths);
    QCOMPARE(model.filesNotice().has_value(), !notice.isEmpty());
    if (model.filesNotice())
        QVERIFY2(model.filesNotice()->startsWith(notice), qPrintable(*model.filesNotice()));
}

void PullRequestViewModelTest::buildsTheMatrix()
{
    serveTwoCommitPull(4);
    Pane pane(m_host, githubAccount());
    PullRequestViewModel &model = *pane.model;
    // A non-default tab and full-context mode are set before selecting, to show that selecting a
    // pull resets both.
    model.setSelectedTabIndex(1);
    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    waitForTask(model.selectPullRequest(pullNamed(4)));

    // Reset to the first tab and the diff, whatever was shown before.
    QCOMPARE(model.selectedTabIndex(), 0);
    QCOMPARE(model.viewMode(), DiffViewMode::diff);
    QVERIFY(!model.isLoadingMatrix());
    // Sorted by character code: upper case first.
    QCOMPARE(model.filePaths(),
             (QStringList{QStringLiteral("B.cpp"), QStringLiteral("a.cpp"), QStringLiteral("gone.cpp")}));
    const QList<MatrixColumn> columns = model.matrixColumns();
    QCOMPARE(columns.size(), 2);
    // The label is the sha's first seven characters: "aaaaaaa4first" gives "aaaaaaa".
    QCOMPARE(columns.at(0).label, QStringLiteral("aaaaaaa"));
    // The tooltip joins the message's first line, the author and the formatted date. The undated
    // head stops after the author.
    QCOMPARE(columns.at(0).tooltip, std::optional<QString>(QStringLiteral("First line\nAda\n5 Mar 2026 10:00")));
    QCOMPARE(columns.at(1).tooltip, std::optional<QString>(QStringLiteral("Head\nAda")));
    // Every file resolves for every column, including the removed gone.cpp, while an unknown path
    // or sha resolves to nothing.
    for (const MatrixColumn &column : columns) {
        for (const QString &path : model.filePaths())
            QVERIFY(model.getFileForCommit(column.commitSha, path));
    }
    QVERIFY(!model.getFileForCommit(columns.at(0).commitSha, QStringLiteral("missing.cpp")));
    QVERIFY(!model.getFileForCommit(QStringLiteral("unknown"), QStringLiteral("a.cpp")));

    // The default cell is the first column with the first sorted path, B.cpp. Its patch gives
    // three diff lines, and the one issue comment loads with no error.
    QVERIFY(model.selectedCell());
    QCOMPARE(model.selectedCell()->commitSha, columns.at(0).commitSha);
    QCOMPARE(model.selectedFile()->filename, QStringLiteral("B.cpp"));
    QCOMPARE(model.selectedCommit()->sha, columns.at(0).commitSha);
    QCOMPARE(model.diffLines().size(), 3); // the hunk header and two lines
    QCOMPARE(model.comments().size(), 1);
    QVERIFY(!model.commentsError());

    // A hash that is not a column falls back to the first commit.
    model.selectCell(QStringLiteral("elsewhere"),
                     *model.getFileForCommit(columns.at(1).commitSha, QStringLiteral("gone.cpp")));
    QCOMPARE(model.selectedCommit()->sha, columns.at(0).commitSha);
    QVERIFY(!model.canShowFullContext());
}

void PullRequestViewModelTest::showsAPullRequestWithoutCommits()
{
    // Pull 9 has no commits but has one issue comment. Pull 8's commits and issue comments both
    // answer 500.
    m_host.route(pullPath(9, "commits"), FakeResponse::json("[]"));
    m_host.route("/repos/octo/app/issues/9/comments",
                 FakeResponse::json(R"([{"id":1,"body":"hi","user":{"login":"x"}}])"));
    m_host.route(pullPath(9, "comments"), FakeResponse::json("[]"));
    m_host.route(pullPath(8, "commits"), FakeResponse::json("{}", 500));
    m_host.route("/repos/octo/app/issues/8/comments", FakeResponse::json("{}", 500));
    Pane pane(m_host, githubAccount());

    waitForTask(pane.model->selectPullRequest(pullNamed(9)));
    QVERIFY(pane.model->matrixColumns().isEmpty());
    QVERIFY(pane.model->filePaths().isEmpty());
    QVERIFY(!pane.model->selectedCell());
    QVERIFY(!pane.model->isLoadingMatrix());
    QCOMPARE(pane.model->comments().size(), 1);
    // With no commits there is no matrix to fill, so the files endpoint is never asked.
    QCOMPARE(requestsFor(m_host, pullPath(9, "files")), 0);

    waitForTask(pane.model->selectPullRequest(pullNamed(8)));
    QVERIFY(pane.model->commits().isEmpty());
    QVERIFY(pane.model->commentsError());
    // Failed loads leave commits empty and set commentsError, and the comments loading flag is
    // cleared.
    QVERIFY(!pane.model->isLoadingComments());
}

// Every column shows the pull request's whole change, so its whole files come from the head.
void PullRequestViewModelTest::readsWholeFilesAtTheHead()
{
    serveTwoCommitPull(5);
    const QByteArray contentPath = "/repos/octo/app/contents/B.cpp";
    // The contents endpoint returns "a\nb\n" in base64, in the shape of GitHub's contents API.
    m_host.route(contentPath, FakeResponse::json("{\"content\":\"" + QByteArray("a\nb\n").toBase64() + "\"}"));
    Pane pane(m_host, githubAccount());
    PullRequestViewModel &model = *pane.model;
    waitForTask(model.selectPullRequest(pullNamed(5)));
    const QString head = model.commits().last().sha;

    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    // The whole file is read once, at the head's sha, and cached under "sha:path". Splitting
    // "a\nb\n" gives three lines, the second numbered 2.
    QCOMPARE(requestsFor(m_host, contentPath, "ref=" + head.toLatin1()), 1);
    QVERIFY(model.fullFileContentCache().contains(head + QStringLiteral(":B.cpp")));
    QCOMPARE(model.fullContextLines().size(), 3);
    QCOMPARE(model.fullContextLines().at(1), (FullContextLine{2, QStringLiteral("b"), true}));

    // The head's column shows the same text without asking again.
    model.selectCell(head, *model.getFileForCommit(head, QStringLiteral("B.cpp")));
    QCOMPARE(model.viewMode(), DiffViewMode::diff);
    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    QCOMPARE(model.fullContextLines().size(), 3);
    QCOMPARE(requestsFor(m_host, contentPath), 1);
}

void PullRequestViewModelTest::dropsLateAnswers_data()
{
    // Each row names a race in which an earlier request answers after a newer one has replaced it.
    QTest::addColumn<QString>("race");
    QTest::newRow("the matrix of an earlier pull request") << QStringLiteral("pull");
    QTest::newRow("a next page of the list a refresh replaced") << QStringLiteral("page");
    QTest::newRow("a refresh while the first page loads") << QStringLiteral("twice");
}

void PullRequestViewModelTest::dropsLateAnswers()
{
    QFETCH(QString, race);
    Pane pane(m_host, githubAccount());
    PullRequestViewModel &model = *pane.model;

    if (race == QLatin1String("pull")) {
        // Pull 1's commits and files are delayed 300 ms, while pull 2 answers at once. Pull 1 is
        // selected and then pull 2 without waiting, so pull 1's answers arrive last and must not
        // replace pull 2's commits, files, cell or comments.
        serveTwoCommitPull(1, 300);
        m_host.route(pullPath(2, "commits"), list({commitJson(QStringLiteral("c2"), QStringLiteral("Only"))}));
        m_host.route(pullPath(2, "files"), list({fileJson(QStringLiteral("new.cpp"))}));
        m_host.route("/repos/octo/app/issues/2/comments", FakeResponse::json("[]"));
        m_host.route(pullPath(2, "comments"), FakeResponse::json("[]"));
        m_host.route(pullPath(2, "comments"), FakeResponse::json("[]"));
        auto earlier = model.selectPullRequest(pullNamed(1));
        waitForTask(model.selectPullRequest(pullNamed(2)));
        waitForTask(std::move(earlier));
        QCOMPARE(model.selectedPullRequest()->number, 2);
        QCOMPARE(model.commits().size(), 1);
        QCOMPARE(model.filePaths(), QStringList{QStringLiteral("new.cpp")});
        QCOMPARE(model.selectedCell()->commitSha, QStringLiteral("c2"));
        QVERIFY(model.comments().isEmpty());
        QVERIFY(!model.isLoadingMatrix());
    } else if (race == QLatin1String("page")) {
        // The first page is full, the next page is delayed 300 ms, and the refresh takes the third
        // queued response, pulls 100 to 103. The late page must be discarded, leaving 4 pulls on
        // page 1 with no more pages and the loading-more flag cleared.
        m_host.enqueue(pullPage(1, 30));
        m_host.enqueue(pullPage(31, 30, 300));
        m_host.enqueue(pullPage(100, 4));
        waitForTask(model.loadPullRequests());
        auto more = model.loadMorePullRequests();
        waitForTask(model.loadPullRequests());
        waitForTask(std::move(more));
        QCOMPARE(model.pullRequests().size(), 4);
        QCOMPARE(model.pullRequests().first().number, 100);
        QCOMPARE(model.page(), 1);
        QVERIFY(!model.hasMore());
        QVERIFY(!model.isLoadingMore());
    } else {
        // The list is delayed 200 ms and every other path gets an empty list. Two overlapping
        // initialize calls send one list request and load pull 1's commits once after it is
        // auto-selected.
        m_host.route(PullsPath, pullPage(1, 3, 200));
        m_host.setDefaultResponse(FakeResponse::json("[]"));
        auto first = model.initialize();
        auto second = model.initialize();
        waitForTask(std::move(second));
        waitForTask(std::move(first));
        QCOMPARE(requestsFor(m_host, PullsPath), 1);
        QCOMPARE(model.pullRequests().size(), 3);
        QCOMPARE(model.selectedPullRequest()->number, 1);
        QCOMPARE(requestsFor(m_host, pullPath(1, "commits")), 1);
    }
}

QTEST_GUILESS_MAIN(PullRequestViewModelTest)
#include "pull_request_view_model_test.moc"
