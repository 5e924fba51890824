// The review workspace's view model against the running backend: every participant is an
// application of its own (backend session, notification service, view model) in this
// process, and the Git host is the fake HTTP server answering in GitHub's shapes.
#include "core/services/agent_service.h"
#include "core/services/app_lifecycle.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/services/staged_file_storage_service.h"
#include "core/viewmodels/review_view_model.h"
#include "records/records_fixture.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using testsupport::waitForTask;

namespace {

const QString Owner = u"octo"_s;
const QString Name = u"app"_s;
const QByteArray RepoPath = "/repos/octo/app";

class QuietNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

class RecordingTutorial : public ReviewTutorialHooks {
public:
    void onUserSelectedCell(const QString &filePath) override { calls.append(u"cell "_s + filePath); }
    void onUserSelectedCommit() override { calls.append(u"commit"_s); }
    void onUserStartedReviewing() override { calls.append(u"started"_s); }
    QCoro::Task<> onUserAnnotationPosted(QString filePath, QString hash, bool isDefect, qint64 lineNumber,
                                         ParseReviewPtr) override
    {
        calls.append(u"annotation %1 %2 %3 %4"_s.arg(filePath, hash).arg(isDefect).arg(lineNumber));
        co_return;
    }
    QCoro::Task<> onUserRequestedChanges(ParseReviewPtr) override
    {
        calls.append(u"changes"_s);
        co_return;
    }
    QCoro::Task<> onUserApproved(ParseReviewPtr) override
    {
        calls.append(u"approved"_s);
        co_return;
    }
    QStringList calls;
};

QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject fileJson(const QString &path, const QString &status = u"modified"_s,
                     const QString &patch = u"@@ -1,2 +1,3 @@\n line one\n+added two\n line three"_s)
{
    return {{"filename"_L1, path}, {"status"_L1, status}, {"additions"_L1, 1}, {"deletions"_L1, 0},
            {"changes"_L1, 1}, {"patch"_L1, patch}};
}

// GitHub's commit object, with its files when given.
QJsonObject commitJson(const QString &sha, const std::optional<QString> &date, const QList<QJsonObject> &files = {})
{
    QJsonObject author{{"name"_L1, u"Ada"_s}};
    if (date)
        author.insert("date"_L1, *date);
    QJsonArray list;
    for (const QJsonObject &file : files)
        list.append(file);
    return {{"sha"_L1, sha}, {"html_url"_L1, u"https://github.com/octo/app/commit/"_s + sha},
            {"commit"_L1, QJsonObject{{"message"_L1, u"Change "_s + sha}, {"author"_L1, author}}},
            {"files"_L1, list}};
}

// GitHub's answer for a file's content.
FakeResponse contentReply(const QByteArray &content)
{
    return FakeResponse::json(json(QJsonObject{{"content"_L1, QString::fromLatin1(content.toBase64())}}));
}

QJsonObject reviewPointer(const ParseReviewPtr &review)
{
    return records::pointerJson(u"Review"_s, review->objectId());
}

QStringList hashesOf(const QList<ParseReviewCommitPtr> &commits)
{
    QStringList hashes;
    for (const auto &commit : commits)
        hashes.append(commit->hash());
    return hashes;
}

QJsonArray rowsWhere(const QString &className, const QJsonObject &where)
{
    const QString query = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(json(where))));
    return BackendAdmin::request("GET", u"classes/%1?limit=1000&order=createdAt&where=%2"_s.arg(className, query))
        .body.toObject()
        .value("results"_L1)
        .toArray();
}

bool update(const QString &className, const QString &objectId, const QJsonObject &columns)
{
    return BackendAdmin::request("PUT", u"classes/%1/%2"_s.arg(className, objectId), columns).ok();
}

// One participant's application.
struct Participant {
    Participant(records::TestApp &app, const records::TestUser &user, GitApiService &git,
                std::optional<Account> account, const QString &stagedDir)
        : app(app)
        , user(user)
        , notifications(app.service(), notifier, lifecycle)
        , vendor(app.service(), backendClientSettings())
        , agents(app.service(), git, vendor, [](std::chrono::seconds) -> QCoro::Task<> { co_return; })
        , staged(stagedDir)
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = Name;
        repository.fullName = Owner + u'/' + Name;
        repository.url = u"https://github.com/octo/"_s + repoTag;
        model = std::make_unique<ReviewViewModel>(
            account, repository,
            ReviewViewModel::Services{app.service(), git, agents, notifications, analytics, &tutorial, &staged});
    }

    QStringList events() const
    {
        QStringList names;
        for (const auto &event : analytics.events())
            names.append(event.name);
        return names;
    }

    records::TestApp &app;
    records::TestUser user;
    QuietNotifier notifier;
    AppLifecycle lifecycle;
    NotificationService notifications;
    CloudVendorApiService vendor;
    AgentService agents;
    RecordingAnalyticsService analytics;
    RecordingTutorial tutorial;
    StagedFileStorageService staged;
    std::unique_ptr<ReviewViewModel> model;
    static inline QString repoTag;
};

Account githubAccount()
{
    Account account;
    account.platform = Platform::github;
    account.username = u"ada"_s;
    account.token = u"token-1"_s;
    return account;
}

} // namespace

class ReviewViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_rows.removeAll(); }

    void ordersCommitsForDisplay_data();
    void ordersCommitsForDisplay();
    void selectsACommitReview();
    void importsPullRequestCommitsOnce();
    void keepsRowsSavedDuringTheLoad();
    void loadsAStagedReview_data();
    void loadsAStagedReview();
    void reloadKeepsCellAndTab();
    void followsOtherParticipantsLive();
    void ignoresEventsOfAnEarlierReview();
    void overtakenLoadWritesNothing();
    void workflow_data();
    void workflow();
    void annotationPermissions_data();
    void annotationPermissions();
    void convertsAnnotationsToComments_data();
    void convertsAnnotationsToComments();
    void countsAnnotationsPerCell();
    void postsAndDeletesAnnotations();
    void cachesWholeFiles();
    void runsAndRestartsAgents();

