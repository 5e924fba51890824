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
#include "core/utils/diff_parser.h"
#include "core/viewmodels/review_view_model.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/fake_http_server.h"
#include "support/records_fixture.h"
#include "support/review_participants.h"
#include "support/task_wait.h"
#include "support/tcp_relay.h"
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

// Builds the backend's pointer form of a review. A where-clause must match this value to find rows
// whose review field points at the review, as the rowsWhere calls below do.
QJsonObject reviewPointer(const ParseReviewPtr &review)
{
    return records::pointerJson(QStringLiteral("Review"), review->objectId());
}

// Keeps the rows' order, so a QCOMPARE against a list of hashes checks both which commits the view
// model holds and the order it shows them in.
QStringList hashesOf(const QList<ParseReviewCommitPtr> &commits)
{
    QStringList hashes;
    for (const auto &commit : commits)
        hashes.append(commit->hash());
    return hashes;
}

// Reads rows through BackendAdmin rather than a participant's session, so checks see what the
// backend stored whoever may read it. At most 1000 rows come back, oldest first. A reply without
// "results" gives an empty array, since QJsonValue::toArray on a missing value returns one.
QJsonArray rowsWhere(const QString &className, const QJsonObject &where)
{
    // The where-object is serialized to JSON and then percent-encoded, because its braces, quotes
    // and colons would otherwise break the query string.
    const QString query = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(json(where))));
    return BackendAdmin::request("GET",
                                 QStringLiteral("classes/%1?limit=1000&order=createdAt&where=%2").arg(className, query))
        .body.toObject()
        .value("results"_L1)
        .toArray();
}

} // namespace

// Qt Test runs initTestCase once, then init, the slot and cleanup around each test function, and
// finally cleanupTestCase. A slot whose name ends in _data supplies the rows that its namesake is
// run once for.
class ReviewViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Runs once after the last test function, so rows kept by m_rows outlive every single test and
    // are only dropped here.
    void cleanupTestCase() { m_rows.removeAll(); }

    void ordersCommitsForDisplay_data();
    void ordersCommitsForDisplay();
    void selectsACommitReview();
    void importsPullRequestCommitsOnce();
    void keepsRowsSavedDuringTheLoad();
    void opensBeforeTheLiveServerConfirms();
    void loadsAStagedReview_data();
    void loadsAStagedReview();
    void reloadKeepsCellAndTab();
    void followsOtherParticipantsLive();
    void ignoresEventsOfAnEarlierReview();
    void overtakenLoadWritesNothing();
    void listFollowsTheUsersReviewsLive();
    void opensAPullRequestReviewOnce();
    void workflow_data();
    void workflow();
    void annotationPermissions_data();
    void annotationPermissions();
    void convertsAnnotationsToComments_data();
    void convertsAnnotationsToComments();
    void countsAnnotationsPerCell();
    void countsFollowTheAnnotations();
    void keepsTheSelectedPatchParsed();
    void describesCommentCards_data();
    void describesCommentCards();
    void cardLocationFollowsTheCommitsFiles();
    void describesPeopleAndRunAgents_data();
    void describesPeopleAndRunAgents();
    void postsAndDeletesAnnotations();
    void cachesWholeFiles();
    void runsAndRestartsAgents();
    void offersNoRestartForTheRunExecutingHere();
    void showsARunWhoseClientIsGoneFailed();

private:
    // Leaving the default gives the participant a GitHub-shaped account. Passing std::nullopt
    // makes one with no Git account, as cachesWholeFiles and describesPeopleAndRunAgents need.
    Participant &join(const QString &tag, std::optional<Account> account = githubAccount());
    // An author, an owner, a reviewer and an observer, in that order.
    QList<Participant *> everyRole()
    {
        // A braced list is evaluated left to right, so the four join calls sign in their users in
        // this order. The roles themselves come only from the makeReview call that later receives
        // these pointers.
        return {&join(QStringLiteral("author")), &join(QStringLiteral("owner")), &join(QStringLiteral("reviewer")),
                &join(QStringLiteral("observer"))};
    }
    // A review made by `creator` (author) with the others in the given roles.
    ParseReviewPtr makeReview(Participant &creator, const QList<QPair<Participant *, ReviewUserRole>> &others,
                              const QStringList &hashes, std::optional<qint64> pullNumber = std::nullopt,
                              QList<ParseAgentPtr> agents = {});
    // A delay above zero holds the host's answer back, which lets a test act while a load still
    // waits on this commit.
    void serveCommit(const QString &sha, const std::optional<QString> &date, const QList<QJsonObject> &files,
                     int delayMs = 0);
    // Static, since it only reads the given participant's own view model.
    static ParseReviewPtr listed(Participant &who, const QString &id);

    // Hands out signed-in users for join and keeps the suite's rows until cleanupTestCase.
    records::SuiteRows m_rows;
    // One directory for every participant in the suite; staged files are stored under it.
    QTemporaryDir m_stagedDir;
    // Made afresh by init for each test function, so routes and recorded requests never carry over
    // and request counts start at zero.
    std::unique_ptr<FakeHttpServer> m_host;
    std::unique_ptr<GitApiService> m_git;
    // Held through unique_ptr so the references join returns stay valid when the vector grows and
    // moves its elements.
    std::vector<std::unique_ptr<Participant>> m_people;
    // Created by the first makeReview of a test and shared by that test's later reviews. cleanup
    // drops it so the next test makes its own under the new repoTag.
    ParseRepositoryPtr m_repository;
};

void ReviewViewModelTest::initTestCase()
{
    KORVALEN_REQUIRE_BACKEND();
    // Every Participant is given this directory's path, so an invalid directory would break every
    // test that joins anyone.
    QVERIFY(m_stagedDir.isValid());
}

void ReviewViewModelTest::init()
{
    m_host = std::make_unique<FakeHttpServer>();
    // The Git service talks only to the fake host, so everything the view model asks of a Git host
    // lands in m_host's routes and request log.
    m_git = std::make_unique<GitApiService>(m_host->url());
    // The tag is static and so seen by every Participant made in this test. A new one per test
    // keeps each test's repository apart from the rows of earlier tests.
    Participant::repoTag = records::uniqueTag(QStringLiteral("repo"));
}

void ReviewViewModelTest::cleanup()
{
    // Participants hold references to m_git and to their apps, so they go first. The Git service
    // goes before the host whose URL it uses.
    m_people.clear();
    m_git.reset();
    m_host.reset();
    m_repository.reset();
}

Participant &ReviewViewModelTest::join(const QString &tag, std::optional<Account> account)
{
    records::TestUser user;
    records::TestApp *app = m_rows.signedInUser(tag, user);
    // join returns a reference, and QVERIFY's bare return cannot compile in such a function, so a
    // failed sign-in ends the whole run with qFatal instead.
    if (!app)
        qFatal("could not sign in a test user");
    // Each participant gets its own signed-in app and view model, but all share the one Git
    // service, fake host and staged directory.
    m_people.push_back(std::make_unique<Participant>(*app, user, *m_git, account, m_stagedDir.path()));
    return *m_people.back();
}

ParseReviewPtr ReviewViewModelTest::makeReview(Participant &creator,
                                               const QList<QPair<Participant *, ReviewUserRole>> &others,
                                               const QStringList &hashes, std::optional<qint64> pullNumber,
                                               QList<ParseAgentPtr> agents)
{
    // Every row is created through the creator's session, which is what makes the creator the
    // review's author.
    ParseService &parse = creator.app.service();
    if (!m_repository) {
        // The repository row is keyed by the creator's view-model repository URL after
        // sanitizeUrl, so every participant of the test opens the same repository.
        const QString url = ParseService::sanitizeUrl(creator.model->repository().url);
        m_repository = waitForTask(parse.createRepository(url));
    }
    ParseService::ChosenUsers chosen;
    // Each other participant becomes a pointer to their user row paired with a role. An empty list
    // gives a review whose only user is the creator.
    for (const auto &[who, role] : others)
        chosen.append({records::userPointer(who->user.id), role});
    // waitForTask blocks until the backend answers. Every review made here is titled "Parser fix",
    // which the notification messages checked in workflow quote.
    return waitForTask(
        parse.createReview(agents, hashes, m_repository, chosen, QStringLiteral("Parser fix"), pullNumber));
}

void ReviewViewModelTest::serveCommit(const QString &sha, const std::optional<QString> &date,
                                      const QList<QJsonObject> &files, int delayMs)
{
    // The route answers a GET on the commit's path with commitJson's shape. A sha that is never
    // served gets no route at all, like c4 in selectsACommitReview.
    FakeResponse response = FakeResponse::json(json(commitJson(sha, date, files)));
    response.delayMs = delayMs;
    m_host->route(RepoPath + "/commits/" + sha.toUtf8(), response);
}

ParseReviewPtr ReviewViewModelTest::listed(Participant &who, const QString &id)
{
    // Looks the id up in the list the view model last loaded or updated live. A review that is not
    // in it gives a null pointer.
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
    // a has no date; c (day 10) sorts before b (day 20); a, undated, comes last: c, b, a.
    QTest::newRow("dated by date, then undated")
        << QStringList{QStringLiteral("a - 1"), QStringLiteral("b 20 3"), QStringLiteral("c 10 2")}
        << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    // No commit has a date, so the creation seconds decide: b at 1, c at 2, a at 3.
    QTest::newRow("undated by creation time")
        << QStringList{QStringLiteral("a - 3"), QStringLiteral("b - 1"), QStringLiteral("c - 2")}
        << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")};
    // Rows without a creation time go last, so the order is one whatever the input order.
    QTest::newRow("no creation time") << QStringList{QStringLiteral("a - 3"), QStringLiteral("b - -"),
                                                     QStringLiteral("c - 1")}
                                      << QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
    // b and a tie on both date and creation time and keep their input order. c and d have neither
    // and also keep theirs, after the dated ones.
    QTest::newRow("ties keep their order")
        << QStringList{QStringLiteral("b 5 1"), QStringLiteral("a 5 1"), QStringLiteral("c - -"),
                       QStringLiteral("d - -")}
        << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")};
}

void ReviewViewModelTest::ordersCommitsForDisplay()
{
    QFETCH(QStringList, commits);
    QFETCH(QStringList, expected);
    // A fixed UTC base. The date field adds that many days to it and the creation field that many
    // seconds, so "b 20 3" is dated day 20 and created 3 s after the base.
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QList<ParseReviewCommitPtr> rows;
    QHash<QString, Commit> details;
    for (const QString &line : commits) {
        // Each line splits into the hash, the commit date and the creation time, with "-" meaning
        // none.
        const QStringList parts = line.split(u' ');
        // objectId and hash are both set to the name, so the row can be told apart and hashesOf
        // reads the name back.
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
        // A "-" date leaves the Commit without a date, which is the undated case the order puts
        // after dated commits.
        details.insert(parts[0], commit);
    }
    // Sorts the rows in place. Dates come from details by hash, and creation times come from the
    // rows themselves.
    ReviewViewModel::sortForDisplay(rows, details);
    QCOMPARE(hashesOf(rows), expected);
}

