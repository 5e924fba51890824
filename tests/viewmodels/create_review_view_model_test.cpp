// The create-review dialog's model against the running backend (people, agents and the saved
// rows) and the fake HTTP server answering in GitHub's shapes (pull requests and commits).
#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/viewmodels/create_review_view_model.h"
#include "support/backend_admin.h"
#include "support/fake_http_server.h"
#include "support/github_shapes.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <memory>

using testsupport::waitForTask;
using Source = CreateReviewViewModel::CommitSource;
// Lets the commit source be a test data column and be read with QFETCH.
Q_DECLARE_METATYPE(CreateReviewViewModel::CommitSource)

namespace {

using githubShapes::CommitsPath;
using githubShapes::PullsPath;
using githubShapes::repository;
// Matches nothing but the rows made to match it.
const QString Needle = QStringLiteral("zq");

// A page of `count` entries numbered from `first`; "match" gives its last entry the needle.
// A failed page is "fail".
FakeResponse page(Source source, const QString &spec, int first)
{
    // page(pr, "3-match", 1) gives pull requests 1 and 2 titled "Tidy up n" and a third that holds
    // the needle. Commit shas are "c" followed by the number padded with zeros to 39 digits, which
    // makes 40 characters, and each message gets a body after a blank line.
    if (spec == QLatin1String("fail"))
        return FakeResponse::json(R"({"message":"Server Error"})", 500);
    const QStringList parts = spec.split(QLatin1Char('-'));
    const int count = parts.first().toInt();
    const bool match = parts.contains(QStringLiteral("match"));
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        const QString text = match && i == count - 1 ? QStringLiteral("Fix the ") + Needle + QStringLiteral(" crash")
                                                     : QStringLiteral("Tidy up %1").arg(n);
        if (source == Source::pr)
            rows.append(githubShapes::pullRequest(n, text));
        else
            rows.append(githubShapes::commit(QStringLiteral("c%1").arg(n, 39, 10, QLatin1Char('0')),
                                             text + QStringLiteral("\n\nBody")));
    }
    return FakeResponse::json(githubShapes::compact(rows));
}

// The page parameter of each request to the path, in the order the requests were sent; a request
// with no page parameter counts as 0.
QList<int> pagesAsked(const FakeHttpServer &host, const QByteArray &path)
{
    QList<int> pages;
    for (const RecordedRequest &request : host.requests()) {
        if (request.path() == path)
            pages.append(QUrlQuery(QString::fromUtf8(request.query())).queryItemValue(QStringLiteral("page")).toInt());
    }
    return pages;
}

// Reads backend rows through the admin client with the where clause percent-encoded as JSON. Rows
// come oldest first, so tests can compare the order they were saved in; at most 100 rows are read.
QJsonArray rowsWhere(const QString &className, const QJsonObject &where)
{
    const QString query = QString::fromUtf8(
        QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(where).toJson(QJsonDocument::Compact))));
    return BackendAdmin::request("GET",
                                 QStringLiteral("classes/%1?limit=100&order=createdAt&where=%2").arg(className, query))
        .body.toObject()
        .value(QStringLiteral("results"))
        .toArray();
}

// Empty when the column is missing or is not a pointer.
QString pointerId(const QJsonValue &row, const QString &column)
{
    return row.toObject().value(column).toObject().value(QStringLiteral("objectId")).toString();
}

// A page read that counts the answers it passed on.
template <typename T>
QCoro::Task<QList<T>> counted(QCoro::Task<QList<T>> read, int *answered)
{
    // The count goes up only after the read has returned rows, so a page that is still on its way
    // is not counted.
    QList<T> rows = co_await std::move(read);
    ++*answered;
    co_return rows;
}

} // namespace

class CreateReviewViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Removes the backend rows the suite made, once, after the last test.
    void cleanupTestCase() { m_rows.removeAll(); }

    void defaultTitle_data();
    void defaultTitle();
    void loadsTheFourListsSideBySide();
    void validity_data();
    void validity();
    void codeAuthorSwitch();
    void pageSearch_data();
    void pageSearch();
    void clearingStopsARunningSearch();
    void createsTheReviewAndTellsEveryone_data();
    void createsTheReviewAndTellsEveryone();
    void refusedCreateKeepsTheInputs();
    void peopleAreToldWhenTheDialogWentAway();