private:
    Participant &join(const QString &tag, std::optional<Account> account = githubAccount());
    // An author, an owner, a reviewer and an observer, in that order.
    QList<Participant *> everyRole()
    {
        return {&join(u"author"_s), &join(u"owner"_s), &join(u"reviewer"_s), &join(u"observer"_s)};
    }
    // A review made by `creator` (author) with the others in the given roles.
    ParseReviewPtr makeReview(Participant &creator, const QList<QPair<Participant *, ReviewUserRole>> &others,
                              const QStringList &hashes, std::optional<qint64> pullNumber = std::nullopt,
                              QList<ParseAgentPtr> agents = {});
    void serveCommit(const QString &sha, const std::optional<QString> &date, const QList<QJsonObject> &files,
                     int delayMs = 0);
    static ParseReviewPtr listed(Participant &who, const QString &id);

    records::SuiteRows m_rows;
    QTemporaryDir m_stagedDir;
    std::unique_ptr<FakeHttpServer> m_host;
    std::unique_ptr<GitApiService> m_git;
    std::vector<std::unique_ptr<Participant>> m_people;
    ParseRepositoryPtr m_repository;
};

void ReviewViewModelTest::initTestCase()
{
    KORVALEN_REQUIRE_BACKEND();
    QVERIFY(m_stagedDir.isValid());
}

void ReviewViewModelTest::init()
{
    m_host = std::make_unique<FakeHttpServer>();
    m_git = std::make_unique<GitApiService>(m_host->url());
    Participant::repoTag = records::uniqueTag(u"repo"_s);
}

void ReviewViewModelTest::cleanup()
{
    m_people.clear();
    m_git.reset();
    m_host.reset();
    m_repository.reset();
}

Participant &ReviewViewModelTest::join(const QString &tag, std::optional<Account> account)
{
    records::TestUser user;
    records::TestApp *app = m_rows.signedInUser(tag, user);
    if (!app)
        qFatal("could not sign in a test user");
    m_people.push_back(std::make_unique<Participant>(*app, user, *m_git, account, m_stagedDir.path()));
    return *m_people.back();
}

ParseReviewPtr ReviewViewModelTest::makeReview(Participant &creator,
                                               const QList<QPair<Participant *, ReviewUserRole>> &others,
                                               const QStringList &hashes, std::optional<qint64> pullNumber,
                                               QList<ParseAgentPtr> agents)
{
    ParseService &parse = creator.app.service();
    if (!m_repository) {
        const QString url = ParseService::sanitizeUrl(creator.model->repository().url);
        m_repository = waitForTask(parse.createRepository(url));
    }
    ParseService::ChosenUsers chosen;
    for (const auto &[who, role] : others)
        chosen.append({records::userPointer(who->user.id), role});
    return waitForTask(parse.createReview(agents, hashes, m_repository, chosen, u"Parser fix"_s, pullNumber));
}

void ReviewViewModelTest::serveCommit(const QString &sha, const std::optional<QString> &date,
                                      const QList<QJsonObject> &files, int delayMs)
{
    FakeResponse response = FakeResponse::json(json(commitJson(sha, date, files)));
    response.delayMs = delayMs;
    m_host->route(RepoPath + "/commits/" + sha.toUtf8(), response);
}

ParseReviewPtr ReviewViewModelTest::listed(Participant &who, const QString &id)
{
    for (const auto &review : who.model->reviews()) {
        if (review->objectId() == id)
            return review;
    }
    return {};
}

void ReviewViewModelTest::ordersCommitsForDisplay_data()
{
    // Per commit: "<hash> <commit date or -> <creation time or ->"; the expected order.
    QTest::addColumn<QStringList>("commits");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("dated by date, then undated") << QStringList{u"a - 1"_s, u"b 20 3"_s, u"c 10 2"_s}
                                                 << QStringList{u"c"_s, u"b"_s, u"a"_s};
    QTest::newRow("undated by creation time") << QStringList{u"a - 3"_s, u"b - 1"_s, u"c - 2"_s}
                                              << QStringList{u"b"_s, u"c"_s, u"a"_s};
    // Rows without a creation time go last, so the order is one whatever the input order.
    QTest::newRow("no creation time") << QStringList{u"a - 3"_s, u"b - -"_s, u"c - 1"_s}
                                      << QStringList{u"c"_s, u"a"_s, u"b"_s};
    QTest::newRow("ties keep their order") << QStringList{u"b 5 1"_s, u"a 5 1"_s, u"c - -"_s, u"d - -"_s}
                                           << QStringList{u"b"_s, u"a"_s, u"c"_s, u"d"_s};
}

void ReviewViewModelTest::ordersCommitsForDisplay()
{
    QFETCH(QStringList, commits);
    QFETCH(QStringList, expected);
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QList<ParseReviewCommitPtr> rows;
    QHash<QString, Commit> details;
    for (const QString &line : commits) {
        const QStringList parts = line.split(u' ');
        QJsonObject json{{"objectId"_L1, parts[0]}, {"hash"_L1, parts[0]}};
        if (parts[2] != "-"_L1)
            json.insert("createdAt"_L1, base.addSecs(parts[2].toInt()).toString(Qt::ISODateWithMs));
        auto row = std::make_shared<ParseReviewCommit>();
        row->setFromJson(json);
        rows.append(row);
        Commit commit;
        commit.sha = parts[0];
        if (parts[1] != "-"_L1)
            commit.date = base.addDays(parts[1].toInt());
        details.insert(parts[0], commit);
    }
    ReviewViewModel::sortForDisplay(rows, details);
    QCOMPARE(hashesOf(rows), expected);
}