// Columns in date order (undated and unknown commits last), each path once in the block of
// the first commit that changed it, the first cell selected, the review's rows loaded.
void ReviewViewModelTest::selectsACommitReview()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseReviewPtr review =
        makeReview(ada, {}, {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")});
    QVERIFY(review);
    // c1 is dated a day after c2, so c2 becomes the first column although it was listed second.
    serveCommit(QStringLiteral("c1"), QStringLiteral("2024-03-02T10:00:00Z"),
                {fileJson(QStringLiteral("src/b.cpp")), fileJson(QStringLiteral("src/shared.h"))});
    serveCommit(QStringLiteral("c2"), QStringLiteral("2024-03-01T10:00:00Z"),
                {fileJson(QStringLiteral("src/shared.h")), fileJson(QStringLiteral("src/a.cpp"))});
    // c3 has files but no date, so it sorts after both dated commits.
    serveCommit(QStringLiteral("c3"), std::nullopt,
                {fileJson(QStringLiteral("README.md")), fileJson(QStringLiteral("src/shared.h"))});
    // c4 is unknown to the host: no files, no details.

    ReviewViewModel &model = *ada.model;
    // initialize with an id loads the list and selects that review in one call; everything checked
    // below is in place once the task returns.
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    QVERIFY(!model.reviewError());
    // c2 (March 1) comes before c1 (March 2), then the undated c3, then c4, for which the host has
    // no details.
    QCOMPARE(hashesOf(model.reviewCommits()),
             (QStringList{QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c4")}));
    // Paths come block by block in column order: c2 gives a.cpp and shared.h, c1 adds only b.cpp
    // since shared.h is already listed, and c3 adds README.md. Within c2's block a.cpp comes
    // first, although the host listed shared.h first.
    QCOMPARE(model.matrixFiles(),
             (QStringList{QStringLiteral("src/a.cpp"), QStringLiteral("src/shared.h"), QStringLiteral("src/b.cpp"),
                          QStringLiteral("README.md")}));
    QVERIFY(model.selectedCell());
    // The first cell is the first column's first path.
    QCOMPARE(model.selectedCell()->commitSha, QStringLiteral("c2"));
    QCOMPARE(model.selectedCell()->file.filename, QStringLiteral("src/a.cpp"));
    // c1 changed shared.h even though shared.h sits in c2's block. c1 did not change a.cpp, so
    // there is no file for that pair.
    QVERIFY(model.getFileForCommit(QStringLiteral("c1"), QStringLiteral("src/shared.h")));
    QVERIFY(!model.getFileForCommit(QStringLiteral("c1"), QStringLiteral("src/a.cpp")));
    // An unknown commit still has an entry, with no files, but it has no details.
    QCOMPARE(model.commitFilesByHash().value(QStringLiteral("c4")).size(), 0);
    QVERIFY(!model.commitsByHash().contains(QStringLiteral("c4")));
    // Only the creator is a review user, since makeReview got no others.
    QCOMPARE(model.reviewUsers().size(), 1);
    QVERIFY(model.isAuthor() && model.canManageReview() && !model.isCommitlessReview());
    // Selecting a review also subscribes to its live events.
    QCOMPARE(model.subscribedReviewId(), review->objectId());
    QVERIFY(model.diffLines().size() > 0);
    QCOMPARE(model.additionLineNumbers(), QSet<int>{2});
}

// Opened by two participants at the same moment, the pull request's commits are stored once;
// the second opening asks the host for no commits.
void ReviewViewModelTest::importsPullRequestCommitsOnce()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // No hashes and pull request 7, so the commits must come from the host's pull request
    // endpoints.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {}, 7);
    QVERIFY(review);
    QJsonArray commits;
    for (const QString &sha : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")})
        commits.append(commitJson(sha, QStringLiteral("2024-01-0%1T00:00:00Z").arg(sha.right(1))));
    m_host->route(RepoPath + "/pulls/7/commits", FakeResponse::json(json(commits)));
    m_host->route(
        RepoPath + "/pulls/7/files",
        FakeResponse::json(json(QJsonArray{fileJson(QStringLiteral("lib/x.c")), fileJson(QStringLiteral("lib/y.c"))})));
    // The single-commit routes list no files, yet each commit is later expected to have the two
    // files from the pull request's file list.
    for (const QString &sha : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")})
        serveCommit(sha, QStringLiteral("2024-01-0%1T00:00:00Z").arg(sha.right(1)), {});

    // Both lists are loaded first so that listed finds the review for each participant.
    waitForTask(ada.model->loadReviews());
    waitForTask(bob.model->loadReviews());
    // Both selections start before either is awaited, so the two imports overlap.
    auto first = ada.model->selectReview(listed(ada, review->objectId()));
    auto second = bob.model->selectReview(listed(bob, review->objectId()));
    waitForTask(std::move(first));
    waitForTask(std::move(second));

    // Counted through the admin: three commit rows, not six, although both participants imported
    // at once.
    QCOMPARE(rowsWhere(QStringLiteral("ReviewCommit"), {{"review"_L1, reviewPointer(review)}}).size(), 3);
    for (Participant *who : {&ada, &bob}) {
        // The other's rows arriving live may reload the review once more.
        QTRY_COMPARE_WITH_TIMEOUT(hashesOf(who->model->reviewCommits()),
                                  (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}),
                                  10000);
        // Waits out any reload that the other participant's rows started, so the checks below see
        // settled data.
        QTRY_VERIFY(!who->model->isLoadingReview());
        for (const QString &sha : {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")})
            QCOMPARE(who->model->commitFilesByHash().value(sha).size(), 2);
        QCOMPARE(who->model->matrixFiles(), (QStringList{QStringLiteral("lib/x.c"), QStringLiteral("lib/y.c")}));
    }

    // reset clears the routes and the request log. Only the file list is routed again, now with a
    // single file.
    m_host->reset();
    m_host->route(RepoPath + "/pulls/7/files",
                  FakeResponse::json(json(QJsonArray{fileJson(QStringLiteral("lib/x.c"))})));
    // Selecting the already selected review again reloads it.
    waitForTask(ada.model->selectReview(ada.model->selectedReview()));
    // The commits still show, read from the stored rows, although the host no longer routes the
    // pull request's commits.
    QCOMPARE(hashesOf(ada.model->reviewCommits()),
             (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}));
    // Any request for the pull request's commits would mean the stored rows were imported again.
    for (const RecordedRequest &request : m_host->requests())
        QVERIFY2(!request.path().endsWith("/pulls/7/commits"), request.target.constData());
}

// Bob adds a commit while Ada's load waits on a slow host: the row arrives as an event, it
// does not fall between Ada's read and her subscription.
void ReviewViewModelTest::keepsRowsSavedDuringTheLoad()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // Bob is an owner, and his addCommitsToReview call below is expected to save one row.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {QStringLiteral("d1")});
    QVERIFY(review);
    // d1 answers after 1500 ms, which holds Ada's load. d2 answers at once for when the new commit
    // is loaded.
    serveCommit(QStringLiteral("d1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))}, 1500);
    serveCommit(QStringLiteral("d2"), QStringLiteral("2024-01-02T00:00:00Z"), {fileJson(QStringLiteral("b.c"))});
    waitForTask(ada.model->loadReviews());
    // Not awaited yet: the load runs until it waits on the host.
    auto loading = ada.model->selectReview(listed(ada, review->objectId()));
    // One request seen by the host means the load is inside the slow d1 fetch.
    QVERIFY(m_host->waitForRequests(1));

    const auto saved =
        waitForTask(bob.app.service().addCommitsToReview({QStringLiteral("d2")}, listed(ada, review->objectId())));
    // One row is saved while Ada's load still waits.
    QCOMPARE(saved.size(), 1);
    waitForTask(std::move(loading));

    // d2 can only reach Ada's view through a live event or a read made after the save; the timeout
    // allows for the event.
    QTRY_COMPARE_WITH_TIMEOUT(hashesOf(ada.model->reviewCommits()),
                              (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}), 10000);
    QTRY_VERIFY(!ada.model->isLoadingReview());
}

// The rows show while the live server has not confirmed the subscriptions; a row saved
// before the confirmation (so sent as no event) shows once it comes.
void ReviewViewModelTest::opensBeforeTheLiveServerConfirms()
{
    const QUrl live(TestBackend::get().liveQueryUrl);
    // The relay sits between this one app and the live server. hold keeps the live traffic back
    // until release, so the subscriptions stay unconfirmed.
    TcpRelay relay(live.host(), quint16(live.port()));
    QVERIFY(relay.open());
    relay.hold();
    // Only this app's live URL goes through the relay; the other participants reach the live
    // server directly.
    parse::ClientSettings settings = backendClientSettings();
    settings.liveQueryUrl.setPort(relay.port());
    // The user is made without signing in, since the app built on the relayed settings signs in
    // itself.
    const records::TestUser user = m_rows.user(QStringLiteral("quiet"));
    records::TestApp app(settings);
    QVERIFY(app.signIn(user));
    // A local participant outside m_people. It goes away when the function returns, after the
    // explicit dispose below.
    Participant ada(app, user, *m_git, githubAccount(), m_stagedDir.path());
    Participant &bob = join(QStringLiteral("bob"));
    // The review is made through the relayed app's session, so Ada is its author.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {QStringLiteral("q1")});
    QVERIFY(review);
    serveCommit(QStringLiteral("q1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))});
    serveCommit(QStringLiteral("q2"), QStringLiteral("2024-01-02T00:00:00Z"), {fileJson(QStringLiteral("b.c"))});
    waitForTask(ada.model->loadReviews());
    // The spy exists before the selection, so no liveSubscriptionsReady emission can pass unseen.
    QSignalSpy ready(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);

    // The selection finishes on the backend's reads alone.
    waitForTask(ada.model->selectReview(listed(ada, review->objectId())));
    QVERIFY(!ada.model->reviewError());
    QCOMPARE(hashesOf(ada.model->reviewCommits()), QStringList{QStringLiteral("q1")});
    QCOMPARE(ada.model->matrixFiles(), QStringList{QStringLiteral("a.c")});
    QCOMPARE(ada.model->reviewUsers().size(), 2);
    // No confirmation yet, because the relay still holds the live traffic.
    QCOMPARE(ready.count(), 0);

    // Saved while the subscriptions are unconfirmed, so no event for q2 will come.
    QCOMPARE(waitForTask(bob.app.service().addCommitsToReview({QStringLiteral("q2")}, listed(ada, review->objectId())))
                 .size(),
             1);
    relay.release();
    // Allows ten seconds for the confirmation once the relay lets traffic through.
    QVERIFY(ready.wait(10000));
    // q2 came as no event, so only a read made after the confirmation can bring it.
    QTRY_COMPARE_WITH_TIMEOUT(hashesOf(ada.model->reviewCommits()),
                              (QStringList{QStringLiteral("q1"), QStringLiteral("q2")}), 10000);
    QTRY_VERIFY(!ada.model->isLoadingReview());
    // Disposed before the relay and the app go out of scope.
    ada.model->dispose();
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
    Participant &ada = join(QStringLiteral("ada"));
    // No commits at all; only the staged tree hash set below gives this review files.
    const ParseReviewPtr review = makeReview(ada, {}, {});
    QVERIFY(review);
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"stagedTreeHash"_L1, QStringLiteral("tree1")}}));
    if (stored) {
        // b is saved before a, and only b has a patch.
        CommitFile b, a;
        b.filename = QStringLiteral("b.txt");
        b.patch = QStringLiteral("@@ -0,0 +1 @@\n+b");
        a.filename = QStringLiteral("a.txt");
        // Stored in Ada's staged storage under the review's id.
        waitForTask(ada.staged.saveStagedFiles(review->objectId(), {b, a}));
    }
    waitForTask(ada.model->initialize(review->objectId()));
    ReviewViewModel &model = *ada.model;
    QVERIFY(!model.reviewError());
    // A review with no commits is commitless whether or not the staged files are found.
    QVERIFY(model.isCommitlessReview());
    // Without stored files there is nothing to show, and no cell is selected.
    if (!stored) {
        QVERIFY(model.matrixFiles().isEmpty());
        QVERIFY(!model.selectedCell());
        return;
    }
    // Listed in name order, although b was saved first.
    QCOMPARE(model.matrixFiles(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // Staged files belong to no commit, so the cell's sha is empty.
    QCOMPARE(model.selectedCell()->commitSha, QString());
    QCOMPARE(model.selectedCell()->file.filename, QStringLiteral("a.txt"));
    // The host has another version of the file than the staged one.
    QVERIFY(!model.canShowFullContext());
    // Switching to the full-context view makes no host request, in line with canShowFullContext
    // being false.
    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    QVERIFY(m_host->requests().isEmpty());
}

// A reload (here the list's refresh) keeps the selected cell and tab while the data has them.
void ReviewViewModelTest::reloadKeepsCellAndTab()
{
    Participant &ada = join(QStringLiteral("ada"));
    // k1 is a day older, so a fresh selection would pick k1's file.
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("k1"), QStringLiteral("k2")});
    serveCommit(QStringLiteral("k1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))});
    serveCommit(QStringLiteral("k2"), QStringLiteral("2024-01-02T00:00:00Z"), {fileJson(QStringLiteral("b.c"))});
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    // Moves away from the default cell and tab, so that keeping them is visible.
    model.selectCell(QStringLiteral("k2"), *model.getFileForCommit(QStringLiteral("k2"), QStringLiteral("b.c")));
    model.setSelectedTabIndex(2);

    // loadReviews reloads the list and the selected review without making a new selection.
    waitForTask(model.loadReviews());
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    QCOMPARE(model.selectedCell()->commitSha, QStringLiteral("k2"));
    QCOMPARE(model.selectedTabIndex(), 2);

    // A tap on the review is a new selection: the first cell and tab.
    waitForTask(model.selectReview(model.selectedReview()));
    // k1 and tab 0 are the defaults a new selection picks.
    QCOMPARE(model.selectedCell()->commitSha, QStringLiteral("k1"));
    QCOMPARE(model.selectedTabIndex(), 0);
}

// B's approval reaches A as B's status and rating and the review's new rating; B's line
// comment and its delete reach A; nobody reloads by hand.
void ReviewViewModelTest::followsOtherParticipantsLive()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // Bob reviews, and the one commit gives him a diff to comment on.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("l1")});
    serveCommit(QStringLiteral("l1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("main.c"))});
    // The review is put under way directly, so Bob may start reviewing.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    // The spy is made before initialize so the confirmation cannot be missed.
    QSignalSpy ready(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(ada.model->initialize(review->objectId()));
    waitForTask(bob.model->initialize(review->objectId()));
    // Only Ada's subscriptions are waited on, since only she must receive events.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    // Bob starts reviewing before approving; approveAsReviewer then gives rating 4.
    QVERIFY(waitForTask(bob.model->startReviewingAsReviewer()));
    QVERIFY(waitForTask(bob.model->approveAsReviewer(4)));
    // Looks Bob's row up on each call, so every check reads the current list after live updates.
    const auto bobsRow = [&]() -> ParseReviewUserPtr {
        for (const auto &row : ada.model->reviewUsers()) {
            if (row->user() && row->user()->objectId() == bob.user.id)
                return row;
        }
        return {};
    };
    QVERIFY(bobsRow());
    // Both the status and the rating come from the live update of Bob's row.
    QTRY_COMPARE_WITH_TIMEOUT(bobsRow()->status(), ReviewerStatus::approved, 10000);
    QCOMPARE(bobsRow()->rating(), qint64(4));
    // With Bob's 4 as the only rating, the review's rating becomes 4.0. value_or(-1) makes a
    // missing rating fail the compare.
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->selectedReview()->rating().value_or(-1), 4.0, 10000);
    // The review's list row is updated too, not only the selected review.
    QCOMPARE(listed(ada, review->objectId())->rating().value_or(-1), 4.0);

    // Bob reloaded the list after approving; his new subscriptions must be up before the next step.
    const DiffLineList lines = bob.model->diffLines();
    // At least three lines, so at(2) exists.
    QVERIFY(lines.size() >= 3);
    // The last argument marks the annotation a defect, which is why getDefectCount below counts
    // it.
    QVERIFY(waitForTask(bob.model->postInlineAnnotation(lines.at(2), QStringLiteral("Off by one"), true)));
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->annotations().size(), 1, 10000);
    QCOMPARE(ada.model->annotations().first()->body(), QStringLiteral("Off by one"));
    QCOMPARE(ada.model->getDefectCount(QStringLiteral("l1"), QStringLiteral("main.c")), 1);

    // Bob deletes through his own model; his first annotation is the one just posted.
    waitForTask(bob.model->deleteAnnotation(bob.model->annotations().first()));
    QVERIFY(!bob.model->deleteAnnotationError());
    // Ada's list empties through the delete event alone.
    QTRY_VERIFY_WITH_TIMEOUT(ada.model->annotations().isEmpty(), 10000);
}

// After A switches to another review, the first review's events change nothing: B comments
// on both, and once the second comment arrived, the first one has not.
void ReviewViewModelTest::ignoresEventsOfAnEarlierReview()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // Two reviews without commits. Bob owns both, so he may comment on either.
    const ParseReviewPtr first = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {});
    const ParseReviewPtr second = makeReview(ada, {{&bob, ReviewUserRole::owner}}, {});
    waitForTask(ada.model->loadReviews());
    waitForTask(ada.model->selectReview(listed(ada, first->objectId())));
    // The spy starts after the first selection, so only the second review's subscriptions satisfy
    // the wait below.
    QSignalSpy ready(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(ada.model->selectReview(listed(ada, second->objectId())));
    // The subscription follows the latest selection.
    QCOMPARE(ada.model->subscribedReviewId(), second->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    waitForTask(bob.model->loadReviews());
    // Bob comments on the first review and then on the second, in that order.
    waitForTask(bob.model->selectReview(listed(bob, first->objectId())));
    QVERIFY(waitForTask(bob.model->postAnnotation(QStringLiteral("On the first"))));
    waitForTask(bob.model->selectReview(listed(bob, second->objectId())));
    QVERIFY(waitForTask(bob.model->postAnnotation(QStringLiteral("On the second"))));

    // The second comment's arrival is the point by which the first comment's event would have
    // come. Exactly one annotation, with the second's body, shows that Ada's model dropped the
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->annotations().size(), 1, 10000);
    QCOMPARE(ada.model->annotations().first()->body(), QStringLiteral("On the second"));
}

// A slow host holds the first review's load; the second selection finishes first and the
// first load, when it ends, writes nothing.
void ReviewViewModelTest::overtakenLoadWritesNothing()
{
    Participant &ada = join(QStringLiteral("ada"));
    // s1's commit answers after 1500 ms; q1 answers at once.
    const ParseReviewPtr slow = makeReview(ada, {}, {QStringLiteral("s1")});
    const ParseReviewPtr quick = makeReview(ada, {}, {QStringLiteral("q1")});
    serveCommit(QStringLiteral("s1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("slow.c"))},
                1500);
    serveCommit(QStringLiteral("q1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("quick.c"))});
    ReviewViewModel &model = *ada.model;
    waitForTask(model.loadReviews());

    // Not awaited: the slow load runs until it waits on the host.
    auto overtaken = model.selectReview(listed(ada, slow->objectId()));
    // The host has seen the slow load's request, so that load is under way.
    QVERIFY(m_host->waitForRequests(1));
    // The second selection finishes while the first still waits on s1.
    waitForTask(model.selectReview(listed(ada, quick->objectId())));
    // Awaited only after the second selection is done, so any write the slow load made would land
    // last.
    waitForTask(std::move(overtaken));

    // Everything below belongs to the quick review; the slow load, once finished, left no commit,
    // file, loading flag or subscription behind.
    QCOMPARE(model.selectedReview()->objectId(), quick->objectId());
    QCOMPARE(hashesOf(model.reviewCommits()), QStringList{QStringLiteral("q1")});
    QCOMPARE(model.matrixFiles(), QStringList{QStringLiteral("quick.c")});
    QVERIFY(!model.commitFilesByHash().contains(QStringLiteral("s1")));
    QVERIFY(!model.isLoadingReview());
    QCOMPARE(model.subscribedReviewId(), quick->objectId());
}

// Bob has the repository open before it has any review: a review he is invited to shows in
// his list, follows its state and title, and goes when it is deleted, selected or not.
void ReviewViewModelTest::listFollowsTheUsersReviewsLive()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    ReviewViewModel &model = *bob.model;
    // liveListReady fires once per confirmed list subscription, and the waits below count these
    // emissions.
    QSignalSpy listReady(&model, &ReviewViewModel::liveListReady);
    // initialize without an id loads the list and selects nothing.
    waitForTask(model.initialize());
    // Nothing has been created in this test's repository yet, so Bob's list starts empty.
    QVERIFY(model.reviews().isEmpty());
    // The list subscription must be confirmed before Ada creates the review, or its event could be
    // missed.
    QTRY_VERIFY_WITH_TIMEOUT(listReady.count() > 0, 15000);

    // Ada creates the review and invites Bob; only the list subscription can bring it to him.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("v1")});
    QVERIFY(review);
    QTRY_COMPARE_WITH_TIMEOUT(model.reviews().size(), 1, 15000);
    QCOMPARE(model.reviews().first()->objectId(), review->objectId());
    // A new review starts as a draft.
    QCOMPARE(model.reviews().first()->state(), ReviewState::draft);
    // Arriving in the list does not select the review.
    QVERIFY(!model.selectedReview());

    // From the first review on, the repository's reviews are followed too.
    QTRY_VERIFY_WITH_TIMEOUT(listReady.count() > 1, 15000);
    // Edited through the admin helper, not by a participant, so only a subscription can carry the
    // change to Bob.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(),
                   {{"state"_L1, QStringLiteral("reviewing")}, {"title"_L1, QStringLiteral("Parser fix, take two")}}));
    QTRY_COMPARE_WITH_TIMEOUT(listed(bob, review->objectId())->state(), ReviewState::reviewing, 10000);
    QCOMPARE(listed(bob, review->objectId())->title(), QStringLiteral("Parser fix, take two"));
    // The change replaced the row instead of adding one.
    QCOMPARE(model.reviews().size(), 1);

    // A second review comes first, as the list is ordered.
    const ParseReviewPtr newer = makeReview(ada, {{&bob, ReviewUserRole::observer}}, {});
    // Bob only observes the newer review, but it shows in his list just the same.
    QVERIFY(newer);
    QTRY_COMPARE_WITH_TIMEOUT(model.reviews().size(), 2, 15000);
    QCOMPARE(model.reviews().first()->objectId(), newer->objectId());

    // Bob selects the older review before Ada deletes it, which is the selected case.
    waitForTask(model.selectReview(listed(bob, review->objectId())));
    QVERIFY(waitForTask(ada.app.service().deleteReview(review)));
    // The delete event removes the review from the list, clears the selection and ends the
    // review's subscription.
    QTRY_COMPARE_WITH_TIMEOUT(model.reviews().size(), 1, 10000);
    QCOMPARE(model.reviews().first()->objectId(), newer->objectId());
    QVERIFY(!model.selectedReview());
    QVERIFY(!model.subscribedReviewId());
}

// Against a slow Bitbucket, opening a new pull-request review asks for every thing once: the
// live events of the commit rows the load itself saved start no second load, and requests
// that do not wait on each other go out together.
void ReviewViewModelTest::opensAPullRequestReviewOnce()
{
    // Every route answers after two seconds, so requests that went out one after another would
    // show in the timeline.
    constexpr int slow = 2000;
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // A Bitbucket repository that no participant's view model has open; the tag makes its URL
    // unique per test.
    Repository repository;
    repository.platform = Platform::bitbucket;
    repository.name = Name;
    repository.fullName = Owner + u'/' + Name;
    repository.url = QStringLiteral("https://bitbucket.org/octo/") + Participant::repoTag;
    const QByteArray base = "/repositories/octo/app";
    // Routes a path under the repository with the delay added.
    const auto answer = [&](const QByteArray &path, FakeResponse response) {
        response.delayMs = slow;
        m_host->route(base + path, response);
    };
    // A commit in Bitbucket's shape. Hash, message, date and the author's raw line are all the
    // fields given.
    const auto commit = [](const QString &hash, const QString &date) {
        return QJsonObject{{"hash"_L1, hash},
                           {"message"_L1, QStringLiteral("Change ") + hash},
                           {"date"_L1, date},
                           {"author"_L1, QJsonObject{{"raw"_L1, QStringLiteral("Ann Lee <ann@example.com>")}}}};
    };
    const QJsonObject first = commit(QStringLiteral("b1"), QStringLiteral("2024-05-06T07:08:09+00:00"));
    const QJsonObject second = commit(QStringLiteral("b2"), QStringLiteral("2024-05-07T07:08:09+00:00"));
    // The host lists b2 before b1; the expected order below is by date, with b1 first.
    answer("/pullrequests/7/commits", FakeResponse::json(json(QJsonObject{{"values"_L1, QJsonArray{second, first}}})));
    // One modified file, with one line added and none removed, and the same path on both sides.
    const QJsonObject stat{{"status"_L1, QStringLiteral("modified")},
                           {"lines_added"_L1, 1},
                           {"lines_removed"_L1, 0},
                           {"old"_L1, QJsonObject{{"path"_L1, QStringLiteral("src/a.c")}}},
                           {"new"_L1, QJsonObject{{"path"_L1, QStringLiteral("src/a.c")}}}};
    answer("/pullrequests/7/diffstat", FakeResponse::json(json(QJsonObject{{"values"_L1, QJsonArray{stat}}})));
    // The pull request's diff adds y after x in src/a.c.
    answer("/pullrequests/7/diff",
           FakeResponse::text("diff --git a/src/a.c b/src/a.c\n--- a/src/a.c\n+++ b/src/a.c\n@@ -1 +1,2 @@\n x\n+y\n"));
    answer("/commit/b1", FakeResponse::json(json(first)));
    answer("/commit/b2", FakeResponse::json(json(second)));
    // Every base URL of this service is the fake host, so all of its requests reach m_host.
    GitApiService bitbucket(m_host->url(), m_host->url(), m_host->url());

    // makeReview takes its repository from the creator's view model, which is not this Bitbucket
    // one. So the repository and review rows are made directly here, with pull request 7.
    ParseService &parse = ada.app.service();
    const ParseRepositoryPtr row = waitForTask(parse.createRepository(ParseService::sanitizeUrl(repository.url)));
    QVERIFY(row);
    const ParseReviewPtr review = waitForTask(parse.createReview(
        {}, {}, row, {{records::userPointer(bob.user.id), ReviewUserRole::reviewer}}, QStringLiteral("PR 7"), 7));
    QVERIFY(review);
    // A view model made here with Ada's services but the Bitbucket Git service. It lives until the
    // end of the function and is disposed there.
    ReviewViewModel model(std::nullopt, repository,
                          ReviewViewModel::Services{parse, bitbucket, ada.agents, ada.notifications, ada.analytics,
                                                    &ada.tutorial, &ada.staged});
    QSignalSpy ready(&model, &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(model.initialize(review->objectId()));
    QVERIFY(!model.reviewError());
    // b1 is dated a day before b2, so it comes first.
    QCOMPARE(hashesOf(model.reviewCommits()), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    QCOMPARE(model.matrixFiles(), QStringList{QStringLiteral("src/a.c")});
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    // Events come in the order of the saves: once Bob's comment is here, the commit rows'
    // events have come too.
    QVERIFY(waitForTask(
        bob.app.service().createReviewAnnotation(QStringLiteral("Looks fine"), review, AnnotationType::comment)));
    QTRY_COMPARE_WITH_TIMEOUT(model.annotations().size(), 1, 10000);
    // The commit-row events started no second load.
    QVERIFY(!model.isLoadingReview());

    // Counts the requests per path.
    QHash<QByteArray, int> sent;
    for (const RecordedRequest &request : m_host->requests())
        ++sent[request.path()];
    // Each path was asked for exactly once.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        QVERIFY2(it.value() == 1, it.key().constData());
    // Five paths: the commits, the diffstat, the diff and the two single commits.
    QCOMPARE(sent.size(), 5);
    // The pull request's files were asked for before its commits answered, and the second
    // commit before the first answered.
    const QList<QByteArray> timeline = m_host->timeline();
    const auto at = [&](const QByteArray &event) { return timeline.indexOf(event); };
    // The diffstat request arrived before the commits' answer left, so it did not wait for the
    // commits.
    QVERIFY2(at("> " + base + "/pullrequests/7/diffstat") < at("< " + base + "/pullrequests/7/commits"),
             timeline.join(' ').constData());
    // b2 was asked for before b1 answered, so the single-commit fetches overlapped.
    QVERIFY2(at("> " + base + "/commit/b2") < at("< " + base + "/commit/b1"), timeline.join(' ').constData());
    model.dispose();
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
    // The actor's ReviewUser status as read from the backend after the call.
    QTest::addColumn<QString>("ownStatus");
    QTest::addColumn<QString>("verb"); // "" for no notification
    QTest::addColumn<QList<int>>("recipients");
    // The analytics event names that the actor's participant recorded.
    QTest::addColumn<QStringList>("events");

    // The author's actions tell the owner and the reviewer. In no row is the observer or the actor
    // told.
    const QList<int> ownerAndReviewer{1, 2};
    // Starting moves the review from draft to reviewing; the author's own status stays observing.
    QTest::newRow("author starts") << QStringLiteral("startReview") << 0 << QStringLiteral("draft") << QString() << true
                                   << QStringLiteral("reviewing") << QStringLiteral("observing")
                                   << QStringLiteral("started review") << ownerAndReviewer
                                   << QStringList{QStringLiteral("Review Started")};
    // An owner who starts becomes inProgress, and only the reviewer is told, not the author.
    QTest::newRow("owner starts") << QStringLiteral("startReview") << 1 << QStringLiteral("draft") << QString() << true
                                  << QStringLiteral("reviewing") << QStringLiteral("inProgress")
                                  << QStringLiteral("started review") << QList<int>{2}
                                  << QStringList{QStringLiteral("Review Started")};
    // A refused call leaves the state and the status as they were, sends no notification and
    // records no event. A reviewer's status starts as pending.
    QTest::newRow("reviewer may not start")
        << QStringLiteral("startReview") << 2 << QStringLiteral("draft") << QString() << false
        << QStringLiteral("draft") << QStringLiteral("pending") << QString() << QList<int>{} << QStringList{};
    // Starting a review that is already under way is refused.
    QTest::newRow("start twice is refused")
        << QStringLiteral("startReview") << 0 << QStringLiteral("reviewing") << QString() << false
        << QStringLiteral("reviewing") << QStringLiteral("observing") << QString() << QList<int>{} << QStringList{};
    // The owner's rework request moves the review to reworking and tells only the author.
    QTest::newRow("owner requests rework")
        << QStringLiteral("requestRework") << 1 << QStringLiteral("reviewing") << QStringLiteral("inProgress") << true
        << QStringLiteral("reworking") << QStringLiteral("changesRequested") << QStringLiteral("requested rework on")
        << QList<int>{0} << QStringList{QStringLiteral("Rework Requested")};
    // Submitting rework returns the review to reviewing.
    QTest::newRow("author submits rework")
        << QStringLiteral("submitRework") << 0 << QStringLiteral("reworking") << QString() << true
        << QStringLiteral("reviewing") << QStringLiteral("observing") << QStringLiteral("submitted rework on")
        << ownerAndReviewer << QStringList{QStringLiteral("Rework Submitted")};
    QTest::newRow("author approves") << QStringLiteral("approveReview") << 0 << QStringLiteral("reviewing") << QString()
                                     << true << QStringLiteral("approved") << QStringLiteral("observing")
                                     << QStringLiteral("approved review") << ownerAndReviewer
                                     << QStringList{QStringLiteral("Review Approved")};
    // An owner who approves tells the author and the reviewer, and the owner's own status becomes
    // approved.
    QTest::newRow("owner approves") << QStringLiteral("approveReview") << 1 << QStringLiteral("reviewing")
                                    << QStringLiteral("inProgress") << true << QStringLiteral("approved")
                                    << QStringLiteral("approved") << QStringLiteral("approved review")
                                    << QList<int>{0, 2} << QStringList{QStringLiteral("Review Approved")};
    // Abandoning leaves the owner's status as it was, pending.
    QTest::newRow("owner abandons") << QStringLiteral("abandonReview") << 1 << QStringLiteral("reviewing") << QString()
                                    << true << QStringLiteral("abandoned") << QStringLiteral("pending")
                                    << QStringLiteral("abandoned review") << QList<int>{2}
                                    << QStringList{QStringLiteral("Review Abandoned")};
    // The observer may not abandon.
    QTest::newRow("observer may not abandon")
        << QStringLiteral("abandonReview") << 3 << QStringLiteral("reviewing") << QString() << false
        << QStringLiteral("reviewing") << QStringLiteral("observing") << QString() << QList<int>{} << QStringList{};
    // A reviewer who starts reviewing changes only their own status; no one is told and nothing is
    // recorded.
    QTest::newRow("reviewer starts reviewing")
        << QStringLiteral("startReviewing") << 2 << QStringLiteral("reviewing") << QString() << true
        << QStringLiteral("reviewing") << QStringLiteral("inProgress") << QString() << QList<int>{} << QStringList{};
    // Rating 0 still approves. The review stays under way, the author is told, and no analytics
    // event is recorded.
    QTest::newRow("reviewer approves with 0")
        << QStringLiteral("approveAsReviewer") << 2 << QStringLiteral("reviewing") << QStringLiteral("inProgress")
        << true << QStringLiteral("reviewing") << QStringLiteral("approved") << QStringLiteral("approved")
        << QList<int>{0} << QStringList{};
    // A reviewer's change request moves the review to reworking and tells the author, with no
    // analytics event.
    QTest::newRow("reviewer requests changes")
        << QStringLiteral("requestChanges") << 2 << QStringLiteral("reviewing") << QStringLiteral("inProgress") << true
        << QStringLiteral("reworking") << QStringLiteral("changesRequested") << QStringLiteral("requested changes on")
        << QList<int>{0} << QStringList{};
    // Requesting changes is refused while the review is already in rework.
    QTest::newRow("changes while reworking")
        << QStringLiteral("requestChanges") << 2 << QStringLiteral("reworking") << QStringLiteral("inProgress") << false
        << QStringLiteral("reworking") << QStringLiteral("changesRequested") << QString() << QList<int>{}
        << QStringList{};
    // An observer cannot start reviewing, and their status stays observing.
    QTest::newRow("observer cannot review")
        << QStringLiteral("startReviewing") << 3 << QStringLiteral("reviewing") << QString() << false
        << QStringLiteral("reviewing") << QStringLiteral("observing") << QString() << QList<int>{} << QStringList{};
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

    // Indexes 0 to 3 are the author, owner, reviewer and observer, matching the actor column.
    const QList<Participant *> people = everyRole();
    const ParseReviewPtr review = makeReview(*people[0],
                                             {{people[1], ReviewUserRole::owner},
                                              {people[2], ReviewUserRole::reviewer},
                                              {people[3], ReviewUserRole::observer}},
                                             {});
    QVERIFY(review);
    // The starting state is written directly to the backend before anyone opens the review.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, state}}));
    Participant &me = *people[actor];
    // Reads the actor's ReviewUser row from the backend on each call, so it sees the row after the
    // operation. first() relies on there being one row per user and review.
    const auto ownRow = [&] {
        const QJsonObject user = records::pointerJson(QStringLiteral("_User"), me.user.id);
        const QJsonArray rows =
            rowsWhere(QStringLiteral("ReviewUser"), {{"review"_L1, reviewPointer(review)}, {"user"_L1, user}});
        return rows.first().toObject();
    };
    // An empty actorStatus leaves the status the review was created with.
    if (!actorStatus.isEmpty())
        QVERIFY(update(QStringLiteral("ReviewUser"), ownRow().value("objectId"_L1).toString(),
                       {{"status"_L1, actorStatus}}));

    ReviewViewModel &model = *me.model;
    // Opened only after the backend edits, so the model starts from them.
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());

    // Stays false for an operation name that matches no branch.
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

    // The review row is read through the admin, so the check does not rely on the model's own
    // copy.
    const QJsonObject stored =
        BackendAdmin::request("GET", QStringLiteral("classes/Review/") + review->objectId()).body.toObject();
    QCOMPARE(stored.value("state"_L1).toString(), newState);
    // What the screen shows is what the backend has.
    QCOMPARE(enumName(model.selectedReview()->state()), newState);
    QCOMPARE(ownRow().value("status"_L1).toString(), ownStatus);
    // toInt(-1) returns -1 when the rating is missing, so a stored 0 is told apart from having no
    // rating.
    if (operation == "approveAsReviewer"_L1)
        QCOMPARE(ownRow().value("rating"_L1).toInt(-1), 0);
    // An action error appears exactly when the call was refused.
    QCOMPARE(bool(model.actionError()), !result);

    const QJsonArray notes = rowsWhere(QStringLiteral("Notification"), {{"review"_L1, reviewPointer(review)}});
    QStringList targets;
    for (const QJsonValue &note : notes) {
        const QJsonObject row = note.toObject();
        targets.append(row.value("targetUser"_L1).toObject().value("objectId"_L1).toString());
        // Each message is the actor's email, a space, the verb and the quoted title, so the
        // author's start reads as their email followed by: started review "Parser fix".
        QCOMPARE(row.value("message"_L1).toString(), me.user.email + u' ' + verb + QStringLiteral(" \"Parser fix\""));
    }
    QStringList expected;
    for (int index : recipients)
        expected.append(people[index]->user.id);
    // Saved within the same millisecond, notifications have no order of their own.
    targets.sort();
    expected.sort();
    QCOMPARE(targets, expected);
    // Only the events the data row lists, in that order.
    QCOMPARE(me.events(), events);
    // Every recorded event names the review it belongs to.
    for (const auto &event : me.analytics.events())
        QCOMPARE(event.properties->value("review_id"_L1).toString(), review->objectId());
}

void ReviewViewModelTest::annotationPermissions_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QList<bool>>("allowed"); // author, owner, reviewer, observer
    // In a draft, only the author and the owner may comment.
    QTest::newRow("draft") << QStringLiteral("draft") << QList<bool>{true, true, false, false};
    // Once the review is under way, and during rework, the reviewer may comment too; the observer
    // never may.
    QTest::newRow("reviewing") << QStringLiteral("reviewing") << QList<bool>{true, true, true, false};
    QTest::newRow("reworking") << QStringLiteral("reworking") << QList<bool>{true, true, true, false};
    // A finished review, approved or abandoned, takes no comment from anyone.
    QTest::newRow("approved") << QStringLiteral("approved") << QList<bool>{false, false, false, false};
    QTest::newRow("abandoned") << QStringLiteral("abandoned") << QList<bool>{false, false, false, false};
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
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, state}}));
    // Each person opens the review in their own model, in role order.
    for (qsizetype i = 0; i < people.size(); ++i) {
        ReviewViewModel &model = *people[i]->model;
        waitForTask(model.initialize(review->objectId()));
        QCOMPARE(model.canAddAnnotation(), allowed[i]);
        // The surrounding spaces are trimmed before saving, as the stored body shows.
        QCOMPARE(waitForTask(model.postAnnotation(QStringLiteral("  A note  "))), allowed[i]);
        QCOMPARE(model.annotations().size(), allowed[i] ? 1 : 0);
        if (allowed[i]) {
            QCOMPARE(model.annotations().first()->body(), QStringLiteral("A note"));
            QCOMPARE(people[i]->events(), QStringList{QStringLiteral("Annotation Posted")});
            // Deleted again so the review has no annotation when the next person's model loads,
            // which keeps each count at 0 or 1.
            waitForTask(model.deleteAnnotation(model.annotations().first()));
        }
    }
    // A body of spaces alone is refused. In the approved and abandoned rows the author could not
    // post anyway.
    QCOMPARE(waitForTask(people[0]->model->postAnnotation(QStringLiteral("   "))), false);
    // A refused post leaves no posting flag set.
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

    // A fully loaded agent row, whose name becomes the comment's author.
    const QJsonObject agent{{"__type"_L1, QStringLiteral("Object")},
                            {"className"_L1, QStringLiteral("Agent")},
                            {"objectId"_L1, QStringLiteral("ag1")},
                            {"name"_L1, QStringLiteral("Linter")}};
    // A loaded user row with both a username and a display name.
    const QJsonObject user{{"__type"_L1, QStringLiteral("Object")},
                           {"className"_L1, QStringLiteral("_User")},
                           {"objectId"_L1, QStringLiteral("u1")},
                           {"username"_L1, QStringLiteral("ada@example.com")},
                           {"displayName"_L1, QStringLiteral("Ada")}};
    // A bare pointer: the user row was not fetched, so no name is known.
    const QJsonObject bare{{"__type"_L1, QStringLiteral("Pointer")},
                           {"className"_L1, QStringLiteral("_User")},
                           {"objectId"_L1, QStringLiteral("u2")}};
    // An agent's lineNumber is a file line. 12 becomes the comment's line with no position, and
    // the defect type sets isDefect.
    QTest::newRow("agent on line 12") << QJsonObject{{"agent"_L1, agent},
                                                     {"lineNumber"_L1, 12},
                                                     {"type"_L1, QStringLiteral("defect")}}
                                      << QStringLiteral("Linter") << QStringLiteral("Linter") << qint64(12)
                                      << qint64(-1) << true;
    QTest::newRow("agent on no line") << QJsonObject{{"agent"_L1, agent}, {"lineNumber"_L1, 0}}
                                      << QStringLiteral("Linter") << QStringLiteral("Linter") << qint64(-1)
                                      << qint64(-1) << false;
    // A person's lineNumber is a one-based patch position, so 12 becomes position 11 and there is
    // no file line. The author is the username and the name is the display name.
    QTest::newRow("person at position 12")
        << QJsonObject{{"user"_L1, user}, {"lineNumber"_L1, 12}} << QStringLiteral("ada@example.com")
        << QStringLiteral("Ada") << qint64(-1) << qint64(11) << false;
    // Without a loaded user, the author reads "Unknown" and there is no author name.
    QTest::newRow("person not loaded") << QJsonObject{{"user"_L1, bare}} << QStringLiteral("Unknown")
                                       << QStringLiteral("-") << qint64(-1) << qint64(-1) << false;
}

