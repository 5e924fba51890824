// Each screen's view model deleted while one of its operations waits for the backend or a Git
// host, as the window deletes a screen that leaves the navigation stack (a session that
// expires clears it). The operation must end without touching the deleted model: under the
// sanitizers a write into freed memory fails the test.
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/log_capture.h"
#include "support/recording_dialogs.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include "core/services/agent_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/navigation_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/commit_view_model.h"
#include "core/viewmodels/create_review_view_model.h"
#include "core/viewmodels/edit_profile_view_model.h"
#include "core/viewmodels/home_view_model.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "core/viewmodels/startup_view_model.h"
#include "core/viewmodels/welcome_view_model.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// The services a screen's view model is made with: the running backend for the signed-in
// user, the Git hosts on a fake server.
struct Services {
    // Members are built in declaration order, not in the order written here, so the initializers
    // that read hosts.url() and stagedDir.path() depend on hosts and stagedDir being declared
    // above auth, git and stagedFiles. The tutorial's wait function returns at once, so none of
    // its waits take real time.
    explicit Services(records::TestApp &app)
        : app(app)
        , auth(fakeGitHostSettings(hosts.url()), web)
        , git(hosts.url() + QStringLiteral("/api"), hosts.url() + QStringLiteral("/gitlab"),
              hosts.url() + QStringLiteral("/bitbucket"))
        , vendor(app.service(), records::unreachableSettings())
        , agents(app.service(), git, vendor)
        , stagedFiles(stagedDir.path())
        , analytics(&app.storage())
        , tutorial(git, app.service(), app.storage(), TutorialService::Settings{},
                   [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; })
    {}

    // A reference: the TestApp must outlive these services, which deletedMidAwait ensures by
    // getting it from m_rows, which keeps it until cleanupTestCase.
    records::TestApp &app;
    // Must stay declared before auth and git, whose initializers read its url; moving it lower
    // would have them read a server not yet built.
    FakeHttpServer hosts;
    FakeWebAuthenticator web;
    GitAuthService auth;
    GitApiService git;
    GitCliService gitCli;
    CloudVendorApiService vendor;
    AgentService agents;
    // Declared before stagedFiles, which is given its path. The directory is removed when Services
    // is destroyed.
    QTemporaryDir stagedDir;
    StagedFileStorageService stagedFiles;
    RecordingDialogs dialogs;
    NavigationService navigation;
    RecordingAnalyticsService analytics;
    ThemeService theme;
    TutorialService tutorial;
    // Supplies the logger that home() hands to HomeViewModel.
    LogCapture log;
};

// A view model and the operation it started, not finished yet.
struct Started {
    // Held as a QObject so that every kind of view model fits one column type; resetting it
    // deletes the model while the operation is still suspended.
    std::unique_ptr<QObject> model;
    // The pending operation started on the model, awaited only after the model is gone.
    QCoro::Task<> operation;
};

using Start = std::function<Started(Services &)>;

// The repository's URL carries a unique tag, so each row that uses it gets its own repository row
// on the shared backend, while name and fullName stay the same across calls.
Repository hostedRepository(const QString &tag)
{
    Repository repository;
    repository.platform = Platform::github;
    repository.name = QStringLiteral("app");
    repository.fullName = QStringLiteral("octo/app");
    repository.url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(tag);
    return repository;
}

// A GitHub account with a token set, as the operations that talk to a Git host expect of a
// signed-in account.
Account githubAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("ada"));
    account.token = QStringLiteral("gh-token");
    return account;
}

// Shared by the home rows, each of which starts a different operation on the model it returns.
std::unique_ptr<HomeViewModel> home(Services &services)
{
    return std::make_unique<HomeViewModel>(HomeViewModel::Services{services.app.service(),
                                                                   services.app.storage(),
                                                                   services.auth,
                                                                   services.git,
                                                                   services.analytics,
                                                                   PlatformWebHosts{},
                                                                   {},
                                                                   services.log.logger()});
}

