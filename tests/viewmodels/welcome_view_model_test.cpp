// The Welcome pane's view model: the repository picker against a fake GitHub, the tutorial
// start against the running backend, and the pane's relative update times.
#include "core/errors/exception.h"
#include "core/services/git_api_service.h"
#include "core/services/tutorial_service.h"
#include "core/viewmodels/welcome_view_model.h"
#include "support/fake_http_server.h"
#include "support/github_repository_json.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"
#include "support/tutorial_manifests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::waitForTask;

namespace {

// Contents-API path of the tutorial manifest. Both tutorial tests route it on the fake host, which
// decides whether the tutorial start can read its manifest.
const QByteArray ManifestPath = "/repos/korvalen-dev/korvalen-tutorial/contents/.korvalen-tutorial.yaml";

// Serialises a JSON array compactly into a fake JSON reply; the repository listings below are
// built with it.
FakeResponse jsonReply(const QJsonArray &array)
{
    return FakeResponse::json(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Builds the same token-carrying account on every call. Tests can therefore compare
// connectedAccount() against a fresh one, and listing requests carry a bearer Authorization header
// made from this token.
Account githubAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("ada"));
    account.token = QStringLiteral("gho_token");
    return account;
}

// Keeps the order of the list, so the comparisons below check the sorting and not only which
// repositories are present.
QStringList namesOf(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &repository : repositories)
        names.append(repository.fullName);
    return names;
}

// A secure store that cannot be read.
class BrokenStorage : public StorageService {
public:
    // The co_return below makes this a coroutine. The throw is therefore not raised at the call
    // but stored in the task and rethrown to whoever awaits it, which is where loadAccounts()
    // meets the failure.
    QCoro::Task<QList<Account>> getAccounts() override
    {
        throw Exception(QStringLiteral("The keychain is locked"));
        co_return {};
    }
    // The other members succeed with nothing, so only the account read fails.
    QCoro::Task<> saveAccount(Account) override { co_return; }
    QCoro::Task<> saveAccounts(QList<Account>) override { co_return; }
    QCoro::Task<std::optional<QString>> getString(QString) override { co_return std::nullopt; }
    QCoro::Task<> saveString(QString, QString) override { co_return; }
};

} // namespace

// One fake GitHub host, and one GitApiService pointed at it, serve every test. The signed-in
// backend user is created once in initTestCase, and its rows are removed in cleanupTestCase.
class WelcomeViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Clears the routes and recorded requests before each test, so routes and lastRequest() belong
    // to the running test only.
    void init() { m_github.reset(); }
    void cleanupTestCase() { m_rows.removeAll(); }

    void formatsRelativeTime_data();
    void formatsRelativeTime();
    void listsRepositoriesNewestFirst();
    void failedListingKeepsTheAccount();
    void backDropsALateListing();
    void failedAccountRead();
    void startsTheTutorial();
    void showsWhyTheTutorialDidNotStart();

private:
    // tutorial is declared first, so it is destroyed after model, which is built holding a
    // reference to it.
    struct Pane {
        std::unique_ptr<TutorialService> tutorial;
        std::unique_ptr<WelcomeViewModel> model;
    };
    Pane pane(records::TestApp &app);

    FakeHttpServer m_github;
    std::unique_ptr<GitApiService> m_git;
    records::SuiteRows m_rows;
    records::TestApp *m_app = nullptr;
};

void WelcomeViewModelTest::initTestCase()
{
    KORVALEN_REQUIRE_BACKEND();
    // The API service lives for the whole suite, aimed at the fake host's URL.
    m_git = std::make_unique<GitApiService>(m_github.url());
    records::TestUser user;
    // Creates the signed-in app for the whole suite; if that fails, QVERIFY stops initTestCase and
    // with it every test.
    m_app = m_rows.signedInUser(QStringLiteral("welcome"), user);
    QVERIFY(m_app);
}

// Builds a fresh tutorial service and view model per test, over the shared API service and the
// given app. The last argument is a wait function that completes at once, so any delay the
// tutorial service asks for costs no time.
WelcomeViewModelTest::Pane WelcomeViewModelTest::pane(records::TestApp &app)
{
    TutorialService::Settings settings;
    settings.repositoryOwner = QStringLiteral("korvalen-dev");
    settings.botEmail = TestBackend::get().tutorialBotEmail;
    Pane made;
    made.tutorial = std::make_unique<TutorialService>(*m_git, app.service(), app.storage(), settings,
                                                      [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; });
    made.model = std::make_unique<WelcomeViewModel>(*m_git, app.storage(), *made.tutorial);
    return made;
}