void ReviewViewModelTest::convertsAnnotationsToComments()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, author);
    QFETCH(QString, authorName);
    QFETCH(qint64, line);
    QFETCH(qint64, position);
    QFETCH(bool, isDefect);
    // The registration is done before setFromJson reads the nested agent and user rows.
    ParseService::registerParseSubClasses();
    // Fields that every row shares; the data rows add only the author and line fields.
    row.insert("objectId"_L1, QStringLiteral("an1"));
    row.insert("body"_L1, QStringLiteral("Check this"));
    row.insert("filePath"_L1, QStringLiteral("src/a.c"));
    row.insert("createdAt"_L1, QStringLiteral("2024-05-01T12:00:00.000Z"));
    ParseReviewAnnotation annotation;
    annotation.setFromJson(row);

    // Converted by the static toComment, without any participant or backend.
    const Comment comment = ReviewViewModel::toComment(annotation);
    QCOMPARE(comment.body, QStringLiteral("Check this"));
    QCOMPARE(comment.author, author);
    QCOMPARE(comment.authorName.value_or(QStringLiteral("-")), authorName);
    QCOMPARE(comment.line.value_or(-1), line);
    QCOMPARE(comment.position.value_or(-1), position);
    QCOMPARE(comment.isDefect, isDefect);
    QCOMPARE(comment.path, QStringLiteral("src/a.c"));
    QVERIFY(comment.createdAt && comment.createdAt->isValid());
    // None of these rows puts the comment on the old side.
    QVERIFY(!comment.onOldSide);
}