// Columns in date order (undated and unknown commits last), each path once in the block of
// the first commit that changed it, the first cell selected, the review's rows loaded.
void ReviewViewModelTest::selectsACommitReview()
{
    Participant &ada = join(u"ada"_s);
    const ParseReviewPtr review = makeReview(ada, {}, {u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s});
    QVERIFY(review);
    serveCommit(u"c1"_s, u"2024-03-02T10:00:00Z"_s, {fileJson(u"src/b.cpp"_s), fileJson(u"src/shared.h"_s)});
    serveCommit(u"c2"_s, u"2024-03-01T10:00:00Z"_s, {fileJson(u"src/shared.h"_s), fileJson(u"src/a.cpp"_s)});
    serveCommit(u"c3"_s, std::nullopt, {fileJson(u"README.md"_s), fileJson(u"src/shared.h"_s)});
    // c4 is unknown to the host: no files, no details.

    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    QVERIFY(!model.reviewError());
    QCOMPARE(hashesOf(model.reviewCommits()), (QStringList{u"c2"_s, u"c1"_s, u"c3"_s, u"c4"_s}));
    QCOMPARE(model.matrixFiles(),
             (QStringList{u"src/a.cpp"_s, u"src/shared.h"_s, u"src/b.cpp"_s, u"README.md"_s}));
    QVERIFY(model.selectedCell());
    QCOMPARE(model.selectedCell()->commitSha, u"c2"_s);
    QCOMPARE(model.selectedCell()->file.filename, u"src/a.cpp"_s);
    QVERIFY(model.getFileForCommit(u"c1"_s, u"src/shared.h"_s));
    QVERIFY(!model.getFileForCommit(u"c1"_s, u"src/a.cpp"_s));
    QCOMPARE(model.commitFilesByHash().value(u"c4"_s).size(), 0);
    QVERIFY(!model.commitsByHash().contains(u"c4"_s));
    QCOMPARE(model.reviewUsers().size(), 1);
    QVERIFY(model.isAuthor() && model.canManageReview() && !model.isCommitlessReview());
    QCOMPARE(model.subscribedReviewId(), review->objectId());
    QVERIFY(model.diffLines().size() > 0);
    QCOMPARE(model.additionLineNumbers(), QSet<int>{2});
}

// Opened by two participants at the same moment, the pull request's commits are stored once;
// the second opening asks the host for no commits.
void ReviewViewModelTest::importsPullRequestCommitsOnce()
{
    Participant &ada = join(u"ada"_s);
    Participant &bob = join(u"bob"_s);
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {}, 7);
    QVERIFY(review);
    QJsonArray commits;
    for (const QString &sha : {u"p1"_s, u"p2"_s, u"p3"_s})
        commits.append(commitJson(sha, u"2024-01-0%1T00:00:00Z"_s.arg(sha.right(1))));
    m_host->route(RepoPath + "/pulls/7/commits", FakeResponse::json(json(commits)));
    m_host->route(RepoPath + "/pulls/7/files",
                  FakeResponse::json(json(QJsonArray{fileJson(u"lib/x.c"_s), fileJson(u"lib/y.c"_s)})));
    for (const QString &sha : {u"p1"_s, u"p2"_s, u"p3"_s})
        serveCommit(sha, u"2024-01-0%1T00:00:00Z"_s.arg(sha.right(1)), {});

    waitForTask(ada.model->loadReviews());
    waitForTask(bob.model->loadReviews());
    auto first = ada.model->selectReview(listed(ada, review->objectId()));
    auto second = bob.model->selectReview(listed(bob, review->objectId()));
    waitForTask(std::move(first));
    waitForTask(std::move(second));

    QCOMPARE(rowsWhere(u"ReviewCommit"_s, {{"review"_L1, reviewPointer(review)}}).size(), 3);
    for (Participant *who : {&ada, &bob}) {
        // The other's rows arriving live may reload the review once more.
        QTRY_COMPARE_WITH_TIMEOUT(hashesOf(who->model->reviewCommits()), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}),
                                  10000);
        QTRY_VERIFY(!who->model->isLoadingReview());
        for (const QString &sha : {u"p1"_s, u"p2"_s, u"p3"_s})
            QCOMPARE(who->model->commitFilesByHash().value(sha).size(), 2);
        QCOMPARE(who->model->matrixFiles(), (QStringList{u"lib/x.c"_s, u"lib/y.c"_s}));
    }

    m_host->reset();
    m_host->route(RepoPath + "/pulls/7/files", FakeResponse::json(json(QJsonArray{fileJson(u"lib/x.c"_s)})));
    waitForTask(ada.model->selectReview(ada.model->selectedReview()));
    QCOMPARE(hashesOf(ada.model->reviewCommits()), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
    for (const RecordedRequest &request : m_host->requests())
        QVERIFY2(!request.path().endsWith("/pulls/7/commits"), request.target.constData());
}

// Bob adds a commit while Ada's load waits on a slow host: the row arrives as an event, it
// does not fall between Ada's read and her subscription.
void ReviewViewModelTest::keepsRowsSavedDuringTheLoad()
{
    Participant &ada = join(u"ada"_s);
    Participant &bob = join(u"bob"_s);
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {u"d1"_s});
    QVERIFY(review);
    serveCommit(u"d1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"a.c"_s)}, 1500);
    serveCommit(u"d2"_s, u"2024-01-02T00:00:00Z"_s, {fileJson(u"b.c"_s)});
    waitForTask(ada.model->loadReviews());
    auto loading = ada.model->selectReview(listed(ada, review->objectId()));
    QVERIFY(m_host->waitForRequests(1));

    const auto saved = waitForTask(bob.app.service().addCommitsToReview({u"d2"_s}, listed(ada, review->objectId())));
    QCOMPARE(saved.size(), 1);
    waitForTask(std::move(loading));

    QTRY_COMPARE_WITH_TIMEOUT(hashesOf(ada.model->reviewCommits()), (QStringList{u"d1"_s, u"d2"_s}), 10000);
    QTRY_VERIFY(!ada.model->isLoadingReview());
}

void ReviewViewModelTest::loadsAStagedReview_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored file") << true;
    QTest::newRow("file missing on this machine") << false;
}