// Boundaries, as the rows set them: under 60 s, or a time in the future, is "just now". 3599 s is
// still minutes and 86399 s still hours. 30 days stays in days, 31 gives 1 month and 365 gives 12
// months. 366 days is the first to read as a year, 400 days is still 1 year, and 800 days gives 2.
void WelcomeViewModelTest::formatsRelativeTime_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");

    const qint64 day = 86400;
    QTest::newRow("in the future") << qint64(-3600) << "just now";
    QTest::newRow("59 seconds") << qint64(59) << "just now";
    QTest::newRow("1 minute") << qint64(60) << "1 minute ago";
    QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << "59 minutes ago";
    QTest::newRow("1 hour") << qint64(3600) << "1 hour ago";
    QTest::newRow("23 hours") << qint64(day - 1) << "23 hours ago";
    QTest::newRow("1 day") << day << "1 day ago";
    QTest::newRow("30 days") << 30 * day << "30 days ago";
    QTest::newRow("31 days") << 31 * day << "1 month ago";
    QTest::newRow("365 days") << 365 * day << "12 months ago";
    QTest::newRow("366 days") << 366 * day << "1 year ago";
    QTest::newRow("400 days") << 400 * day << "1 year ago";
    QTest::newRow("800 days") << 800 * day << "2 years ago";
}

void WelcomeViewModelTest::formatsRelativeTime()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // A fixed UTC "now", passed in explicitly, keeps the results independent of the machine's
    // clock and time zone.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(WelcomeViewModel::formatRelativeTime(now.addSecs(-secondsAgo), now), text);
}

// Five repositories arrive out of order, three with update times and two without. The dated ones
// are expected newest first, followed by the undated ones in the order the host sent them. The
// request must ask for page 1, 30 per page, sorted by update.
void WelcomeViewModelTest::listsRepositoriesNewestFirst()
{
    m_github.route(
        "/user/repos",
        jsonReply({githubRepositoryJson(1, QStringLiteral("ada/old"), QStringLiteral("2024-01-01T00:00:00Z")),
                   githubRepositoryJson(2, QStringLiteral("ada/undated"), std::nullopt),
                   githubRepositoryJson(3, QStringLiteral("ada/new"), QStringLiteral("2026-01-01T00:00:00Z")),
                   githubRepositoryJson(4, QStringLiteral("ada/undated-too"), std::nullopt, true),
                   githubRepositoryJson(5, QStringLiteral("ada/mid"), QStringLiteral("2025-01-01T00:00:00Z"))}));
    Pane welcome = pane(*m_app);
    waitForTask(welcome.model->loadRepositoriesForAccount(githubAccount()));
    QVERIFY(!welcome.model->busy());
    QCOMPARE(welcome.model->error(), QString());
    QCOMPARE(welcome.model->connectedAccount(), std::optional<Account>(githubAccount()));
    QCOMPARE(namesOf(welcome.model->repositories()),
             (QStringList{QStringLiteral("ada/new"), QStringLiteral("ada/mid"), QStringLiteral("ada/old"),
                          QStringLiteral("ada/undated"), QStringLiteral("ada/undated-too")}));
    QCOMPARE(m_github.lastRequest().target, QByteArray("/user/repos?page=1&per_page=30&sort=updated"));

    // Clearing the account also empties the list.
    welcome.model->clearConnectedAccount();
    QCOMPARE(welcome.model->connectedAccount(), std::nullopt);
    QVERIFY(welcome.model->repositories().isEmpty());
}

// A 401 must leave an error and a settled busy flag but keep the account, since retry() relies on
// it to ask again.
void WelcomeViewModelTest::failedListingKeepsTheAccount()
{
    m_github.route("/user/repos", FakeResponse::json("{\"message\":\"Bad credentials\"}", 401));
    Pane welcome = pane(*m_app);
    waitForTask(welcome.model->loadRepositoriesForAccount(githubAccount()));
    QVERIFY(!welcome.model->busy());
    QVERIFY(!welcome.model->error().isEmpty());
    QCOMPARE(welcome.model->connectedAccount(), std::optional<Account>(githubAccount()));

    // "Retry" asks again for the same account.
    m_github.route("/user/repos", jsonReply({githubRepositoryJson(1, QStringLiteral("ada/app"), std::nullopt)}));
    waitForTask(welcome.model->retry());
    QCOMPARE(welcome.model->error(), QString());
    QCOMPARE(namesOf(welcome.model->repositories()), QStringList{QStringLiteral("ada/app")});
    // The retried request still carries the kept account's token.
    QCOMPARE(m_github.lastRequest().header("Authorization"), QByteArray("Bearer gho_token"));
}