private:
    // A model over the fake host; `parse` gives the backend side (an application without a
    // user gives empty people and agents).
    CreateReviewViewModel::Operations operations(ParseService &parse, ParseRepositoryPtr parseRepository = {});
    std::unique_ptr<CreateReviewViewModel> model(ParseService &parse, ParseRepositoryPtr parseRepository = {});
    // Waits until no page search is waiting or running.
    static bool searchEnded(const CreateReviewViewModel &vm);
    // A creator with two other users of one repository, and two agents.
    struct People {
        // Null when signing in failed; tests check this before using the people.
        records::TestApp *creator = nullptr;
        records::TestUser creatorUser;
        records::TestUser bo;
        records::TestUser cy;
        ParseRepositoryPtr repository;
        // In the order the rows were made: "B", "A", then the disabled one.
        QStringList agentIds;
    };
    People people();

    // Tracks the users and agents the suite makes on the backend, so cleanupTestCase can remove
    // them.
    records::SuiteRows m_rows;
    // Has no signed-in user, so its people and agent lists come back empty.
    records::TestApp m_offline;
    std::unique_ptr<FakeHttpServer> m_host;
    std::unique_ptr<GitApiService> m_git;
    QuietNotifier m_notifier;
    AppLifecycle m_lifecycle;
    // Each operations() call adds one; the model's operations refer to it, so it has to live until
    // cleanup.
    std::vector<std::unique_ptr<NotificationService>> m_notifications;
};

// The whole suite needs the running backend, and the backend subclasses are registered before any
// row is read.
void CreateReviewViewModelTest::initTestCase()
{
    KORVALEN_REQUIRE_BACKEND();
    registerParseSubClasses();
}

// A new host for each test, with the Git API client pointed at its address.
void CreateReviewViewModelTest::init()
{
    m_host = std::make_unique<FakeHttpServer>();
    m_git = std::make_unique<GitApiService>(m_host->url());
}

void CreateReviewViewModelTest::cleanup()
{
    // Cleared in reverse order of creation: the notification services first, then the client, then
    // the host.
    m_notifications.clear();
    m_git.reset();
    m_host.reset();
}

CreateReviewViewModel::Operations CreateReviewViewModelTest::operations(ParseService &parse,
                                                                        ParseRepositoryPtr parseRepository)
{
    m_notifications.push_back(std::make_unique<NotificationService>(parse, m_notifier, m_lifecycle));
    return CreateReviewViewModel::operationsFor(parse, *m_git, *m_notifications.back(), githubShapes::account(),
                                                repository(), std::move(parseRepository));
}

std::unique_ptr<CreateReviewViewModel> CreateReviewViewModelTest::model(ParseService &parse,
                                                                        ParseRepositoryPtr parseRepository)
{
    // A default clock and a 1 ms pause, so a scheduled search starts almost at once and the QTRY
    // waits stay short.
    return std::make_unique<CreateReviewViewModel>(operations(parse, std::move(parseRepository)),
                                                   CreateReviewViewModel::Clock(), std::chrono::milliseconds(1));
}

// True once no search is waiting for its pause and no further page is being read.
bool CreateReviewViewModelTest::searchEnded(const CreateReviewViewModel &vm)
{
    return !vm.isSearchScheduled() && !vm.isSearchingMore();
}