// A comment counts in its cell only on a line; a defect counts on any line; a review-level
// comment counts nowhere.
void ReviewViewModelTest::countsAnnotationsPerCell()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("n1")});
    serveCommit(QStringLiteral("n1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))});
    ParseService &parse = ada.app.service();
    // Saves an annotation through Ada's session. onFile places it on n1's a.c; otherwise it
    // belongs to the review only.
    auto note = [&](AnnotationType type, std::optional<qint64> line, bool onFile) {
        ParseService::AnnotationPlace place;
        place.lineNumber = line;
        if (onFile) {
            place.filePath = QStringLiteral("a.c");
            place.hash = QStringLiteral("n1");
        }
        return bool(waitForTask(parse.createReviewAnnotation(QStringLiteral("x"), review, type, place)));
    };
    QVERIFY(note(AnnotationType::comment, 3, true));
    QVERIFY(note(AnnotationType::comment, 0, true));
    QVERIFY(note(AnnotationType::defect, 0, true));
    QVERIFY(note(AnnotationType::defect, 5, true));
    // A review-level comment counts in no cell.
    QVERIFY(note(AnnotationType::comment, std::nullopt, false));
    waitForTask(ada.model->initialize(review->objectId()));
    QCOMPARE(ada.model->getCommentCount(QStringLiteral("n1"), QStringLiteral("a.c")), 1);
    QCOMPARE(ada.model->getDefectCount(QStringLiteral("n1"), QStringLiteral("a.c")), 2);
    // An empty commit and path match no cell, and the review-level comment is not counted there.
    QCOMPARE(ada.model->getCommentCount(QString(), QString()), 0);
    // All four annotations on the file show for the cell, the line-0 comment included, although
    // only three of them count.
    QCOMPARE(ada.model->inlineCommentsForCurrentCell().size(), 4);
}

// The counts are kept between changes; a post, a live edit by the backend and a delete each
// bring them up to date, with the edited annotation's card.
void ReviewViewModelTest::countsFollowTheAnnotations()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("k1")});
    serveCommit(QStringLiteral("k1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))});
    // Under way, so Ada may post inline.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    ReviewViewModel &model = *ada.model;
    QSignalSpy ready(&model, &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(model.initialize(review->objectId()));
    // The subscriptions must be up before the admin edit below, which can reach Ada only as a live
    // event.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);
    const QString hash = QStringLiteral("k1");
    const QString path = QStringLiteral("a.c");
    // No annotations yet, so the counts are the default.
    QCOMPARE(model.cellCounts(hash, path), CellCounts());

    const DiffLineList lines = model.diffLines();
    QVERIFY(waitForTask(model.postInlineAnnotation(lines.at(2), QStringLiteral("Why?"))));
    QVERIFY(waitForTask(model.postInlineAnnotation(lines.at(3), QStringLiteral("Off by one"), true)));
    // CellCounts lists comments, then defects: one of each after the two posts.
    QCOMPARE(model.cellCounts(hash, path), (CellCounts{1, 1}));
    // The first in the list is the plain comment, posted first.
    const ParseReviewAnnotationPtr comment = model.annotations().first();
    QVERIFY(!model.commentCard(comment).isDefect);

    // The backend turns the comment into a defect, and only the live event can tell Ada.
    QVERIFY(update(QStringLiteral("ReviewAnnotation"), comment->objectId(), {{"type"_L1, QStringLiteral("defect")}}));
    // Now there are no comments and two defects.
    QTRY_COMPARE_WITH_TIMEOUT(model.cellCounts(hash, path), (CellCounts{0, 2}), 10000);
    // The card is rebuilt with the new type.
    QVERIFY(model.commentCard(model.annotations().first()).isDefect);

    // The last annotation is the defect posted second, so deleting it leaves one defect.
    waitForTask(model.deleteAnnotation(model.annotations().last()));
    QCOMPARE(model.cellCounts(hash, path), (CellCounts{0, 1}));
    // getDefectCount agrees with the kept counts.
    QCOMPARE(model.getDefectCount(hash, path), 1);
}

// The selected cell's patch is parsed once and the lines handed out again; another cell has
// its own lines, and coming back gives the first cell's lines again.
void ReviewViewModelTest::keepsTheSelectedPatchParsed()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("p1")});
    // A hunk that removes one line and keeps one, so it has no added lines.
    const QString removal = QStringLiteral("@@ -1,2 +1 @@\n-gone\n kept");
    serveCommit(
        QStringLiteral("p1"), QStringLiteral("2024-01-01T00:00:00Z"),
        {fileJson(QStringLiteral("a.c")), fileJson(QStringLiteral("b.c"), QStringLiteral("modified"), removal)});
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    const auto select = [&](const QString &path) {
        model.selectCell(QStringLiteral("p1"), *model.getFileForCommit(QStringLiteral("p1"), path));
    };
    select(QStringLiteral("a.c"));
    const DiffLineList first = model.diffLines();
    // The same lines that parsing fileJson's default patch directly gives.
    QCOMPARE(first, parsePatch(fileJson(QStringLiteral("a.c")).value("patch"_L1).toString()));
    // The same data pointer: the second call handed out the stored parse instead of parsing again.
    QCOMPARE(model.diffLines().lines().constData(), first.lines().constData());
    QCOMPARE(model.additionLineNumbers(), QSet<int>{2});

    select(QStringLiteral("b.c"));
    QCOMPARE(model.diffLines(), parsePatch(removal));
    // The removal patch adds nothing.
    QCOMPARE(model.additionLineNumbers(), QSet<int>());
    select(QStringLiteral("a.c"));
    // Back on a.c, the lines compare equal to the first parse.
    QCOMPARE(model.diffLines(), first);

    // A reload that keeps the cell still reads the cell's patch.
    waitForTask(model.loadReviews());
    // The reload kept a.c selected.
    QCOMPARE(model.selectedCell()->file.filename, QStringLiteral("a.c"));
    QCOMPARE(model.diffLines(), first);
}