// Starts a parameterless member operation and pairs it with its model, for example
// started(home(services), &HomeViewModel::initialize).
template <typename Model>
Started started(std::unique_ptr<Model> model, QCoro::Task<> (Model::*operation)())
{
    // The call is made through model.get() before the unique_ptr is moved; moving the pointer does
    // not move the object, so the coroutine's reference to the model stays valid until the model
    // is reset.
    QCoro::Task<> running = (model.get()->*operation)();
    return Started{std::move(model), std::move(running)};
}

} // namespace

// Lets the std::function be a QTest column type, as addColumn<Start> requires.
Q_DECLARE_METATYPE(Start)

class ViewModelLifetimesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }
    // Removes the users and rows created through m_rows once every row has run.
    void cleanupTestCase() { m_rows.removeAll(); }

    void deletedMidAwait_data();
    void deletedMidAwait();

private:
    // Creates the signed-in users and keeps track of them, so that cleanupTestCase can remove
    // them.
    records::SuiteRows m_rows;
};

// Each row gives a Start that builds one view model on the given services and starts one operation
// that goes to the backend or the fake Git hosts, then returns without waiting for it.
void ViewModelLifetimesTest::deletedMidAwait_data()
{
    QTest::addColumn<Start>("start");

    QTest::newRow("home: recent repositories")
        << Start([](Services &services) { return started(home(services), &HomeViewModel::initialize); });
    QTest::newRow("home: open a repository") << Start([](Services &services) {
        std::unique_ptr<HomeViewModel> model = home(services);
        QCoro::Task<> running = model->openRepository(hostedRepository(QStringLiteral("open")), githubAccount());
        return Started{std::move(model), std::move(running)};
    });
    QTest::newRow("home: add a repository") << Start([](Services &services) {
        std::unique_ptr<HomeViewModel> model = home(services);
        const QString url = hostedRepository(QStringLiteral("add")).url;
        QCoro::Task<> running = model->addRepository(githubAccount(), QStringLiteral("app"), false, url, url);
        return Started{std::move(model), std::move(running)};
    });
    // Opens a repository to completion first, so the recent list has an entry to remove; value(0)
    // would otherwise give a default RecentRepository.
    QTest::newRow("home: remove a recent repository") << Start([](Services &services) {
        std::unique_ptr<HomeViewModel> model = home(services);
        testsupport::waitForTask(model->openRepository(hostedRepository(QStringLiteral("recent")), githubAccount()));
        const RecentRepository recent = model->recentRepositories().value(0);
        QCoro::Task<bool> removing = model->removeFromRecentList(recent);
        // A coroutine's parameters are moved into its frame, so the wrapper owns the Task<bool>
        // and keeps it alive while adapting it to the Task<> that Started holds.
        auto running = [](QCoro::Task<bool> removing) -> QCoro::Task<> { co_await std::move(removing); };
        return Started{std::move(model), running(std::move(removing))};
    });
    // With a delay of zero, the start-up logic reaches its backend call without waiting first.
    QTest::newRow("start-up") << Start([](Services &services) {
        auto model = std::make_unique<StartupViewModel>(services.navigation, services.app.service(), nullptr,
                                                        services.analytics, std::chrono::milliseconds(0));
        return started(std::move(model), &StartupViewModel::runStartupLogic);
    });
    // An address no user has and a wrong password, so the login waits on the backend for a
    // refusal; the resulting failure is caught in deletedMidAwait.
    QTest::newRow("sign-in") << Start([](Services &services) {
        auto model =
            std::make_unique<LoginViewModel>(services.navigation, services.app.service(), services.analytics, nullptr);
        model->setEmail(records::uniqueTag(QStringLiteral("nobody")) + QStringLiteral("@example.com"));
        model->setPassword(QStringLiteral("Wrong-Pass-1"));
        return started(std::move(model), &LoginViewModel::login);
    });
    QTest::newRow("account") << Start([](Services &services) {
        auto model = std::make_unique<AccountViewModel>(services.navigation, services.app.service(),
                                                        services.app.storage(), nullptr);
        return started(std::move(model), &AccountViewModel::loadUser);
    });
    // The account is saved to storage first, so the deletion has a stored account to act on.
    QTest::newRow("account: delete an account") << Start([](Services &services) {
        auto model = std::make_unique<AccountViewModel>(services.navigation, services.app.service(),
                                                        services.app.storage(), nullptr);
        testsupport::waitForTask(services.app.storage().saveAccount(githubAccount()));
        QCoro::Task<> running = model->deleteAccount(githubAccount());
        return Started{std::move(model), std::move(running)};
    });
    QTest::newRow("edit profile") << Start([](Services &services) {
        auto model = std::make_unique<EditProfileViewModel>(services.app.service());
        QCoro::Task<bool> saving = model->save(QStringLiteral("Ada"));
        auto running = [](QCoro::Task<bool> saving) -> QCoro::Task<> { co_await std::move(saving); };
        return Started{std::move(model), running(std::move(saving))};
    });
    QTest::newRow("settings") << Start([](Services &services) {
        auto model = std::make_unique<SettingsViewModel>(services.theme, services.analytics, services.app.storage(),
                                                         services.app.service());
        return started(std::move(model), &SettingsViewModel::loadAccounts);
    });
    QTest::newRow("welcome") << Start([](Services &services) {
        auto model = std::make_unique<WelcomeViewModel>(services.git, services.app.storage(), services.tutorial);
        QCoro::Task<> running = model->loadRepositoriesForAccount(githubAccount());
        return Started{std::move(model), std::move(running)};
    });
    // The lambda captures a plain pointer to the app's ParseService, so the operation stays
    // copyable and calls the signed-in user's service.
    QTest::newRow("create a review") << Start([](Services &services) {
        CreateReviewViewModel::Operations operations;
        ParseService *parse = &services.app.service();
        operations.getAgents = [parse] { return parse->getAgents(); };
        auto model = std::make_unique<CreateReviewViewModel>(operations);
        return started(std::move(model), &CreateReviewViewModel::loadData);
    });
    QTest::newRow("pull requests") << Start([](Services &services) {
        auto model = std::make_unique<PullRequestViewModel>(githubAccount(), hostedRepository(QStringLiteral("prs")),
                                                            services.git);
        return started(std::move(model), &PullRequestViewModel::initialize);
    });
    // An empty local path, so initialize works against the hosted repository alone, without a
    // clone.
    QTest::newRow("commits") << Start([](Services &services) {
        auto model = std::make_unique<CommitViewModel>(
            hostedRepository(QStringLiteral("commits")), githubAccount(), QString(),
            CommitViewModel::Services{services.git, services.gitCli, services.app.service(), services.agents,
                                      services.stagedFiles, services.dialogs});
        return started(std::move(model), &CommitViewModel::initialize);
    });
}

// Builds fresh services and a signed-in user for each row, starts the row's operation, deletes its
// model, then drives the operation to its end.
void ViewModelLifetimesTest::deletedMidAwait()
{
    QFETCH(Start, start);
    // A user of its own: a sign-in or a saved profile leaves nothing to the next row.
    records::TestUser user;
    records::TestApp *app = m_rows.signedInUser(QStringLiteral("lifetimes"), user);
    QVERIFY(app);
    Services services(*app);
    Started running = start(services);
    // Only an operation that is still waiting shows anything.
    QVERIFY(!running.operation.isReady());
    // Deleting the model here mirrors a screen leaving the navigation stack while its operation
    // still waits.
    running.model.reset();
    // waitForTask runs the operation until it finishes, so any access it makes to the deleted
    // model happens within this test.
    try {
        testsupport::waitForTask(std::move(running.operation));
    } catch (const std::exception &) {
        // A failure the operation passes on is fine; touching the deleted model is not.
    }
}

// QTEST_MAIN rather than the GUI-less variant, since some of these view models may need a full
// application object.
QTEST_MAIN(ViewModelLifetimesTest)
#include "view_model_lifetimes_test.moc"