CreateReviewViewModelTest::People CreateReviewViewModelTest::people()
{
    // Three signed-in users of one repository. If any sign-in fails, the partly filled result
    // comes back early.
    People made;
    made.creator = m_rows.signedInUser(QStringLiteral("creator"), made.creatorUser);
    records::TestApp *bo = m_rows.signedInUser(QStringLiteral("bo"), made.bo);
    records::TestApp *cy = m_rows.signedInUser(QStringLiteral("cy"), made.cy);
    if (!made.creator || !bo || !cy)
        return made;
    // The creator and Bo get display names; Cy gets none, so Cy is shown by email.
    BackendAdmin::request("PUT", QStringLiteral("users/") + made.creatorUser.id,
                          QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Ada Lovelace")}});
    BackendAdmin::request("PUT", QStringLiteral("users/") + made.bo.id,
                          QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Bo")}});
    waitForTask(made.creator->service().userLoggedIn());
    // A unique address on each run, so the three users share only this repository.
    const QString url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("app"));
    const auto own = waitForTask(
        made.creator->service().addRepository(QStringLiteral("ada@github.com"), QStringLiteral("App"), url));
    waitForTask(bo->service().addRepository(QStringLiteral("bo@github.com"), QStringLiteral("App"), url));
    waitForTask(cy->service().addRepository(QStringLiteral("cy@github.com"), QStringLiteral("App"), url));
    made.repository = own ? own->repository() : ParseRepositoryPtr();
    const QString tag = records::uniqueTag(QStringLiteral("agent"));
    // The names are tagged to pick this run's agents out of the shared list. The disabled one must
    // not be offered.
    made.agentIds = m_rows.agents({
        {{QStringLiteral("name"), tag + QStringLiteral(" B")},
         {QStringLiteral("model"), QStringLiteral("m")},
         {QStringLiteral("vendor"), QStringLiteral("anthropic")},
         {QStringLiteral("enabled"), true}},
        {{QStringLiteral("name"), tag + QStringLiteral(" A")},
         {QStringLiteral("model"), QStringLiteral("m")},
         {QStringLiteral("vendor"), QStringLiteral("xai")},
         {QStringLiteral("enabled"), true}},
        {{QStringLiteral("name"), tag + QStringLiteral(" off")},
         {QStringLiteral("model"), QStringLiteral("m")},
         {QStringLiteral("vendor"), QStringLiteral("xai")},
         {QStringLiteral("enabled"), false}},
    });
    return made;
}

void CreateReviewViewModelTest::defaultTitle_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("title");
    // The title is "Review", then the day without a leading zero, the short month name and the
    // year; a late hour does not move the date.
    QTest::newRow("single-digit day") << QDateTime(QDate(2025, 2, 3), QTime(9, 30))
                                      << QStringLiteral("Review 3 Feb 2025");
    QTest::newRow("two-digit day") << QDateTime(QDate(2026, 12, 28), QTime(0, 0))
                                   << QStringLiteral("Review 28 Dec 2026");
    QTest::newRow("last minute of the year")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59)) << QStringLiteral("Review 31 Dec 2024");
}

void CreateReviewViewModelTest::defaultTitle()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, title);
    // Empty operations and a fixed clock; the model counts as loading until loadData has run.
    CreateReviewViewModel vm({}, [now] { return now; });
    QCOMPARE(vm.title(), title);
    QVERIFY(vm.isLoading());
}

// Pull requests (50, all states), commits (100), the other users of the repository and the
// enabled agents are asked for together; the lists and their end flags follow the answers.
void CreateReviewViewModelTest::loadsTheFourListsSideBySide()
{
    People made = people();
    QVERIFY(made.creator && made.repository);
    FakeResponse pulls = page(Source::pr, QStringLiteral("50"), 1);
    // Both answers are delayed 200 ms, so two requests in flight at the same moment show the lists
    // were asked for together.
    pulls.delayMs = 200;
    m_host->route(PullsPath, pulls);
    FakeResponse commits = page(Source::commits, QStringLiteral("30"), 1);
    commits.delayMs = 200;
    m_host->route(CommitsPath, commits);

    auto vm = model(made.creator->service(), made.repository);
    waitForTask(vm->loadData());
    QVERIFY(!vm->isLoading());
    QCOMPARE(m_host->maxRequestsInFlight(), 2);

    for (const RecordedRequest &request : m_host->requests()) {
        const QUrlQuery query(QString::fromUtf8(request.query()));
        if (request.path() == PullsPath) {
            QCOMPARE(query.queryItemValue(QStringLiteral("state")), QStringLiteral("all"));
            QCOMPARE(query.queryItemValue(QStringLiteral("per_page")), QStringLiteral("50"));
        } else {
            QCOMPARE(request.path(), CommitsPath);
            QCOMPARE(query.queryItemValue(QStringLiteral("per_page")), QStringLiteral("100"));
        }
        QCOMPARE(query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    }
    QCOMPARE(vm->pullRequests().size(), 50);
    // 50 is a full pull-request page, so more may follow; 30 commits is short of the 100-commit
    // page, so that list ends.
    QVERIFY(vm->hasMorePullRequests());
    QCOMPARE(vm->commits().size(), 30);
    QVERIFY(!vm->hasMoreCommits());
    QCOMPARE(vm->pullRequestPage(), 1);

    QStringList names;
    for (const auto &row : vm->repositoryUsers())
        names.append(CreateReviewViewModel::nameOf(row->user()));
    names.sort();
    // Each name is the display name where one is set, otherwise the email. The creator is not
    // among the repository users.
    QCOMPARE(names, (QStringList{QStringLiteral("Bo"), made.cy.email}));

    QStringList agents;
    for (const auto &agent : vm->agents()) {
        if (made.agentIds.contains(agent->objectId()))
            agents.append(agent->objectId());
    }
    // The disabled one is not offered; by name.
    QCOMPARE(agents, (QStringList{made.agentIds[1], made.agentIds[0]}));
}

void CreateReviewViewModelTest::validity_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("pickPullRequest");
    QTest::addColumn<bool>("tickCommit");
    QTest::addColumn<bool>("valid");
    // The title must have text besides spaces, and the current source needs its own choice: a
    // chosen pull request for pr, a ticked commit for commits.
    QTest::newRow("pull request chosen") << QStringLiteral("Review") << "pr" << true << false << true;
    QTest::newRow("no pull request chosen") << QStringLiteral("Review") << "pr" << false << true << false;
    QTest::newRow("commit ticked") << QStringLiteral("Review") << "commits" << false << true << true;
    QTest::newRow("no commit ticked") << QStringLiteral("Review") << "commits" << true << false << false;
    QTest::newRow("blank title") << QStringLiteral("  \t ") << "pr" << true << true << false;
    QTest::newRow("empty title") << QString() << "commits" << true << true << false;
}