void ReviewViewModelTest::describesCommentCards_data()
{
    // Who wrote it: "me", "peer", "agent" or "nobody".
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("line"); // 0 for none
    QTest::addColumn<QString>("location");

    // A twelve-character hash. Locations show only its first seven characters, f00dfee.
    const QString hash = QStringLiteral("f00dfeed1234");
    const QString path = QStringLiteral("src/a.c");
    // A person's line is a position in the patch: 3 is the added line, line 2 of the new file.
    QTest::newRow("mine on a diff line") << QStringLiteral("me") << QStringLiteral("comment") << hash << path << 3
                                         << QStringLiteral("f00dfee:src/a.c:2");
    // Position 40 lies past the patch, so only the commit and path show.
    QTest::newRow("mine off the patch") << QStringLiteral("me") << QStringLiteral("comment") << hash << path << 40
                                        << QStringLiteral("f00dfee:src/a.c");
    QTest::newRow("a peer's defect on the file")
        << QStringLiteral("peer") << QStringLiteral("defect") << hash << path << 0 << QStringLiteral("f00dfee:src/a.c");
    // An agent names the file's line itself.
    QTest::newRow("an agent's on line 7") << QStringLiteral("agent") << QStringLiteral("defect") << hash << path << 7
                                          << QStringLiteral("f00dfee:src/a.c:7");
    QTest::newRow("nobody's without a hash") << QStringLiteral("nobody") << QStringLiteral("comment") << QString()
                                             << QStringLiteral("notes.md") << 5 << QStringLiteral("notes.md");
    // A review-level comment has no location at all.
    QTest::newRow("mine on the review") << QStringLiteral("me") << QStringLiteral("comment") << QString() << QString()
                                        << 0 << QString();
}