// The reply is held for 300 ms. waitForRequests(1) makes sure the request has reached the host
// before the account is cleared, so the clear lands while the listing is in flight. When the late
// reply arrives, it must not bring back the account or the list, and busy must end false.
void WelcomeViewModelTest::backDropsALateListing()
{
    FakeResponse slow = jsonReply({githubRepositoryJson(1, QStringLiteral("ada/app"), std::nullopt)});
    slow.delayMs = 300;
    m_github.route("/user/repos", slow);
    Pane welcome = pane(*m_app);
    QCoro::Task<> listing = welcome.model->loadRepositoriesForAccount(githubAccount());
    QVERIFY(m_github.waitForRequests(1));
    welcome.model->clearConnectedAccount();
    waitForTask(std::move(listing));
    QCOMPARE(welcome.model->connectedAccount(), std::nullopt);
    QVERIFY(welcome.model->repositories().isEmpty());
    QVERIFY(!welcome.model->busy());
}

// This model reads its accounts from BrokenStorage; the pane is built only to supply the tutorial
// service its constructor needs. The expected error is the exception's text with an "Exception: "
// prefix.
void WelcomeViewModelTest::failedAccountRead()
{
    BrokenStorage storage;
    Pane welcome = pane(*m_app);
    WelcomeViewModel model(*m_git, storage, *welcome.tutorial);
    waitForTask(model.loadAccounts());
    QVERIFY(!model.busy());
    QCOMPARE(model.error(), QStringLiteral("Exception: The keychain is locked"));
    QCOMPARE(model.connectedAccount(), std::nullopt);
}

void WelcomeViewModelTest::startsTheTutorial()
{
    // The reply copies the contents API: a JSON object whose content field holds the manifest YAML
    // in base64.
    m_github.route(ManifestPath, [] {
        const QJsonObject content{{QStringLiteral("content"), QString::fromLatin1(TutorialManifestYaml.toBase64())}};
        return FakeResponse::json(QJsonDocument(content).toJson(QJsonDocument::Compact));
    }());
    Pane welcome = pane(*m_app);
    QList<bool> starting;
    // Recording isStartingTutorial() at each changed signal checks that the flag is raised once
    // and lowered once, in that order, around the start.
    connect(welcome.model.get(), &WelcomeViewModel::changed, this,
            [&] { starting.append(welcome.model->isStartingTutorial()); });
    const auto result = waitForTask(welcome.model->startTutorial());
    QVERIFY(result);
    QCOMPARE(result->repository.fullName, QStringLiteral("korvalen-dev/korvalen-tutorial"));
    QVERIFY(!result->reviewId.isEmpty());
    QCOMPARE(starting, (QList<bool>{true, false}));
    QCOMPARE(welcome.model->tutorialError(), std::nullopt);
    // The service itself must report the tutorial as running, not only the view model.
    QVERIFY(welcome.tutorial->isActive());
}

void WelcomeViewModelTest::showsWhyTheTutorialDidNotStart()
{
    // A 404 for the manifest gives no result and a readable tutorialError, with the starting flag
    // down again.
    m_github.route(ManifestPath, FakeResponse::json("{\"message\":\"Not Found\"}", 404));
    Pane welcome = pane(*m_app);
    const auto result = waitForTask(welcome.model->startTutorial());
    QVERIFY(!result);
    QCOMPARE(welcome.model->tutorialError(),
             std::optional<QString>(QStringLiteral("Failed to load tutorial manifest from GitHub.")));
    QVERIFY(!welcome.model->isStartingTutorial());

    // The button is offered again; a second press clears the old message first.
    m_github.route(ManifestPath, FakeResponse::noReply());
    QList<std::optional<QString>> errors;
    connect(welcome.model.get(), &WelcomeViewModel::changed, this,
            [&] { errors.append(welcome.model->tutorialError()); });
    waitForTask(welcome.model->startTutorial());
    QCOMPARE(errors.first(), std::nullopt);
    QCOMPARE(errors.last(), std::optional<QString>(QStringLiteral("Failed to load tutorial manifest from GitHub.")));
}

// Runs with a core application only; no widgets are needed.
QTEST_GUILESS_MAIN(WelcomeViewModelTest)
#include "welcome_view_model_test.moc"