// Neither people nor agents are needed; the choice under the other source does not count.
void CreateReviewViewModelTest::validity()
{
    QFETCH(QString, title);
    QFETCH(QString, source);
    QFETCH(bool, pickPullRequest);
    QFETCH(bool, tickCommit);
    QFETCH(bool, valid);
    m_host->route(PullsPath, page(Source::pr, QStringLiteral("3"), 1));
    m_host->route(CommitsPath, page(Source::commits, QStringLiteral("3"), 1));
    auto vm = model(m_offline.service());
    waitForTask(vm->loadData());
    vm->setTitle(title);
    if (pickPullRequest)
        vm->selectPullRequest(vm->pullRequests().at(1));
    if (tickCommit)
        vm->setCommitTicked(vm->commits().at(2), true);
    // The source is set last, so whatever was chosen under the other source is ignored.
    vm->setCommitSource(source == QLatin1String("pr") ? Source::pr : Source::commits);
    QCOMPARE(vm->isValid(), valid);
    QCOMPARE(vm->canCreate(), valid);
}

void CreateReviewViewModelTest::codeAuthorSwitch()
{
    // A new model starts with the user as code author, so the author role is not offered.
    CreateReviewViewModel vm({});
    const auto bo = records::userPointer(QStringLiteral("bo"));
    const auto cy = records::userPointer(QStringLiteral("cy"));
    using Role = ReviewUserRole;
    QCOMPARE(vm.availableRoles(), (QList<Role>{Role::reviewer, Role::observer}));
    // Author cannot be given while the user is the code author.
    vm.setReviewerTicked(bo, true);
    // Refused while the user is the code author, so Bo stays a reviewer.
    vm.setReviewerRole(bo, Role::author);
    QCOMPARE(vm.roleOf(bo), Role::reviewer);

    vm.setCodeAuthor(false);
    QCOMPARE(vm.availableRoles(), (QList<Role>{Role::reviewer, Role::observer, Role::author}));
    vm.setReviewerRole(bo, Role::author);
    vm.setReviewerTicked(cy, true);
    vm.setReviewerRole(cy, Role::observer);
    // Turning code author off again changes nothing: Bo is still author.
    vm.setCodeAuthor(false);
    QCOMPARE(vm.roleOf(bo), Role::author);

    // Turning code author on demotes an author to reviewer and leaves the other roles as they are.
    vm.setCodeAuthor(true);
    QCOMPARE(vm.roleOf(bo), Role::reviewer);
    QCOMPARE(vm.roleOf(cy), Role::observer);
    QVERIFY(!vm.availableRoles().contains(Role::author));
    // Off again changes no role; the ticking order stays.
    vm.setCodeAuthor(false);
    QCOMPARE(vm.roleOf(bo), Role::reviewer);
    QCOMPARE(vm.selectedReviewers().first().first->objectId(), QStringLiteral("bo"));
    vm.setReviewerTicked(bo, false);
    QVERIFY(!vm.isReviewerTicked(bo));
    QCOMPARE(vm.selectedReviewers().size(), 1);
}