// The card of each kind of annotation: its author with the fallbacks, the location, the defect
// flag, and delete only for the user's own.
void ReviewViewModelTest::describesCommentCards()
{
    QFETCH(QString, author);
    QFETCH(QString, type);
    QFETCH(QString, hash);
    QFETCH(QString, path);
    QFETCH(int, line);
    QFETCH(QString, location);
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    // The agent's name starts with the given prefix, which the agent card check later reads back.
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("zz card "));
    QVERIFY(agent);
    const QString sha = QStringLiteral("f00dfeed1234");
    // Ada authors, Bob reviews, and the agent is attached so that an agent-written row can point
    // at it.
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {sha}, std::nullopt, {agent});
    serveCommit(sha, QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("src/a.c"))});

    // Written with the master key, which may leave out the author, as an old row may have.
    QJsonObject row{
        {"review"_L1, reviewPointer(review)}, {"body"_L1, QStringLiteral("Look **here**")}, {"type"_L1, type}};
    // Only the fields the data row gives are written, so a missing hash, path or line stays absent
    // instead of empty.
    if (!hash.isEmpty())
        row.insert("hash"_L1, hash);
    if (!path.isEmpty())
        row.insert("filePath"_L1, path);
    if (line > 0)
        row.insert("lineNumber"_L1, line);
    // The author is Ada's or Bob's user, or the agent, or nothing at all for "nobody".
    if (author == "me"_L1 || author == "peer"_L1)
        row.insert("user"_L1,
                   records::pointerJson(QStringLiteral("_User"), author == "me"_L1 ? ada.user.id : bob.user.id));
    if (author == "agent"_L1)
        row.insert("agent"_L1, records::pointerJson(QStringLiteral("Agent"), agent->objectId()));
    // One row is created through the admin.
    QCOMPARE(BackendAdmin::createRows(QStringLiteral("ReviewAnnotation"), {row}).size(), 1);

    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    // The model loads the one annotation from the backend.
    QCOMPARE(model.annotations().size(), 1);
    const ParseReviewAnnotationPtr annotation = model.annotations().first();
    const CommentCardContent &card = model.commentCard(annotation);
    QCOMPARE(card.id, annotation->objectId());
    QCOMPARE(card.isDefect, type == "defect"_L1);
    QCOMPARE(card.isAgent, author == "agent"_L1);
    // People show by email and agents by name; a row with no author shows as "Unknown".
    const QString name = author == "me"_L1 ? ada.user.email
        : author == "peer"_L1              ? bob.user.email
        : author == "agent"_L1             ? annotation->agent()->name()
                                           : QStringLiteral("Unknown");
    QCOMPARE(card.author, name);
    QVERIFY(!card.author.isEmpty());
    QCOMPARE(card.location, location);
    QCOMPARE(card.body, QStringLiteral("Look **here**"));
    QVERIFY(!card.time.isEmpty());
    // Only Ada's own annotation offers delete.
    QCOMPARE(card.canDelete, author == "me"_L1);
    // The same card until something changes.
    QCOMPARE(&model.commentCard(annotation), &card);
}

// A comment on a commit being added can arrive before the host has sent that commit's files;
// once they come, the comment's card gets its line and its row says so to the view.
void ReviewViewModelTest::cardLocationFollowsTheCommitsFiles()
{
    Participant &ada = join(QStringLiteral("ada"));
    const QString first = QStringLiteral("c0ffee000001");
    const QString added = QStringLiteral("f00dfeed1234");
    // The review starts with one commit; added joins it during the test.
    const ParseReviewPtr review = makeReview(ada, {}, {first});
    serveCommit(first, QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("src/b.c"))});
    // The added commit's details take five seconds, which leaves a window for the comment to
    // arrive first.
    serveCommit(added, QStringLiteral("2024-01-02T00:00:00Z"), {fileJson(QStringLiteral("src/a.c"))}, 5000);
    // The author adds commits while the review is in rework.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reworking")}}));
    ReviewViewModel &model = *ada.model;
    QSignalSpy ready(&model, &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(model.initialize(review->objectId()));
    // The subscriptions must be up for the admin-written comment to arrive live.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, 15000);

    // Not awaited: adding saves the commit row, then waits on the host's slow answer.
    QCoro::Task<> adding = model.addCommits({added});
    // The added commit shows before its files come.
    QTRY_COMPARE_WITH_TIMEOUT(model.reviewCommits().size(), 2, 15000);
    // Position 3 is the added line, line 2 of the new file.
    QCOMPARE(BackendAdmin::createRows(QStringLiteral("ReviewAnnotation"),
                                      {{{"review"_L1, reviewPointer(review)},
                                        {"body"_L1, QStringLiteral("Why?")},
                                        {"type"_L1, QStringLiteral("comment")},
                                        {"hash"_L1, added},
                                        {"filePath"_L1, QStringLiteral("src/a.c")},
                                        {"lineNumber"_L1, 3},
                                        {"user"_L1, records::pointerJson(QStringLiteral("_User"), ada.user.id)}}})
                 .size(),
             1);
    QTRY_COMPARE_WITH_TIMEOUT(model.annotations().size(), 1, 15000);
    // The files must still be missing here, or the first location check proves nothing.
    QVERIFY2(!model.getFileForCommit(added, QStringLiteral("src/a.c")), "the host answered before the test looked");
    const ParseReviewAnnotationPtr annotation = model.annotations().first();
    // With no files yet, the patch position cannot become a line, so only the commit and path
    // show.
    QCOMPARE(model.commentCard(annotation).location, QStringLiteral("f00dfee:src/a.c"));

    // Spied before the files come, so the row's change signal is caught.
    QSignalSpy rowChanged(model.annotationRows(), &QAbstractItemModel::dataChanged);
    waitForTask(std::move(adding));
    QVERIFY(model.getFileForCommit(added, QStringLiteral("src/a.c")));
    QCOMPARE(model.commentCard(annotation).location, QStringLiteral("f00dfee:src/a.c:2"));
    QVERIFY(!rowChanged.isEmpty());
    // The changed row is row 0, the only annotation.
    QCOMPARE(rowChanged.first().first().value<QModelIndex>().row(), 0);
}

void ReviewViewModelTest::describesPeopleAndRunAgents_data()
{
    QTest::addColumn<int>("viewer"); // 0 author, 1 owner, 2 reviewer, 3 observer
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("run"); // the agent run's status
    QTest::addColumn<bool>("account");
    QTest::addColumn<bool>("shown");

    const QString reviewing = QStringLiteral("reviewing");
    const QString pending = QStringLiteral("pending");
    // The author and the owner see Run Agents while the review is under way and a run is pending.
    QTest::newRow("author, a run waits") << 0 << reviewing << pending << true << true;
    QTest::newRow("owner, a run waits") << 1 << reviewing << pending << true << true;
    // A reviewer or an observer never sees it.
    QTest::newRow("reviewer") << 2 << reviewing << pending << true << false;
    QTest::newRow("observer") << 3 << reviewing << pending << true << false;
    // A draft hides it even from the author.
    QTest::newRow("draft") << 0 << QStringLiteral("draft") << pending << true << false;
    // A completed run leaves nothing to run.
    QTest::newRow("no run waits") << 0 << reviewing << QStringLiteral("completed") << true << false;
    // Shown but not enabled: the agents read the files through the account.
    QTest::newRow("author without an account") << 0 << reviewing << pending << false << true;
}