void ReviewViewModelTest::loadsAStagedReview()
{
    QFETCH(bool, stored);
    Participant &ada = join(u"ada"_s);
    const ParseReviewPtr review = makeReview(ada, {}, {});
    QVERIFY(review);
    QVERIFY(update(u"Review"_s, review->objectId(), {{"stagedTreeHash"_L1, u"tree1"_s}}));
    if (stored) {
        CommitFile b, a;
        b.filename = u"b.txt"_s;
        b.patch = u"@@ -0,0 +1 @@\n+b"_s;
        a.filename = u"a.txt"_s;
        waitForTask(ada.staged.saveStagedFiles(review->objectId(), {b, a}));
    }
    waitForTask(ada.model->initialize(review->objectId()));
    ReviewViewModel &model = *ada.model;
    QVERIFY(!model.reviewError());
    QVERIFY(model.isCommitlessReview());
    if (!stored) {
        QVERIFY(model.matrixFiles().isEmpty());
        QVERIFY(!model.selectedCell());
        return;
    }
    QCOMPARE(model.matrixFiles(), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    QCOMPARE(model.selectedCell()->commitSha, QString());
    QCOMPARE(model.selectedCell()->file.filename, u"a.txt"_s);
    // The host has another version of the file than the staged one.
    QVERIFY(!model.canShowFullContext());
    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    QVERIFY(m_host->requests().isEmpty());
}

// A reload (here the list's refresh) keeps the selected cell and tab while the data has them.
void ReviewViewModelTest::reloadKeepsCellAndTab()
{
    Participant &ada = join(u"ada"_s);
    const ParseReviewPtr review = makeReview(ada, {}, {u"k1"_s, u"k2"_s});
    serveCommit(u"k1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"a.c"_s)});
    serveCommit(u"k2"_s, u"2024-01-02T00:00:00Z"_s, {fileJson(u"b.c"_s)});
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    model.selectCell(u"k2"_s, *model.getFileForCommit(u"k2"_s, u"b.c"_s));
    model.setSelectedTabIndex(2);

    waitForTask(model.loadReviews());
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    QCOMPARE(model.selectedCell()->commitSha, u"k2"_s);
    QCOMPARE(model.selectedTabIndex(), 2);

    // A tap on the review is a new selection: the first cell and tab.
    waitForTask(model.selectReview(model.selectedReview()));
    QCOMPARE(model.selectedCell()->commitSha, u"k1"_s);
    QCOMPARE(model.selectedTabIndex(), 0);
}

// B's approval reaches A as B's status and rating and the review's new rating; B's line
// comment and its delete reach A; nobody reloads by hand.
void ReviewViewModelTest::followsOtherParticipantsLive()
{
    Participant &ada = join(u"ada"_s);
    Participant &bob = join(u"bob"_s);
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {u"l1"_s});
    serveCommit(u"l1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"main.c"_s)});
    QVERIFY(update(u"Review"_s, review->objectId(), {{"state"_L1, u"reviewing"_s}}));
    QSignalSpy ready(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(ada.model->initialize(review->objectId()));
    waitForTask(bob.model->initialize(review->objectId()));
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    QVERIFY(waitForTask(bob.model->startReviewingAsReviewer()));
    QVERIFY(waitForTask(bob.model->approveAsReviewer(4)));
    const auto bobsRow = [&]() -> ParseReviewUserPtr {
        for (const auto &row : ada.model->reviewUsers()) {
            if (row->user() && row->user()->objectId() == bob.user.id)
                return row;
        }
        return {};
    };
    QVERIFY(bobsRow());
    QTRY_COMPARE_WITH_TIMEOUT(bobsRow()->status(), ReviewerStatus::approved, 10000);
    QCOMPARE(bobsRow()->rating(), qint64(4));
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->selectedReview()->rating().value_or(-1), 4.0, 10000);
    QCOMPARE(listed(ada, review->objectId())->rating().value_or(-1), 4.0);

    // Bob reloaded the list after approving; his new subscriptions must be up before the next step.
    const DiffLineList lines = bob.model->diffLines();
    QVERIFY(lines.size() >= 3);
    QVERIFY(waitForTask(bob.model->postInlineAnnotation(lines.at(2), u"Off by one"_s, true)));
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->annotations().size(), 1, 10000);
    QCOMPARE(ada.model->annotations().first()->body(), u"Off by one"_s);
    QCOMPARE(ada.model->getDefectCount(u"l1"_s, u"main.c"_s), 1);

    waitForTask(bob.model->deleteAnnotation(bob.model->annotations().first()));
    QVERIFY(!bob.model->deleteAnnotationError());
    QTRY_VERIFY_WITH_TIMEOUT(ada.model->annotations().isEmpty(), 10000);
}

// After A switches to another review, the first review's events change nothing: B comments
// on both, and once the second comment arrived, the first one has not.
void ReviewViewModelTest::ignoresEventsOfAnEarlierReview()
{
    Participant &ada = join(u"ada"_s);
    Participant &bob = join(u"bob"_s);
    const ParseReviewPtr first = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {});
    const ParseReviewPtr second = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {});
    waitForTask(ada.model->loadReviews());
    waitForTask(ada.model->selectReview(listed(ada, first->objectId())));
    QSignalSpy ready(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(ada.model->selectReview(listed(ada, second->objectId())));
    QCOMPARE(ada.model->subscribedReviewId(), second->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    waitForTask(bob.model->loadReviews());
    waitForTask(bob.model->selectReview(listed(bob, first->objectId())));
    QVERIFY(waitForTask(bob.model->postAnnotation(u"On the first"_s)));
    waitForTask(bob.model->selectReview(listed(bob, second->objectId())));
    QVERIFY(waitForTask(bob.model->postAnnotation(u"On the second"_s)));

    QTRY_COMPARE_WITH_TIMEOUT(ada.model->annotations().size(), 1, 10000);
    QCOMPARE(ada.model->annotations().first()->body(), u"On the second"_s);
}

// A slow host holds the first review's load; the second selection finishes first and the
// first load, when it ends, writes nothing.
void ReviewViewModelTest::overtakenLoadWritesNothing()
{
    Participant &ada = join(u"ada"_s);
    const ParseReviewPtr slow = makeReview(ada, {}, {u"s1"_s});
    const ParseReviewPtr quick = makeReview(ada, {}, {u"q1"_s});
    serveCommit(u"s1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"slow.c"_s)}, 1500);
    serveCommit(u"q1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"quick.c"_s)});
    ReviewViewModel &model = *ada.model;
    waitForTask(model.loadReviews());

    auto overtaken = model.selectReview(listed(ada, slow->objectId()));
    QVERIFY(m_host->waitForRequests(1));
    waitForTask(model.selectReview(listed(ada, quick->objectId())));
    waitForTask(std::move(overtaken));

    QCOMPARE(model.selectedReview()->objectId(), quick->objectId());
    QCOMPARE(hashesOf(model.reviewCommits()), QStringList{u"q1"_s});
    QCOMPARE(model.matrixFiles(), QStringList{u"quick.c"_s});
    QVERIFY(!model.commitFilesByHash().contains(u"s1"_s));
    QVERIFY(!model.isLoadingReview());
    QCOMPARE(model.subscribedReviewId(), quick->objectId());
}

// Roles: 0 author (creator), 1 owner, 2 reviewer, 3 observer.
void ReviewViewModelTest::workflow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("actor");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("actorStatus"); // set before the operation; "" keeps it
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("newState");
    QTest::addColumn<QString>("ownStatus");
    QTest::addColumn<QString>("verb"); // "" for no notification
    QTest::addColumn<QList<int>>("recipients");
    QTest::addColumn<QStringList>("events");

    const QList<int> ownerAndReviewer{1, 2};
    QTest::newRow("author starts") << u"startReview"_s << 0 << u"draft"_s << QString() << true << u"reviewing"_s
                                   << u"observing"_s << u"started review"_s << ownerAndReviewer
                                   << QStringList{u"Review Started"_s};
    QTest::newRow("owner starts") << u"startReview"_s << 1 << u"draft"_s << QString() << true << u"reviewing"_s
                                  << u"inProgress"_s << u"started review"_s << QList<int>{2}
                                  << QStringList{u"Review Started"_s};
    QTest::newRow("reviewer may not start") << u"startReview"_s << 2 << u"draft"_s << QString() << false
                                            << u"draft"_s << u"pending"_s << QString() << QList<int>{}
                                            << QStringList{};
    QTest::newRow("start twice is refused") << u"startReview"_s << 0 << u"reviewing"_s << QString() << false
                                            << u"reviewing"_s << u"observing"_s << QString() << QList<int>{}
                                            << QStringList{};
    QTest::newRow("owner requests rework") << u"requestRework"_s << 1 << u"reviewing"_s << u"inProgress"_s << true
                                           << u"reworking"_s << u"changesRequested"_s << u"requested rework on"_s
                                           << QList<int>{0} << QStringList{u"Rework Requested"_s};
    QTest::newRow("author submits rework") << u"submitRework"_s << 0 << u"reworking"_s << QString() << true
                                           << u"reviewing"_s << u"observing"_s << u"submitted rework on"_s
                                           << ownerAndReviewer << QStringList{u"Rework Submitted"_s};
    QTest::newRow("author approves") << u"approveReview"_s << 0 << u"reviewing"_s << QString() << true
                                     << u"approved"_s << u"observing"_s << u"approved review"_s << ownerAndReviewer
                                     << QStringList{u"Review Approved"_s};
    QTest::newRow("owner approves") << u"approveReview"_s << 1 << u"reviewing"_s << u"inProgress"_s << true
                                    << u"approved"_s << u"approved"_s << u"approved review"_s << QList<int>{0, 2}
                                    << QStringList{u"Review Approved"_s};
    QTest::newRow("owner abandons") << u"abandonReview"_s << 1 << u"reviewing"_s << QString() << true
                                    << u"abandoned"_s << u"pending"_s << u"abandoned review"_s << QList<int>{2}
                                    << QStringList{u"Review Abandoned"_s};
    QTest::newRow("observer may not abandon") << u"abandonReview"_s << 3 << u"reviewing"_s << QString() << false
                                              << u"reviewing"_s << u"observing"_s << QString() << QList<int>{}
                                              << QStringList{};
    QTest::newRow("reviewer starts reviewing") << u"startReviewing"_s << 2 << u"reviewing"_s << QString() << true
                                               << u"reviewing"_s << u"inProgress"_s << QString() << QList<int>{}
                                               << QStringList{};
    QTest::newRow("reviewer approves with 0") << u"approveAsReviewer"_s << 2 << u"reviewing"_s << u"inProgress"_s
                                              << true << u"reviewing"_s << u"approved"_s << u"approved"_s
                                              << QList<int>{0} << QStringList{};
    QTest::newRow("reviewer requests changes") << u"requestChanges"_s << 2 << u"reviewing"_s << u"inProgress"_s
                                               << true << u"reworking"_s << u"changesRequested"_s
                                               << u"requested changes on"_s << QList<int>{0} << QStringList{};
    QTest::newRow("changes while reworking") << u"requestChanges"_s << 2 << u"reworking"_s << u"inProgress"_s
                                             << false << u"reworking"_s << u"changesRequested"_s << QString()
                                             << QList<int>{} << QStringList{};
    QTest::newRow("observer cannot review") << u"startReviewing"_s << 3 << u"reviewing"_s << QString() << false
                                            << u"reviewing"_s << u"observing"_s << QString() << QList<int>{}
                                            << QStringList{};
}

void ReviewViewModelTest::workflow()
{
    QFETCH(QString, operation);
    QFETCH(int, actor);
    QFETCH(QString, state);
    QFETCH(QString, actorStatus);
    QFETCH(bool, result);
    QFETCH(QString, newState);
    QFETCH(QString, ownStatus);
    QFETCH(QString, verb);
    QFETCH(QList<int>, recipients);
    QFETCH(QStringList, events);

    const QList<Participant *> people = everyRole();
    const ParseReviewPtr review = makeReview(*people[0],
                                             {{people[1], ReviewUserRole::owner},
                                              {people[2], ReviewUserRole::reviewer},
                                              {people[3], ReviewUserRole::observer}},
                                             {});
    QVERIFY(review);
    QVERIFY(update(u"Review"_s, review->objectId(), {{"state"_L1, state}}));
    Participant &me = *people[actor];
    const auto ownRow = [&] {
        const QJsonObject user = records::pointerJson(u"_User"_s, me.user.id);
        const QJsonArray rows = rowsWhere(u"ReviewUser"_s, {{"review"_L1, reviewPointer(review)}, {"user"_L1, user}});
        return rows.first().toObject();
    };
    if (!actorStatus.isEmpty())
        QVERIFY(update(u"ReviewUser"_s, ownRow().value("objectId"_L1).toString(), {{"status"_L1, actorStatus}}));

    ReviewViewModel &model = *me.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());

    bool changed = false;
    if (operation == "startReview"_L1)
        changed = waitForTask(model.startReview());
    else if (operation == "requestRework"_L1)
        changed = waitForTask(model.requestRework());
    else if (operation == "submitRework"_L1)
        changed = waitForTask(model.submitRework());
    else if (operation == "approveReview"_L1)
        changed = waitForTask(model.approveReview());
    else if (operation == "abandonReview"_L1)
        changed = waitForTask(model.abandonReview());
    else if (operation == "startReviewing"_L1)
        changed = waitForTask(model.startReviewingAsReviewer());
    else if (operation == "approveAsReviewer"_L1)
        changed = waitForTask(model.approveAsReviewer(0));
    else if (operation == "requestChanges"_L1)
        changed = waitForTask(model.requestChangesAsReviewer());
    QCOMPARE(changed, result);

    const QJsonObject stored =
        BackendAdmin::request("GET", u"classes/Review/"_s + review->objectId()).body.toObject();
    QCOMPARE(stored.value("state"_L1).toString(), newState);
    // What the screen shows is what the backend has.
    QCOMPARE(enumName(model.selectedReview()->state()), newState);
    QCOMPARE(ownRow().value("status"_L1).toString(), ownStatus);
    if (operation == "approveAsReviewer"_L1)
        QCOMPARE(ownRow().value("rating"_L1).toInt(-1), 0);
    QCOMPARE(bool(model.actionError()), !result);

    const QJsonArray notes = rowsWhere(u"Notification"_s, {{"review"_L1, reviewPointer(review)}});
    QStringList targets;
    for (const QJsonValue &note : notes) {
        const QJsonObject row = note.toObject();
        targets.append(row.value("targetUser"_L1).toObject().value("objectId"_L1).toString());
        QCOMPARE(row.value("message"_L1).toString(), me.user.email + u' ' + verb + u" \"Parser fix\""_s);
    }
    QStringList expected;
    for (int index : recipients)
        expected.append(people[index]->user.id);
    // Saved within the same millisecond, notifications have no order of their own.
    targets.sort();
    expected.sort();
    QCOMPARE(targets, expected);
    QCOMPARE(me.events(), events);
    for (const auto &event : me.analytics.events())
        QCOMPARE(event.properties->value("review_id"_L1).toString(), review->objectId());
}

void ReviewViewModelTest::annotationPermissions_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QList<bool>>("allowed"); // author, owner, reviewer, observer
    QTest::newRow("draft") << u"draft"_s << QList<bool>{true, true, false, false};
    QTest::newRow("reviewing") << u"reviewing"_s << QList<bool>{true, true, true, false};
    QTest::newRow("reworking") << u"reworking"_s << QList<bool>{true, true, true, false};
    QTest::newRow("approved") << u"approved"_s << QList<bool>{false, false, false, false};
    QTest::newRow("abandoned") << u"abandoned"_s << QList<bool>{false, false, false, false};
}