// A full page is 50 pull requests or 100 commits. The first page belongs to the first load; a
// search then reads later pages until it finds a match, reaches a short, empty or failed page, or
// has read five pages. In "five pages at the most" it asks pages 2 to 6 and never reaches the
// match on page 7.
void CreateReviewViewModelTest::pageSearch_data()
{
    // Pages: "<count>", "<count>-match" (its last entry matches), "<count>-dup" (starts with
    // the last 10 entries of the page before) or "fail"; the first is the first load's.
    QTest::addColumn<Source>("source");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<bool>("matched");
    for (Source source : {Source::pr, Source::commits}) {
        const int full = source == Source::pr ? 50 : 100;
        const QString f = QString::number(full);
        const QString m = f + QStringLiteral("-match");
        const char *prefix = source == Source::pr ? "pr: " : "commits: ";
        auto row = [prefix](const char *name) -> QTestData & {
            return QTest::newRow((QByteArray(prefix) + name).constData());
        };
        row("a match among the loaded rows asks nothing")
            << source << QStringList{m} << false << QList<int>{1} << full << 1 << true << true;
        row("a short first page ends the list")
            << source << QStringList{QStringLiteral("30")} << false << QList<int>{1} << 30 << 1 << false << false;
        row("pages until the first match")
            << source << QStringList{f, f, m, m} << true << QList<int>{1, 2, 3} << 3 * full << 3 << true << true;
        row("five pages at the most") << source << QStringList{f, f, f, f, f, f, m} << true
                                      << QList<int>{1, 2, 3, 4, 5, 6} << 6 * full << 6 << true << false;
        row("a short page ends the search") << source << QStringList{f, QStringLiteral("7"), m} << true
                                            << QList<int>{1, 2} << full + 7 << 2 << false << false;
        row("an empty page ends the search") << source << QStringList{f, QStringLiteral("0"), m} << true
                                             << QList<int>{1, 2} << full << 2 << false << false;
        row("entries seen before are dropped") << source << QStringList{f, f + QStringLiteral("-dup"), m} << true
                                               << QList<int>{1, 2, 3} << 3 * full - 10 << 3 << true << true;
        row("a failed page ends the search and is asked again next time")
            << source << QStringList{f, QStringLiteral("fail"), m} << true << QList<int>{1, 2} << full << 1 << true
            << false;
        row("a failed first page is asked for again") << source << QStringList{QStringLiteral("fail"), m} << true
                                                      << QList<int>{1, 1} << full << 1 << true << true;
    }
}

void CreateReviewViewModelTest::pageSearch()
{
    QFETCH(Source, source);
    QFETCH(QStringList, pages);
    QFETCH(bool, scheduled);
    QFETCH(QList<int>, asked);
    QFETCH(int, count);
    QFETCH(int, lastPage);
    QFETCH(bool, hasMore);
    QFETCH(bool, matched);
    const QByteArray path = source == Source::pr ? PullsPath : CommitsPath;
    // The other list is answered by a route; the pages come from the queue in order.
    m_host->route(source == Source::pr ? CommitsPath : PullsPath, FakeResponse::json("[]"));
    // next is the number of the first entry of the next page. With 50 per page, f, "50-dup" and m
    // start at 1, 41 and 91, so entries 41 to 50 repeat and 140 unique rows remain.
    int next = 1;
    for (const QString &spec : pages) {
        const bool duplicate = spec.endsWith(QLatin1String("-dup"));
        const int first = duplicate ? next - 10 : next;
        m_host->enqueue(page(source, spec, first));
        next = first + (spec == QLatin1String("fail") ? 0 : spec.split(QLatin1Char('-')).first().toInt());
    }
    auto vm = model(m_offline.service());
    waitForTask(vm->loadData());
    vm->setCommitSource(source);

    // Typed one key at a time: every keystroke restarts the pause.
    vm->setSearchText(Needle.left(1));
    vm->setSearchText(Needle);
    QCOMPARE(vm->isSearchScheduled(), scheduled);
    QTRY_VERIFY(searchEnded(*vm));

    QCOMPARE(pagesAsked(*m_host, path), asked);
    const bool pr = source == Source::pr;
    QCOMPARE(pr ? vm->pullRequests().size() : vm->commits().size(), count);
    QCOMPARE(pr ? vm->pullRequestPage() : vm->commitsPage(), lastPage);
    QCOMPARE(pr ? vm->hasMorePullRequests() : vm->hasMoreCommits(), hasMore);
    const qsizetype shown = pr ? vm->filteredPullRequests().size() : vm->filteredCommits().size();
    QCOMPARE(shown > 0, matched);
    QCOMPARE(vm->listFooter(),
             matched ? CreateReviewViewModel::ListFooter::none : CreateReviewViewModel::ListFooter::noMatch);
    // Each entry is counted once by key, so this shows duplicates were dropped.
    QSet<QString> keys;
    if (pr) {
        for (const PullRequest &pullRequest : vm->pullRequests())
            keys.insert(QString::number(pullRequest.number));
    } else {
        for (const Commit &commit : vm->commits())
            keys.insert(commit.sha);
    }
    QCOMPARE(keys.size(), count);
}