// The participant and agent cards, and "Run Agents" for the author or owner of a review under
// way while a run waits.
void ReviewViewModelTest::describesPeopleAndRunAgents()
{
    QFETCH(int, viewer);
    QFETCH(QString, state);
    QFETCH(QString, run);
    QFETCH(bool, account);
    QFETCH(bool, shown);
    const QList<ReviewUserRole> roles{ReviewUserRole::author, ReviewUserRole::owner, ReviewUserRole::reviewer,
                                      ReviewUserRole::observer};
    QList<Participant *> people;
    for (int i = 0; i < roles.size(); ++i) {
        const QString tag = QStringLiteral("p%1").arg(i);
        // Only the viewer loses the account in the no-account row; the others keep theirs.
        people.append(&join(tag, i == viewer && !account ? std::nullopt : std::optional(githubAccount())));
    }
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("zz people "));
    QVERIFY(agent);
    const ParseReviewPtr review = makeReview(*people[0],
                                             {{people[1], ReviewUserRole::owner},
                                              {people[2], ReviewUserRole::reviewer},
                                              {people[3], ReviewUserRole::observer}},
                                             {}, std::nullopt, {agent});
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, state}}));
    // Every run of the review gets the data row's status.
    for (const QJsonValue &row : rowsWhere(QStringLiteral("ReviewAgent"), {{"review"_L1, reviewPointer(review)}}))
        QVERIFY(update(QStringLiteral("ReviewAgent"), row["objectId"_L1].toString(), {{"status"_L1, run}}));
    // The reviewer approves with rating 4, the one rating any card should show.
    for (const QJsonValue &row : rowsWhere(QStringLiteral("ReviewUser"), {{"review"_L1, reviewPointer(review)}})) {
        if (row["user"_L1]["objectId"_L1].toString() == people[2]->user.id)
            QVERIFY(update(QStringLiteral("ReviewUser"), row["objectId"_L1].toString(),
                           {{"status"_L1, QStringLiteral("approved")}, {"rating"_L1, 4}}));
    }

    ReviewViewModel &model = *people[viewer]->model;
    waitForTask(model.initialize(review->objectId()));
    const QList<ParticipantCardContent> &cards = model.participantCards();
    // One card per review user, four here.
    QCOMPARE(cards.size(), model.reviewUsers().size());
    QCOMPARE(cards.size(), roles.size());
    for (int i = 0; i < roles.size(); ++i) {
        // Cards are found by name, which is the user's email.
        const auto card = std::find_if(cards.cbegin(), cards.cend(), [&](const ParticipantCardContent &c) {
            return c.name == people[i]->user.email;
        });
        QVERIFY2(card != cards.cend(), qPrintable(people[i]->user.email));
        QVERIFY(!card->isAgent);
        // Two badges each, with the role's badge last.
        QCOMPARE(card->badges.size(), 2);
        QCOMPARE(card->badges.last(), ReviewBadges::forRole(roles[i]));
        // Only the approving reviewer's rating shows.
        QCOMPARE(card->rating, i == 2 ? std::optional<double>(4) : std::nullopt);
        // No person card offers a restart.
        QVERIFY(!card->canRestart);
    }
    QCOMPARE(model.agentCards().size(), 1);
    const ParticipantCardContent &agentCard = model.agentCards().first();
    QVERIFY(agentCard.isAgent);
    // The agent card's id is its run row's id.
    QCOMPARE(agentCard.id, model.reviewAgents().first()->objectId());
    QVERIFY(agentCard.name.startsWith("zz people "_L1));
    QCOMPARE(agentCard.detail, QStringLiteral("m1"));
    const AgentStatus status = run == "pending"_L1 ? AgentStatus::pending : AgentStatus::completed;
    // An agent card has only its run status badge.
    QCOMPARE(agentCard.badges, QList<Badge>{ReviewBadges::forAgentStatus(status)});
    // The card's restart offer agrees with canRestartAgent.
    QCOMPARE(agentCard.canRestart, model.canRestartAgent(model.reviewAgents().first()));

    const RunAgentsState &runAgents = model.runAgentsState();
    QCOMPARE(runAgents.shown, shown);
    // Enabled only with an account, while shown follows the data row.
    QCOMPARE(runAgents.enabled, account);
    QVERIFY(!runAgents.running);
    // Every row's tooltip mentions the Git account.
    QVERIFY(runAgents.tooltip.contains("Git account"_L1));
}

// Posting on a diff line stores its position; a whole-file line is placed on its diff line;
// a refused post keeps the list; deleting is only for one's own comments.
void ReviewViewModelTest::postsAndDeletesAnnotations()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("d1")});
    // a.c has fileJson's default patch with one added line; b.c only removes a line.
    serveCommit(
        QStringLiteral("d1"), QStringLiteral("2024-01-01T00:00:00Z"),
        {fileJson(QStringLiteral("a.c")),
         fileJson(QStringLiteral("b.c"), QStringLiteral("modified"), QStringLiteral("@@ -1,2 +1 @@\n-gone\n kept"))});
    // The review is under way with its tutorial flag on, and the hook calls below are recorded in
    // ada.tutorial.calls.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(),
                   {{"state"_L1, QStringLiteral("reviewing")}, {"tutorial"_L1, true}}));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    // Opening the review alone calls no hook.
    QCOMPARE(ada.tutorial.calls, QStringList());
    model.selectCell(QStringLiteral("d1"), *model.getFileForCommit(QStringLiteral("d1"), QStringLiteral("a.c")));
    // Selecting a cell calls two hooks: the cell's, with the path, and then the commit's.
    QCOMPARE(ada.tutorial.calls, (QStringList{QStringLiteral("cell a.c"), QStringLiteral("commit")}));

    const DiffLineList lines = model.diffLines();
    QVERIFY(waitForTask(model.postInlineAnnotation(lines.at(2), QStringLiteral("Why?"))));
    // The stored lineNumber is the patch position itself.
    QCOMPARE(model.annotations().last()->lineNumber(), qint64(lines.at(2).position()));
    QVERIFY(model.showInlineAnnotations());
    // The inline comment's position is one less, counted from zero.
    QCOMPARE(model.inlineCommentsForCurrentCell().last().position, qint64(lines.at(2).position() - 1));
    // The whole-file view places it by the new file's line.
    QCOMPARE(model.inlineCommentsForCurrentCell().last().line, std::optional<qint64>(2));
    QCOMPARE(ada.events(), QStringList{QStringLiteral("Inline Annotation Posted")});
    QCOMPARE(ada.analytics.events().last().properties->value("is_defect"_L1).toBool(), false);
    // The hook gets the path, the commit, 0 for a plain comment and the position.
    QCOMPARE(ada.tutorial.calls.last(), QStringLiteral("annotation a.c d1 0 %1").arg(lines.at(2).position()));
    // The row keeps the patch position; its location is the added line of the new file.
    QCOMPARE(model.annotationFileLine(model.annotations().last()), std::optional<int>(2));
    // One notification for the inline comment, quoting the title.
    const QJsonArray notes = rowsWhere(QStringLiteral("Notification"), {{"review"_L1, reviewPointer(review)}});
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value("message"_L1).toString(),
             ada.user.email + QStringLiteral(" added a comment on \"Parser fix\""));

    // Whole-file line 2 is the added line (diff position 3); line 9 is outside the change.
    QVERIFY(waitForTask(model.postFullContextAnnotation(FullContextLine{2, QStringLiteral("added two"), true},
                                                        QStringLiteral("Here"), true)));
    QCOMPARE(model.annotations().last()->lineNumber(), qint64(3));
    QCOMPARE(model.annotationFileLine(model.annotations().last()), std::optional<int>(2));
    QCOMPARE(model.inlineCommentsForCurrentCell().last().line, std::optional<qint64>(2));
    // The tutorial hears of it with the stored position; nobody is told and nothing is counted.
    QCOMPARE(ada.tutorial.calls.last(), QStringLiteral("annotation a.c d1 1 3"));
    QCOMPARE(ada.events(), QStringList{QStringLiteral("Inline Annotation Posted")});
    QCOMPARE(rowsWhere(QStringLiteral("Notification"), {{"review"_L1, reviewPointer(review)}}).size(), 1);
    QVERIFY(!waitForTask(
        model.postFullContextAnnotation(FullContextLine{9, QStringLiteral("far"), false}, QStringLiteral("There"))));
    // The refusal belongs to the line's comment box, not to the Comments tab's.
    QCOMPARE(model.lineAnnotationError(),
             std::optional(QStringLiteral("Only lines of the change can carry a comment.")));
    QVERIFY(!model.annotationError());
    // The refused post added nothing.
    QCOMPARE(model.annotations().size(), 2);

    // A comment on a removed line has no place in the whole file.
    model.selectCell(QStringLiteral("d1"), *model.getFileForCommit(QStringLiteral("d1"), QStringLiteral("b.c")));
    // at(1) is the removed line; the hunk header is at(0).
    QVERIFY(waitForTask(model.postInlineAnnotation(model.diffLines().at(1), QStringLiteral("Why gone?"))));
    // A re-read that started before the save may have passed it by; the live update brings it.
    QTRY_COMPARE(model.inlineCommentsForCurrentCell().size(), 1);
    QCOMPARE(model.inlineCommentsForCurrentCell().last().line, std::nullopt);

    // Bob cannot delete Ada's comment: an error, and the comment stays.
    waitForTask(bob.model->initialize(review->objectId()));
    // All three annotations are Ada's, so the first one is hers.
    const auto adas = bob.model->annotations().first();
    QVERIFY(!bob.model->isOwnAnnotation(adas));
    waitForTask(bob.model->deleteAnnotation(adas));
    // The refusal shows as a delete error.
    QVERIFY(bob.model->deleteAnnotationError());
    // There are still three annotations.
    QCOMPARE(bob.model->annotations().size(), 3);
    // Clearing removes the delete error.
    bob.model->clearDeleteError();
    QVERIFY(!bob.model->deleteAnnotationError());
    // Nor the review.
    waitForTask(bob.model->deleteReview(bob.model->selectedReview()));
    QVERIFY(bob.model->deleteReviewError());
    // The review row is still there, counted through the admin.
    QCOMPARE(BackendAdmin::countRows(QStringLiteral("Review"), {{"objectId"_L1, review->objectId()}}), 1);

    // A post the backend refuses (the session was revoked elsewhere) returns false and keeps the list.
    QVERIFY(BackendAdmin::revokeSession(ada.app.service().client()->sessionToken()));
    QVERIFY(!waitForTask(model.postAnnotation(QStringLiteral("Too late"))));
    QVERIFY(model.annotationError());
    // The refused post leaves the three annotations as they were.
    QCOMPARE(model.annotations().size(), 3);
    // And the general post's refusal is not the line box's (the line post after the refused
    // one cleared that box's error).
    QVERIFY(!model.lineAnnotationError());
}