// Who may comment in which state; one who may not gets false and no row.
void ReviewViewModelTest::annotationPermissions()
{
    QFETCH(QString, state);
    QFETCH(QList<bool>, allowed);
    const QList<Participant *> people = everyRole();
    const ParseReviewPtr review = makeReview(*people[0],
                                             {{people[1], ReviewUserRole::owner},
                                              {people[2], ReviewUserRole::reviewer},
                                              {people[3], ReviewUserRole::observer}},
                                             {});
    QVERIFY(update(u"Review"_s, review->objectId(), {{"state"_L1, state}}));
    for (qsizetype i = 0; i < people.size(); ++i) {
        ReviewViewModel &model = *people[i]->model;
        waitForTask(model.initialize(review->objectId()));
        QCOMPARE(model.canAddAnnotation(), allowed[i]);
        QCOMPARE(waitForTask(model.postAnnotation(u"  A note  "_s)), allowed[i]);
        QCOMPARE(model.annotations().size(), allowed[i] ? 1 : 0);
        if (allowed[i]) {
            QCOMPARE(model.annotations().first()->body(), u"A note"_s);
            QCOMPARE(people[i]->events(), QStringList{u"Annotation Posted"_s});
            waitForTask(model.deleteAnnotation(model.annotations().first()));
        }
    }
    QCOMPARE(waitForTask(people[0]->model->postAnnotation(u"   "_s)), false);
    QVERIFY(!people[0]->model->isPostingAnnotation());
}