// The clear control hides the searching row at once; the running search drops the page it
// was waiting for and asks for nothing more.
void CreateReviewViewModelTest::clearingStopsARunningSearch()
{
    m_host->route(CommitsPath, FakeResponse::json("[]"));
    // The first load gets pull requests 1 to 50 at once; the search's page 2 is held back 300 ms,
    // long enough to clear the search while it waits.
    m_host->enqueue(page(Source::pr, QStringLiteral("50"), 1));
    FakeResponse slow = page(Source::pr, QStringLiteral("50"), 51);
    slow.delayMs = 300;
    m_host->enqueue(slow);
    int answered = 0;
    CreateReviewViewModel::Operations ops = operations(m_offline.service());
    // Wraps the real read, so the test can see that the slow page does come back even though its
    // rows are not kept.
    ops.getPullRequests = [read = ops.getPullRequests, &answered](int number, int size) {
        return counted(read(number, size), &answered);
    };
    CreateReviewViewModel vm(ops, {}, std::chrono::milliseconds(1));
    waitForTask(vm.loadData());
    vm.setSearchText(Needle);
    // Page 1 from the load and page 2 from the search.
    QTRY_COMPARE(pagesAsked(*m_host, PullsPath).size(), 2);
    QVERIFY(vm.isSearchingMore());
    QCOMPARE(vm.listFooter(), CreateReviewViewModel::ListFooter::searching);

    vm.clearSearch();
    QVERIFY(!vm.isSearchingMore());
    QCOMPARE(vm.listFooter(), CreateReviewViewModel::ListFooter::none);
    QCOMPARE(vm.filteredPullRequests().size(), 50);
    // The slow answer has now been read, but the list still holds only the first 50 and the page
    // stays 1.
    QTRY_COMPARE(answered, 2);
    QCOMPARE(vm.pullRequests().size(), 50);
    QCOMPARE(vm.pullRequestPage(), 1);
    QVERIFY(!vm.isSearchingMore());
}

void CreateReviewViewModelTest::createsTheReviewAndTellsEveryone_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("codeAuthor");
    QTest::addColumn<QString>("boRole"); // "" = not chosen
    QTest::addColumn<QString>("cyRole");
    QTest::addColumn<bool>("withAgents");
    // The creator's row depends only on code authorship: as code author it is "author observing",
    // otherwise "owner pending".
    QTest::addColumn<QString>("creatorRow"); // "<role> <status>"
    QTest::newRow("commits in ticking order, a reviewer and an observer") << Source::commits << true << "reviewer"
                                                                          << "observer" << true << "author observing";
    QTest::newRow("a pull request chosen after ticking commits") << Source::pr << true << "observer"
                                                                 << "" << false << "author observing";
    QTest::newRow("not the code author, with someone else as author") << Source::commits << false << "author"
                                                                      << "reviewer" << false << "owner pending";
}