// Whole files are fetched once per file and commit; a definite "no file" is kept, a passing
// failure is not; without an account nothing is fetched.
void ReviewViewModelTest::cachesWholeFiles()
{
    Participant &ada = join(QStringLiteral("ada"));
    // The guest has no Git account.
    Participant &guest = join(QStringLiteral("guest"), std::nullopt);
    const ParseReviewPtr review = makeReview(ada, {{&guest, ReviewUserRole::reviewer}}, {QStringLiteral("w1")});
    serveCommit(
        QStringLiteral("w1"), QStringLiteral("2024-01-01T00:00:00Z"),
        {fileJson(QStringLiteral("a.c")), fileJson(QStringLiteral("gone.c")), fileJson(QStringLiteral("flaky.c"))});
    // a.c has three lines. gone.c answers 404, a definite absence, and flaky.c answers 502, a
    // passing failure.
    m_host->route(RepoPath + "/contents/a.c", contentReply("one\ntwo\nthree\n"));
    m_host->route(RepoPath + "/contents/gone.c", FakeResponse::json("{\"message\":\"Not Found\"}", 404));
    m_host->route(RepoPath + "/contents/flaky.c", FakeResponse::json("{\"message\":\"oops\"}", 502));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    // Counts the requests for one file's contents in the host's log.
    const auto fetchesOf = [&](const QByteArray &path) {
        return std::count_if(m_host->requests().cbegin(), m_host->requests().cend(),
                             [&](const RecordedRequest &r) { return r.path() == RepoPath + "/contents/" + path; });
    };
    // Selects a cell and waits until its whole-file load, if any, is over.
    const auto select = [&](const QString &path) {
        model.selectCell(QStringLiteral("w1"), *model.getFileForCommit(QStringLiteral("w1"), path));
        QTRY_VERIFY(!model.isLoadingFullContent());
    };

    // The first cell is a.c, so turning on full context fetches it.
    waitForTask(model.setViewMode(DiffViewMode::fullContext));
    QCOMPARE(model.fullFileContent(), QStringLiteral("one\ntwo\nthree\n"));
    // "one\ntwo\nthree\n" splits into four lines, the last one empty.
    QCOMPARE(model.fullContextLines().size(), 4);
    QCOMPARE(model.fullContextLines().at(1), (FullContextLine{2, QStringLiteral("two"), true, true}));
    // The patch shows lines 1 to 3; the empty last line is outside it.
    QVERIFY(model.fullContextLines().at(2).inPatch);
    QVERIFY(!model.fullContextLines().at(3).inPatch);
    // The second visits to gone.c and flaky.c show what was kept.
    for (const QString &path : {QStringLiteral("gone.c"), QStringLiteral("flaky.c"), QStringLiteral("a.c"),
                                QStringLiteral("gone.c"), QStringLiteral("flaky.c")})
        select(path);
    // a.c is fetched once, gone.c once because its 404 is kept, and flaky.c twice because its 502
    // is not.
    QCOMPARE(fetchesOf("a.c"), 1);
    QCOMPARE(fetchesOf("gone.c"), 1);
    QCOMPARE(fetchesOf("flaky.c"), 2);
    // flaky.c, selected last, failed again, so there is no content.
    QVERIFY(!model.fullFileContent());

    // The routes are cleared and only the commit is served again, so any contents request would
    // show in the log.
    m_host->reset();
    serveCommit(QStringLiteral("w1"), QStringLiteral("2024-01-01T00:00:00Z"), {fileJson(QStringLiteral("a.c"))});
    waitForTask(guest.model->initialize(review->objectId()));
    waitForTask(guest.model->setViewMode(DiffViewMode::fullContext));
    // The guest still gets a selected cell.
    QVERIFY(guest.model->selectedCell());
    QVERIFY(!guest.model->fullFileContent());
    // Without an account no contents request goes out.
    QCOMPARE(fetchesOf("a.c"), 0);
    // Nor does it run agents.
    waitForTask(guest.model->runAgents());
    // No agent run event is recorded.
    QVERIFY(guest.events().isEmpty());
}

// Run Agents goes through the backend's AI call and its fake vendor; a failing agent gives
// agentRunError; a disabled agent and a completed run cannot be restarted.
void ReviewViewModelTest::runsAndRestartsAgents()
{
    Participant &ada = join(QStringLiteral("ada"));
    // Named to sort after the seeded agents, which other suites pick by name meanwhile.
    const QString suffix = records::uniqueTag(QString());
    // Two enabled agents; the second is disabled later.
    const QStringList ids = m_rows.agents({{{"name"_L1, QStringLiteral("zz good ") + suffix},
                                            {"model"_L1, QStringLiteral("m1")},
                                            {"vendor"_L1, QStringLiteral("anthropic")},
                                            {"enabled"_L1, true}},
                                           {{"name"_L1, QStringLiteral("zz off ") + suffix},
                                            {"model"_L1, QStringLiteral("m2")},
                                            {"vendor"_L1, QStringLiteral("anthropic")},
                                            {"enabled"_L1, true}}});
    QCOMPARE(ids.size(), 2);
    QList<ParseAgentPtr> agents;
    // The agents are known only by id, which is enough to attach them to the review.
    for (const QString &id : ids) {
        auto agent = std::make_shared<ParseAgent>();
        agent->setFromJson({{"objectId"_L1, id}});
        agents.append(agent);
    }
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("r1")}, std::nullopt, agents);
    serveCommit(QStringLiteral("r1"), QStringLiteral("2024-01-01T00:00:00Z"),
                {fileJson(QStringLiteral("src/main.cpp"), QStringLiteral("added"),
                          QStringLiteral("@@ -0,0 +1 @@\n+int main() {}"))});
    // The agents read the whole file from this route.
    m_host->route(RepoPath + "/contents/src/main.cpp", contentReply("int main() {}\n"));
    // Under way, which Run Agents needs.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.reviewAgents().size(), 2);

    waitForTask(model.runAgents());
    // The error's text, if any, is printed on failure.
    QVERIFY2(!model.agentRunError(), qPrintable(model.agentRunError().value_or(QString())));
    QVERIFY(!model.isRunningAgents());
    // One start event and one completion event for the whole run.
    QCOMPARE(ada.events(), (QStringList{QStringLiteral("Agent Run Started"), QStringLiteral("Agent Run Completed")}));
    QCOMPARE(model.selectedReview()->objectId(), review->objectId());
    int completed = 0;
    // Both runs completed.
    for (const auto &run : model.reviewAgents())
        completed += run->status() == AgentStatus::completed;
    QCOMPARE(completed, 2);
    bool placed = false;
    // Only annotations on the commit's file are checked, and at least one must exist.
    for (const auto &annotation : model.annotations()) {
        if (annotation->filePath() != "src/main.cpp"_L1 || annotation->hash() != "r1"_L1)
            continue;
        placed = true;
        // An agent names the file's line itself.
        QCOMPARE(model.annotationFileLine(annotation),
                 annotation->lineNumber() >= 1 ? std::optional<int>(int(annotation->lineNumber())) : std::nullopt);
    }
    QVERIFY(placed);

    // A completed run is not restarted; a disabled agent says so.
    QCOMPARE(waitForTask(model.restartAgent(model.reviewAgents().first())), QStringLiteral("Failed to restart agent."));
    // Disables the second agent on the backend; the reload brings that change into the model.
    QVERIFY(update(QStringLiteral("Agent"), ids[1], {{"enabled"_L1, false}}));
    waitForTask(model.loadReviews());
    ParseReviewAgentPtr off;
    // Finds the disabled agent's run by its agent's id.
    for (const auto &run : model.reviewAgents()) {
        if (run->agent() && run->agent()->objectId() == ids[1])
            off = run;
    }
    QVERIFY(off);
    // The message names the disabled agent.
    QCOMPARE(waitForTask(model.restartAgent(off)),
             QStringLiteral("Agent \"zz off %1\" has been disabled and cannot be restarted.").arg(suffix));

    // A failing agent: the fake vendor is rate-limited for this file.
    for (const auto &run : model.reviewAgents())
        QVERIFY(update(QStringLiteral("ReviewAgent"), run->objectId(), {{"status"_L1, QStringLiteral("pending")}}));
    QVERIFY(update(QStringLiteral("Agent"), ids[1], {{"enabled"_L1, true}}));
    m_host->route(RepoPath + "/contents/src/main.cpp", contentReply("// FAKE-VENDOR: 429\n"));
    // Reloaded so the model sees the pending runs and the enabled agent.
    waitForTask(model.loadReviews());
    waitForTask(model.runAgents());
    QVERIFY(model.agentRunError());
    // The error carries the 429 code.
    QVERIFY2(model.agentRunError()->contains(QStringLiteral("429")), qPrintable(*model.agentRunError()));
    // The failure ends the running state.
    QVERIFY(!model.isRunningAgents());
}

// While this client runs an agent, that run is not offered for restart here, though it is to
// another owner; once the run is over a failed run is offered again.
void ReviewViewModelTest::offersNoRestartForTheRunExecutingHere()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &olga = join(QStringLiteral("olga"));
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("zz slow "));
    QVERIFY(agent);
    // Olga owns the review too, and so may restart its runs.
    const ParseReviewPtr review =
        makeReview(ada, {{&olga, ReviewUserRole::owner}}, {QStringLiteral("s1")}, std::nullopt, {agent});
    serveCommit(QStringLiteral("s1"), QStringLiteral("2024-01-01T00:00:00Z"),
                {fileJson(QStringLiteral("src/main.cpp"), QStringLiteral("added"),
                          QStringLiteral("@@ -0,0 +1 @@\n+int main() {}"))});
    // The whole file is slow to come, so the run stays running for a while.
    FakeResponse slow = contentReply("// FAKE-VENDOR: 429\n");
    // 1.5 s before the file comes keeps the run running long enough to check both sides.
    slow.delayMs = 1500;
    m_host->route(RepoPath + "/contents/src/main.cpp", slow);
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    ReviewViewModel &model = *ada.model;
    QSignalSpy ready(&model, &ReviewViewModel::liveSubscriptionsReady);
    QSignalSpy olgaReady(olga.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    waitForTask(model.initialize(review->objectId()));
    waitForTask(olga.model->initialize(review->objectId()));
    // Both participants' subscriptions must be confirmed, since Olga sees the run only through
    // live events.
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0 && olgaReady.count() > 0, 15000);
    QCOMPARE(model.reviewAgents().size(), 1);
    // A pending run is not offered for restart.
    QVERIFY(!model.canRestartAgent(model.reviewAgents().first()));

    // Not awaited: the run continues while the checks below look at it.
    QCoro::Task<> run = model.runAgents();
    const auto running = [](ReviewViewModel &m) {
        return !m.reviewAgents().isEmpty() && m.reviewAgents().first()->status() == AgentStatus::running;
    };
    // Ada sees the run as running, and so does Olga through an event.
    QTRY_VERIFY_WITH_TIMEOUT(running(model) && running(*olga.model), 15000);
    QVERIFY(model.isAgentRunExecutingHere(model.reviewAgents().first()));
    // The run executes in this client, so it is not offered here.
    QVERIFY(!model.canRestartAgent(model.reviewAgents().first()));
    QVERIFY(!olga.model->isAgentRunExecutingHere(olga.model->reviewAgents().first()));
    // Olga's client does not execute the run, so she is offered the restart.
    QVERIFY(olga.model->canRestartAgent(olga.model->reviewAgents().first()));
    // The start stamped the run, and the other owner's row has the stamp: it is not taken for
    // a run whose client is gone however old the row was when it was loaded.
    QVERIFY(olga.model->reviewAgents().first()->heartbeatAt());
    QCOMPARE(olga.model->agentStatus(olga.model->reviewAgents().first()), AgentStatus::running);

    // The run ends, failing on the vendor's answer.
    waitForTask(std::move(run));
    QVERIFY(model.agentRunError());
    QCOMPARE(model.reviewAgents().first()->status(), AgentStatus::failed);
    // A failed run is offered for restart.
    QVERIFY(model.canRestartAgent(model.reviewAgents().first()));
}

// A run whose client was killed stays running on the backend: once its lease is over the
// card shows it failed and offers to restart it.
void ReviewViewModelTest::showsARunWhoseClientIsGoneFailed()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("zz gone "));
    QVERIFY(agent);
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("g1")}, std::nullopt, {agent});
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    ReviewViewModel &model = *ada.model;
    waitForTask(model.initialize(review->objectId()));
    QCOMPARE(model.reviewAgents().size(), 1);
    // The run is marked running on the backend, with no client executing it.
    QVERIFY(update(QStringLiteral("ReviewAgent"), model.reviewAgents().first()->objectId(),
                   {{"status"_L1, QStringLiteral("running")}}));
    // Reloaded so the model holds the running row.
    waitForTask(model.loadReviews());
    const ParseReviewAgentPtr run = model.reviewAgents().first();
    QCOMPARE(run->status(), AgentStatus::running);
    // Within its lease, the card's status is running.
    QCOMPARE(model.agentStatus(run), AgentStatus::running);

    // Moves this participant's clock an hour ahead, past the lease, with no change on the backend.
    ada.clockAhead = 3600;
    // The same row is now shown as failed.
    QCOMPARE(model.agentStatus(run), AgentStatus::failed);
    QVERIFY(model.canRestartAgent(run));
    // An empty optional means the restart raised no error.
    QCOMPARE(waitForTask(model.restartAgent(run)), std::optional<QString>());
    // The restart put the run back to pending.
    QCOMPARE(model.reviewAgents().first()->status(), AgentStatus::pending);
}

// QTEST_GUILESS_MAIN builds main on a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ReviewViewModelTest)
#include "review_view_model_test.moc"