void ReviewViewModelTest::convertsAnnotationsToComments_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("authorName"); // "-" for none
    QTest::addColumn<qint64>("line");        // -1 for none
    QTest::addColumn<qint64>("position");    // -1 for none
    QTest::addColumn<bool>("isDefect");

    const QJsonObject agent{{"__type"_L1, u"Object"_s}, {"className"_L1, u"Agent"_s}, {"objectId"_L1, u"ag1"_s},
                            {"name"_L1, u"Linter"_s}};
    const QJsonObject user{{"__type"_L1, u"Object"_s}, {"className"_L1, u"_User"_s}, {"objectId"_L1, u"u1"_s},
                           {"username"_L1, u"ada@example.com"_s}, {"displayName"_L1, u"Ada"_s}};
    const QJsonObject bare{{"__type"_L1, u"Pointer"_s}, {"className"_L1, u"_User"_s}, {"objectId"_L1, u"u2"_s}};
    QTest::newRow("agent on line 12")
        << QJsonObject{{"agent"_L1, agent}, {"lineNumber"_L1, 12}, {"type"_L1, u"defect"_s}} << u"Linter"_s
        << u"Linter"_s << qint64(12) << qint64(-1) << true;
    QTest::newRow("agent on no line") << QJsonObject{{"agent"_L1, agent}, {"lineNumber"_L1, 0}}
                                      << u"Linter"_s << u"Linter"_s << qint64(-1) << qint64(-1) << false;
    QTest::newRow("person at position 12") << QJsonObject{{"user"_L1, user}, {"lineNumber"_L1, 12}}
                                           << u"ada@example.com"_s << u"Ada"_s << qint64(-1) << qint64(11) << false;
    QTest::newRow("person not loaded") << QJsonObject{{"user"_L1, bare}} << u"Unknown"_s << u"-"_s << qint64(-1)
                                       << qint64(-1) << false;
}