void CreateReviewViewModelTest::createsTheReviewAndTellsEveryone()
{
    QFETCH(Source, source);
    QFETCH(bool, codeAuthor);
    QFETCH(QString, boRole);
    QFETCH(QString, cyRole);
    QFETCH(bool, withAgents);
    QFETCH(QString, creatorRow);
    People made = people();
    QVERIFY(made.creator && made.repository);
    m_host->route(PullsPath, page(Source::pr, QStringLiteral("8"), 1));
    m_host->route(CommitsPath, page(Source::commits, QStringLiteral("3"), 1));
    auto vm = model(made.creator->service(), made.repository);
    waitForTask(vm->loadData());

    // Markup and quotes stay as typed; the title is trimmed.
    vm->setTitle(QStringLiteral("  <b>Parser</b> & \"lexer\"  "));
    vm->setCodeAuthor(codeAuthor);
    vm->setCommitSource(Source::commits);
    // Ticking a, then b, then unticking and ticking a again leaves the order b, a, which the saved
    // commit rows must keep.
    const Commit b = vm->commits().at(1);
    const Commit a = vm->commits().at(0);
    vm->setCommitTicked(a, true);
    vm->setCommitTicked(b, true);
    vm->setCommitTicked(a, false);
    vm->setCommitTicked(a, true);
    if (source == Source::pr) {
        vm->setCommitSource(Source::pr);
        // Pull requests are numbered from 1, so index 6 is number 7.
        vm->selectPullRequest(vm->pullRequests().at(6));
    }
    // Cy is ticked first when both are chosen, so the order of rows and notifications shows.
    KorvalenUserPtr bo, cy;
    for (const auto &row : vm->repositoryUsers())
        (row->user()->objectId() == made.bo.id ? bo : cy) = row->user();
    QVERIFY(bo && cy);
    QStringList told;
    for (const auto &[user, role] : {std::pair{cy, cyRole}, std::pair{bo, boRole}}) {
        if (role.isEmpty())
            continue;
        vm->setReviewerTicked(user, true);
        vm->setReviewerRole(user, enumFromName<ReviewUserRole>(role).value());
        told.append(user->objectId());
    }
    if (withAgents) {
        // Ticked in the order the agents were made, so their saved rows come back in that order.
        for (const QString &id : {made.agentIds[0], made.agentIds[1]}) {
            for (const auto &agent : vm->agents()) {
                if (agent->objectId() == id)
                    vm->setAgentTicked(agent, true);
            }
        }
    }
    QVERIFY(vm->canCreate());
    const ParseReviewPtr review = waitForTask(vm->create());
    QVERIFY(review);
    QVERIFY(!vm->isCreating());

    const QJsonObject pointer = review->toPointer();
    const QJsonObject stored =
        BackendAdmin::request("GET", QStringLiteral("classes/Review/") + review->objectId()).body.toObject();
    // The stored title is trimmed at both ends, with its markup and quotes left as typed.
    QCOMPARE(stored.value(QStringLiteral("title")).toString(), QStringLiteral("<b>Parser</b> & \"lexer\""));
    QCOMPARE(stored.value(QStringLiteral("state")).toString(), QStringLiteral("draft"));
    if (source == Source::pr)
        QCOMPARE(stored.value(QStringLiteral("pullNumber")).toInt(), 7);
    else
        QVERIFY(stored.value(QStringLiteral("pullNumber")).isNull()
                || stored.value(QStringLiteral("pullNumber")).isUndefined());

    QStringList hashes;
    for (const QJsonValue &row : rowsWhere(QStringLiteral("ReviewCommit"), {{QStringLiteral("review"), pointer}}))
        hashes.append(row.toObject().value(QStringLiteral("hash")).toString());
    // With a pull request chosen, the commits ticked earlier are not saved.
    const QStringList expectedHashes = source == Source::pr ? QStringList() : QStringList{b.sha, a.sha};
    QCOMPARE(hashes, expectedHashes);

    QStringList agents;
    for (const QJsonValue &row : rowsWhere(QStringLiteral("ReviewAgent"), {{QStringLiteral("review"), pointer}}))
        agents.append(pointerId(row, QStringLiteral("agent")));
    const QStringList expectedAgents = withAgents ? QStringList{made.agentIds[0], made.agentIds[1]} : QStringList();
    QCOMPARE(agents, expectedAgents);

    QHash<QString, QString> participants;
    for (const QJsonValue &row : rowsWhere(QStringLiteral("ReviewUser"), {{QStringLiteral("review"), pointer}})) {
        const QJsonObject object = row.toObject();
        participants.insert(pointerId(row, QStringLiteral("user")),
                            object.value(QStringLiteral("role")).toString() + QLatin1Char(' ')
                                + object.value(QStringLiteral("status")).toString());
    }
    QCOMPARE(participants.value(made.creatorUser.id), creatorRow);
    auto expectedRow = [](const QString &role) {
        // Observers and authors are saved as observing; every other role waits as pending.
        const bool observes = role == QLatin1String("observer") || role == QLatin1String("author");
        return role + (observes ? QStringLiteral(" observing") : QStringLiteral(" pending"));
    };
    // The creator plus each person chosen, with no one else.
    QCOMPARE(participants.size(), 1 + told.size());
    if (!boRole.isEmpty())
        QCOMPARE(participants.value(made.bo.id), expectedRow(boRole));
    if (!cyRole.isEmpty())
        QCOMPARE(participants.value(made.cy.id), expectedRow(cyRole));

    // Every chosen person, whatever the role, in ticking order; the creator is not told.
    QStringList targets;
    for (const QJsonValue &row : rowsWhere(QStringLiteral("Notification"), {{QStringLiteral("review"), pointer}})) {
        const QJsonObject object = row.toObject();
        targets.append(pointerId(row, QStringLiteral("targetUser")));
        QCOMPARE(pointerId(row, QStringLiteral("creator")), made.creatorUser.id);
        QCOMPARE(object.value(QStringLiteral("type")).toString(), QStringLiteral("reviewCreated"));
        // The same message goes to each person, whatever their role.
        QCOMPARE(object.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Ada Lovelace added you as a reviewer on \"<b>Parser</b> & \"lexer\"\""));
        QCOMPARE(object.value(QStringLiteral("isRead")).toBool(), false);
    }
    QCOMPARE(targets, told);
}