void ReviewViewModelTest::convertsAnnotationsToComments()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, author);
    QFETCH(QString, authorName);
    QFETCH(qint64, line);
    QFETCH(qint64, position);
    QFETCH(bool, isDefect);
    ParseService::registerParseSubClasses();
    row.insert("objectId"_L1, u"an1"_s);
    row.insert("body"_L1, u"Check this"_s);
    row.insert("filePath"_L1, u"src/a.c"_s);
    row.insert("createdAt"_L1, u"2024-05-01T12:00:00.000Z"_s);
    ParseReviewAnnotation annotation;
    annotation.setFromJson(row);

    const Comment comment = ReviewViewModel::toComment(annotation);
    QCOMPARE(comment.body, u"Check this"_s);
    QCOMPARE(comment.author, author);
    QCOMPARE(comment.authorName.value_or(u"-"_s), authorName);
    QCOMPARE(comment.line.value_or(-1), line);
    QCOMPARE(comment.position.value_or(-1), position);
    QCOMPARE(comment.isDefect, isDefect);
    QCOMPARE(comment.path, u"src/a.c"_s);
    QVERIFY(comment.createdAt && comment.createdAt->isValid());
    QVERIFY(!comment.onOldSide);
}

// A comment counts in its cell only on a line; a defect counts on any line; a review-level
// comment counts nowhere.
void ReviewViewModelTest::countsAnnotationsPerCell()
{
    Participant &ada = join(u"ada"_s);
    const ParseReviewPtr review = makeReview(ada, {}, {u"n1"_s});
    serveCommit(u"n1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"a.c"_s)});
    ParseService &parse = ada.app.service();
    auto note = [&](AnnotationType type, std::optional<qint64> line, bool onFile) {
        ParseService::AnnotationPlace place;
        place.lineNumber = line;
        if (onFile) {
            place.filePath = u"a.c"_s;
            place.hash = u"n1"_s;
        }
        return bool(waitForTask(parse.createReviewAnnotation(u"x"_s, review, type, place)));
    };
    QVERIFY(note(AnnotationType::comment, 3, true));
    QVERIFY(note(AnnotationType::comment, 0, true));
    QVERIFY(note(AnnotationType::defect, 0, true));
    QVERIFY(note(AnnotationType::defect, 5, true));
    QVERIFY(note(AnnotationType::comment, std::nullopt, false));
    waitForTask(ada.model->initialize(review->objectId()));
    QCOMPARE(ada.model->getCommentCount(u"n1"_s, u"a.c"_s), 1);
    QCOMPARE(ada.model->getDefectCount(u"n1"_s, u"a.c"_s), 2);
    QCOMPARE(ada.model->getCommentCount(QString(), QString()), 0);
    QCOMPARE(ada.model->inlineCommentsForCurrentCell().size(), 4);
}

// Posting on a diff line stores its position; a whole-file line is placed on its diff line;
// a refused post keeps the list; deleting is only for one's own comments.
void ReviewViewModelTest::postsAndDeletesAnnotations()
{
    Participant &ada = join(u"ada"_s);
    Participant &bob = join(u"bob"_s);
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {u"d1"_s});
    serveCommit(u"d1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"a.c"_s)});
    QVERIFY(update(u"Review"_s, review->objectId(), {{"state"_L1, u"reviewing"_s}, {"tutorial"_L1, true}}));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(ada.tutorial.calls, QStringList());
    model.selectCell(u"d1"_s, *model.getFileForCommit(u"d1"_s, u"a.c"_s));
    QCOMPARE(ada.tutorial.calls, (QStringList{u"cell a.c"_s, u"commit"_s}));

    const DiffLineList lines = model.diffLines();
    QVERIFY(waitForTask(model.postInlineAnnotation(lines.at(2), u"Why?"_s)));
    QCOMPARE(model.annotations().last()->lineNumber(), qint64(lines.at(2).position()));
    QVERIFY(model.showInlineAnnotations());
    QCOMPARE(model.inlineCommentsForCurrentCell().last().position, qint64(lines.at(2).position() - 1));
    QCOMPARE(ada.events(), QStringList{u"Inline Annotation Posted"_s});
    QCOMPARE(ada.analytics.events().last().properties->value("is_defect"_L1).toBool(), false);
    QCOMPARE(ada.tutorial.calls.last(), u"annotation a.c d1 0 %1"_s.arg(lines.at(2).position()));
    const QJsonArray notes = rowsWhere(u"Notification"_s, {{"review"_L1, reviewPointer(review)}});
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value("message"_L1).toString(),
             ada.user.email + u" added a comment on \"Parser fix\""_s);

    // Whole-file line 2 is the added line (diff position 3); line 9 is outside the change.
    QVERIFY(waitForTask(model.postFullContextAnnotation(FullContextLine{2, u"added two"_s, true}, u"Here"_s, true)));
    QCOMPARE(model.annotations().last()->lineNumber(), qint64(3));
    QVERIFY(!waitForTask(model.postFullContextAnnotation(FullContextLine{9, u"far"_s, false}, u"There"_s)));
    QVERIFY(model.annotationError());
    QCOMPARE(model.annotations().size(), 2);

    // Bob cannot delete Ada's comment: an error, and the comment stays.
    waitForTask(bob.model->initialize(review->objectId()));
    const auto adas = bob.model->annotations().first();
    QVERIFY(!bob.model->isOwnAnnotation(adas));
    waitForTask(bob.model->deleteAnnotation(adas));
    QVERIFY(bob.model->deleteAnnotationError());
    QCOMPARE(bob.model->annotations().size(), 2);
    bob.model->clearDeleteError();
    QVERIFY(!bob.model->deleteAnnotationError());
    // Nor the review.
    waitForTask(bob.model->deleteReview(bob.model->selectedReview()));
    QVERIFY(bob.model->deleteReviewError());
    QCOMPARE(BackendAdmin::countRows(u"Review"_s, {{"objectId"_L1, review->objectId()}}), 1);

    // A post the backend refuses (the session was revoked elsewhere) returns false and keeps the list.
    QVERIFY(BackendAdmin::revokeSession(ada.app.service().client()->sessionToken()));
    QVERIFY(!waitForTask(model.postAnnotation(u"Too late"_s)));
    QVERIFY(model.annotationError());
    QCOMPARE(model.annotations().size(), 2);
}