// Without a signed-in user the backend client saves nothing: Create comes back, and every
// input is kept.
void CreateReviewViewModelTest::refusedCreateKeepsTheInputs()
{
    m_host->route(PullsPath, page(Source::pr, QStringLiteral("3"), 1));
    m_host->route(CommitsPath, page(Source::commits, QStringLiteral("3"), 1));
    // The offline app has no user, and the repository is empty, so nothing can be saved.
    auto vm = model(m_offline.service(), std::make_shared<ParseRepository>());
    waitForTask(vm->loadData());
    vm->setTitle(QStringLiteral("Kept"));
    vm->selectPullRequest(vm->pullRequests().first());
    vm->setReviewerTicked(records::userPointer(QStringLiteral("someone")), true);

    // A refused create returns a null review and leaves the model ready to try again.
    QCOMPARE(waitForTask(vm->create()), ParseReviewPtr());
    QVERIFY(!vm->isCreating());
    QVERIFY(vm->canCreate());
    QCOMPARE(vm->title(), QStringLiteral("Kept"));
    QCOMPARE(vm->selectedPullRequest()->number, 1);
    QCOMPARE(vm->selectedReviewers().size(), 1);
}

// A review that exists is never left with its people untold: the model going away while the
// rows are saved does not stop the notifications, and the caller still gets the review.
void CreateReviewViewModelTest::peopleAreToldWhenTheDialogWentAway()
{
    People made = people();
    QVERIFY(made.creator && made.repository);
    m_host->route(PullsPath, page(Source::pr, QStringLiteral("3"), 1));
    m_host->route(CommitsPath, page(Source::commits, QStringLiteral("3"), 1));
    auto vm = model(made.creator->service(), made.repository);
    waitForTask(vm->loadData());
    vm->selectPullRequest(vm->pullRequests().first());
    for (const auto &row : vm->repositoryUsers())
        vm->setReviewerTicked(row->user(), true);

    // Every repository user is ticked, so both Bo and Cy should be told.
    QCoro::Task<ParseReviewPtr> creating = vm->create();
    QVERIFY(vm->isCreating());
    QVERIFY(!vm->canCreate());
    // The model is destroyed while the rows are still being saved; the task is then awaited on its
    // own.
    vm.reset();
    const ParseReviewPtr review = waitForTask(std::move(creating));
    QVERIFY(review);
    QStringList targets;
    for (const QJsonValue &row :
         rowsWhere(QStringLiteral("Notification"), {{QStringLiteral("review"), review->toPointer()}}))
        targets.append(pointerId(row, QStringLiteral("targetUser")));
    targets.sort();
    QStringList expected{made.bo.id, made.cy.id};
    expected.sort();
    QCOMPARE(targets, expected);
}

QTEST_GUILESS_MAIN(CreateReviewViewModelTest)
#include "create_review_view_model_test.moc"