// Whole files are fetched once per file and commit; a definite "no file" is kept, a passing
// failure is not; without an account nothing is fetched.
void ReviewViewModelTest::cachesWholeFiles()
{
    Participant &ada = join(u"ada"_s);
    Participant &guest = join(u"guest"_s, std::nullopt);
    const ParseReviewPtr review = makeReview(ada, {{&guest, ReviewUserRole::reviewer}}, {u"w1"_s});
    serveCommit(u"w1"_s, u"2024-01-01T00:00:00Z"_s,
                {fileJson(u"a.c"_s), fileJson(u"gone.c"_s), fileJson(u"flaky.c"_s)});
    m_host->route(RepoPath + "/contents/a.c", contentReply("one\ntwo\nthree\n"));
    m_host->route(RepoPath + "/contents/gone.c", FakeResponse::json("{\"message\":\"Not Found\"}", 404));
    m_host->route(RepoPath + "/contents/flaky.c", FakeResponse::json("{\"message\":\"oops\"}", 502));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    const auto fetchesOf = [&](const QByteArray &path) {
        return std::count_if(m_host->requests().cbegin(), m_host->requests().cend(),
                             [&](const RecordedRequest &r) { return r.path() == RepoPath + "/contents/" + path; });
    };
    const auto select = [&](const QString &path) {
        model.selectCell(u"w1"_s, *model.getFileForCommit(u"w1"_s, path));
        QTRY_VERIFY(!model.isLoadingFullContent());
    };

    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    QCOMPARE(model.fullFileContent(), u"one\ntwo\nthree\n"_s);
    QCOMPARE(model.fullContextLines().size(), 4);
    QCOMPARE(model.fullContextLines().at(1), (FullContextLine{2, u"two"_s, true}));
    for (const QString &path : {u"gone.c"_s, u"flaky.c"_s, u"a.c"_s, u"gone.c"_s, u"flaky.c"_s})
        select(path);
    QCOMPARE(fetchesOf("a.c"), 1);
    QCOMPARE(fetchesOf("gone.c"), 1);
    QCOMPARE(fetchesOf("flaky.c"), 2);
    QVERIFY(!model.fullFileContent());

    m_host->reset();
    serveCommit(u"w1"_s, u"2024-01-01T00:00:00Z"_s, {fileJson(u"a.c"_s)});
    waitForTask(guest.model->initialize(review->objectId()));
    waitForTask(guest.model->setViewMode(DiffViewMode::fullContext));
    QVERIFY(guest.model->selectedCell());
    QVERIFY(!guest.model->fullFileContent());
    QCOMPARE(fetchesOf("a.c"), 0);
    // Nor does it run agents.
    waitForTask(guest.model->runAgents());
    QVERIFY(guest.events().isEmpty());
}

// Run Agents goes through the backend's AI call and its fake vendor; a failing agent gives
// agentRunError; a disabled agent and a completed run cannot be restarted.
void ReviewViewModelTest::runsAndRestartsAgents()
{
    Participant &ada = join(u"ada"_s);
    // Named to sort after the seeded agents, which other suites pick by name meanwhile.
    const QString suffix = records::uniqueTag(QString());
    const QStringList ids = m_rows.agents({{{"name"_L1, u"zz good "_s + suffix}, {"model"_L1, u"m1"_s},
                                            {"vendor"_L1, u"anthropic"_s}, {"enabled"_L1, true}},
                                           {{"name"_L1, u"zz off "_s + suffix}, {"model"_L1, u"m2"_s},
                                            {"vendor"_L1, u"anthropic"_s}, {"enabled"_L1, true}}});
    QCOMPARE(ids.size(), 2);
    QList<ParseAgentPtr> agents;
    for (const QString &id : ids) {
        auto agent = std::make_shared<ParseAgent>();
        agent->setFromJson({{"objectId"_L1, id}});
        agents.append(agent);
    }
    const ParseReviewPtr review = makeReview(ada, {}, {u"r1"_s}, std::nullopt, agents);
    serveCommit(u"r1"_s, u"2024-01-01T00:00:00Z"_s,
                {fileJson(u"src/main.cpp"_s, u"added"_s, u"@@ -0,0 +1 @@\n+int main() {}"_s)});
    m_host->route(RepoPath + "/contents/src/main.cpp", contentReply("int main() {}\n"));
    QVERIFY(update(u"Review"_s, review->objectId(), {{"state"_L1, u"reviewing"_s}}));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.reviewAgents().size(), 2);

    waitForTask(model.runAgents());
    QVERIFY2(!model.agentRunError(), qPrintable(model.agentRunError().value_or(QString())));
    QVERIFY(!model.isRunningAgents());
    QCOMPARE(ada.events(), (QStringList{u"Agent Run Started"_s, u"Agent Run Completed"_s}));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    int completed = 0;
    for (const auto &run : model.reviewAgents())
        completed += run->status() == AgentStatus::completed;
    QCOMPARE(completed, 2);
    bool placed = false;
    for (const auto &annotation : model.annotations())
        placed |= annotation->filePath() == "src/main.cpp"_L1 && annotation->hash() == "r1"_L1;
    QVERIFY(placed);

    // A completed run is not restarted; a disabled agent says so.
    QCOMPARE(waitForTask(model.restartAgent(model.reviewAgents().first())), u"Failed to restart agent."_s);
    QVERIFY(update(u"Agent"_s, ids[1], {{"enabled"_L1, false}}));
    waitForTask(model.loadReviews());
    ParseReviewAgentPtr off;
    for (const auto &run : model.reviewAgents()) {
        if (run->agent() && run->agent()->objectId() == ids[1])
            off = run;
    }
    QVERIFY(off);
    QCOMPARE(waitForTask(model.restartAgent(off)),
             u"Agent \"zz off %1\" has been disabled and cannot be restarted."_s.arg(suffix));

    // A failing agent: the fake vendor is rate-limited for this file.
    for (const auto &run : model.reviewAgents())
        QVERIFY(update(u"ReviewAgent"_s, run->objectId(), {{"status"_L1, u"pending"_s}}));
    QVERIFY(update(u"Agent"_s, ids[1], {{"enabled"_L1, true}}));
    m_host->route(RepoPath + "/contents/src/main.cpp", contentReply("// FAKE-VENDOR: 429\n"));
    waitForTask(model.loadReviews());
    waitForTask(model.runAgents());
    QVERIFY(model.agentRunError());
    QVERIFY2(model.agentRunError()->contains(u"429"_s), qPrintable(*model.agentRunError()));
    QVERIFY(!model.isRunningAgents());
}

QTEST_GUILESS_MAIN(ReviewViewModelTest)
#include "review_view_model_test.moc"
