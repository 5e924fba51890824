// The home window's state against the running backend, with the Git hosts on a fake server and
// the user's answers given by a script.
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/log_capture.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include "core/models/repository_url.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/viewmodels/home_view_model.h"

#include <parse/parse_client.h>
#include <parse/parse_query.h>

#include <QSignalSpy>
#include <QTest>

using testsupport::waitForTask;

namespace {

// The GitHub user profile that the fake host returns when an account check should succeed.
const QByteArray kGithubProfile = R"({"login":"ada","avatar_url":"https://avatars.example/ada.png"})";
// The body sent with status 401 when the host should refuse a token.
const QByteArray kRefused = R"({"message":"Bad credentials"})";

// The token is built from the name, so a test can check the exact Authorization header, such as
// "Bearer gh-token-ada".
Account githubAccount(const QString &name)
{
    Account account = Account::createGithubAccount(name);
    account.token = QStringLiteral("gh-token-") + name;
    return account;
}

Account gitlabAccount(const QString &name)
{
    // GitLab accounts are created from a token, so the user name is set afterwards.
    Account account = Account::createGitlabAccount(QStringLiteral("gl-token-") + name);
    account.username = name;
    return account;
}

Account bitbucketAccount(const QString &name)
{
    // Bitbucket accounts are created from a token and an address, and the user name is set
    // afterwards.
    Account account = Account::createBitbucketAccount(QStringLiteral("bb-token-") + name, name + "@example.com");
    account.username = name;
    return account;
}

QString nameOf(const Account &account)
{
    // Gives the name that repository rows store to refer to an account, resolved with default web
    // hosts, so tests can compare it with a row's accountName().
    return account.getAccountName(PlatformWebHosts{});
}

// The user, as a script: each prompt answers what the test set and is recorded.
class ScriptedPrompts : public HomePrompts {
public:
    // Returned by openRepository; nullopt stands for a dismissed dialog.
    std::optional<OpenRepositoryResult> openAnswer;
    // Each list of recent repositories the open dialog was shown, one entry per call.
    QList<QList<RecentRepository>> offered;
    bool switchAnswer = false;
    QStringList switchAsked; // "<title>|<label>"
    // Returned by addAccount; nullopt stands for a cancelled add-account dialog.
    std::optional<Account> addAnswer;
    QList<Platform> addAsked;
    // By default the token dialog is cancelled; tests replace this to renew the account.
    std::function<std::optional<Account>(const Account &)> tokenAnswer = [](const Account &) {
        return std::optional<Account>();
    };
    QList<Account> tokenAsked;
    QStringList warnings;

    // Records which recent repositories were offered and returns the scripted pick; the accounts
    // and callbacks are not used.
    QCoro::Task<std::optional<OpenRepositoryResult>> openRepository(QList<Account>, QList<RecentRepository> recents,
                                                                    OpenRepositoryViewModel::FetchRepositories,
                                                                    OpenRepositoryViewModel::RemoveRecent) override
    {
        offered.append(recents);
        std::optional<OpenRepositoryResult> answer = openAnswer;
        co_return answer;
    }
    // Records the title and label that were asked about, and answers with switchAnswer.
    QCoro::Task<bool> confirmSwitchRepository(QString title, QString label) override
    {
        switchAsked.append(title + QLatin1Char('|') + label);
        const bool answer = switchAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<Account>> addAccount(Platform platform) override
    {
        addAsked.append(platform);
        std::optional<Account> answer = addAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<Account>> updateToken(Account account) override
    {
        tokenAsked.append(account);
        std::optional<Account> answer = tokenAnswer(account);
        co_return answer;
    }
    // Warnings are kept in order, so tests can compare the exact toast texts.
    void showWarning(const QString &message) override { warnings.append(message); }
};

// One signed-in user's home window state, over the fake hosts.
struct Home {
    // The initializer list uses hosts.url(), and auth also takes web. This works because hosts and
    // web are declared before auth and api, so they are built first.
    explicit Home(records::TestApp &app, HomeViewModel::TutorialCheck tutorial = {})
        : app(app)
        , auth(fakeGitHostSettings(hosts.url()), web)
        , api(hosts.url() + QStringLiteral("/api"), hosts.url() + QStringLiteral("/gitlab"),
              hosts.url() + QStringLiteral("/bitbucket"))
        , analytics(&app.storage())
    {
        // Prompts are not part of the services; each test attaches them with setPrompts, so the
        // test decides when pending prompts may run.
        viewModel = std::make_unique<HomeViewModel>(HomeViewModel::Services{
            app.service(), app.storage(), auth, api, analytics, PlatformWebHosts{}, std::move(tutorial), log.logger()});
    }

    // The names of the recorded analytics events, in the order they were sent.
    QStringList events() const
    {
        QStringList names;
        for (const auto &event : analytics.events())
            names.append(event.name);
        return names;
    }

    records::TestApp &app;
    FakeHttpServer hosts;
    FakeWebAuthenticator web;
    GitAuthService auth;
    GitApiService api;
    RecordingAnalyticsService analytics;
    LogCapture log;
    ScriptedPrompts prompts;
    // Declared last, so the view model is destroyed before the services and the log it was given.
    std::unique_ptr<HomeViewModel> viewModel;
};

// A user's rows of the repository, counted with the master key.
qint64 rowsOf(records::TestApp &app)
{
    // Tests take this count before and after an action to prove that no duplicate row was added.
    return records::countPointingAt(ParseUserRepository::ClassName, QStringLiteral("user"),
                                    *app.service().currentUser());
}

QString uniqueUrl(const QString &host, const QString &tag)
{
    return QStringLiteral("https://%1/acme/%2").arg(host, records::uniqueTag(tag));
}

// A row opened now, so it heads the recent list.
ParseUserRepositoryPtr openedRow(records::TestApp &app, const QString &accountName, const QString &name,
                                 const QString &url)
{
    // A failed add returns a null row, which skips the update and is handed back so the caller's
    // QVERIFY fails.
    ParseUserRepositoryPtr row = waitForTask(app->addRepository(accountName, name, url, QString()));
    if (row)
        waitForTask(app->updateLastOpenedAt(row));
    return row;
}

} // namespace

class HomeViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so fetched objects can be cast to their registered subclasses,
    // as the notification test does.
    void initTestCase() { registerParseSubClasses(); }
    // Deletes the rows and users that m_rows created for the whole suite.
    void cleanupTestCase() { m_rows.removeAll(); }

    void firstLaunchOpensNothing()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-first"), user);
        QVERIFY(app);
        Home home(*app);
        home.viewModel->setPrompts(&home.prompts);
        // A user with no recent repositories gets no tab and lands on the Welcome pane.
        waitForTask(home.viewModel->initialize());
        QVERIFY(!home.viewModel->busy());
        QVERIFY(!home.viewModel->currentTab());
        QCOMPARE(home.viewModel->noTabsNavIndex(), HomeViewModel::kWelcomePane);
        QVERIFY(home.viewModel->recentRepositories().isEmpty());
        // Lets anything queued for after the frame run, so the next check shows that no prompt or
        // warning was ever queued.
        QCoreApplication::processEvents();
        QVERIFY(home.prompts.addAsked.isEmpty() && home.prompts.warnings.isEmpty());

        // Choosing a sidebar pane sends "Sidebar Clicked" with the pane's item name.
        home.viewModel->setNoTabsNavIndex(HomeViewModel::kAccountsPane);
        QCOMPARE(home.analytics.events().last().name, QStringLiteral("Sidebar Clicked"));
        QCOMPARE(home.analytics.events().last().properties->value("item").toString(), QStringLiteral("Accounts"));
    }

    // The newest recent opens with its stored account, verified at the host first; launching
    // again, or resuming the tutorial at every launch, adds no row.
    void launchReopensTheNewestWithoutAddingRows()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-launch"), user);
        QVERIFY(app);
        const Account ada = githubAccount(QStringLiteral("ada"));
        waitForTask(app->storage().saveAccounts({ada}));
        const QString older = uniqueUrl(QStringLiteral("github.com"), QStringLiteral("older"));
        const QString newer = uniqueUrl(QStringLiteral("github.com"), QStringLiteral("newer"));
        // Older has no account name and is opened first, so Newer, opened second, heads the recent
        // list.
        QVERIFY(openedRow(*app, QString(), QStringLiteral("Older"), older));
        QVERIFY(openedRow(*app, nameOf(ada), QStringLiteral("Newer"), newer));
        const qint64 rows = rowsOf(*app);

        // Each launch builds a new Home over the same user, so the second launch has to find the
        // existing rows and must not add any.
        for (int launch = 0; launch < 2; ++launch) {
            Home home(*app);
            // The account check asks /api/user, and the header check below proves that ada's
            // stored token was the one sent.
            home.hosts.route("/api/user", FakeResponse::json(kGithubProfile));
            waitForTask(home.viewModel->initialize());
            QVERIFY(home.viewModel->currentTab());
            QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("Newer"));
            QCOMPARE(home.viewModel->currentTab()->account, std::optional<Account>(ada));
            QCOMPARE(home.viewModel->recentRepositories().size(), 2);
            QCOMPARE(home.viewModel->recentRepositories().first().displayName, QStringLiteral("Newer"));
            QCOMPARE(home.hosts.lastRequest().header("Authorization"), QByteArray("Bearer gh-token-ada"));
            QVERIFY(home.viewModel->accountsNeedingAttention().isEmpty());
        }
        QCOMPARE(rowsOf(*app), rows);

        // The tutorial's repository opens at each launch; the user keeps one row of it.
        Repository tutorialRepository = Repository::fromRepositoryUrl(older + QStringLiteral(".git"), QString());
        tutorialRepository.name = QStringLiteral("older");
        for (int launch = 0; launch < 3; ++launch) {
            // The tutorial check is given anew for each launch and always reports the same active
            // tutorial, with review "review-1" and ada.
            Home home(*app, [tutorialRepository, ada]() -> QCoro::Task<std::optional<HomeViewModel::ActiveTutorial>> {
                co_return HomeViewModel::ActiveTutorial{tutorialRepository, QStringLiteral("review-1"), ada};
            });
            waitForTask(home.viewModel->initialize());
            QVERIFY(home.viewModel->currentTab());
            QVERIFY(home.viewModel->currentTab()->userRepository);
            QCOMPARE(home.viewModel->currentTab()->userRepository->displayName(), QStringLiteral("Older"));
            QCOMPARE(home.viewModel->currentTab()->account, std::optional<Account>(ada));
            // The tutorial's review id is kept for the repository window to open.
            QCOMPARE(home.viewModel->pendingReviewId(), std::optional<QString>(QStringLiteral("review-1")));
        }
        QCOMPARE(rowsOf(*app), rows);
    }

    void missingAccountPrompt_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("account added") << true;
        QTest::newRow("dialog cancelled") << false;
    }

    // A recent repository whose account is not on this machine opens anonymously; after the
    // frame the add-account dialog asks for it, once, with the repository's platform chosen.
    void missingAccountPrompt()
    {
        KORVALEN_REQUIRE_BACKEND();
        QFETCH(bool, answered);
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-missing"), user);
        QVERIFY(app);
        const QString url = uniqueUrl(QStringLiteral("gitlab.com"), QStringLiteral("missing"));
        // The row names an account that was never saved on this machine.
        ParseUserRepositoryPtr row = openedRow(*app, QStringLiteral("ghost@gitlab.com"), QStringLiteral("App"), url);
        QVERIFY(row);

        Home home(*app);
        const Account added = gitlabAccount(QStringLiteral("grace"));
        if (answered)
            home.prompts.addAnswer = added;
        // Initialize runs before setPrompts, so the request for the missing account is held as
        // pendingMissingAccountName instead of being asked.
        waitForTask(home.viewModel->initialize());
        QVERIFY(home.viewModel->currentTab());
        QVERIFY(!home.viewModel->currentTab()->account);
        QCOMPARE(home.viewModel->pendingMissingAccountName(),
                 std::optional<QString>(QStringLiteral("ghost@gitlab.com")));
        home.viewModel->setPrompts(&home.prompts);
        // Attaching prompts lets the held request run after the frame, and the dialog starts on
        // GitLab because the repository's host is gitlab.com.
        QTRY_COMPARE(home.prompts.addAsked, QList<Platform>{Platform::gitlab});
        // The pending name is cleared once the dialog has been asked, whatever the answer.
        QVERIFY(!home.viewModel->pendingMissingAccountName());
        if (answered) {
            QTRY_COMPARE(home.viewModel->currentTab()->account, std::optional<Account>(added));
            // The repository keeps the account it was given, so the next launch finds it.
            QTRY_COMPARE(waitForTask(app->service().getUserRepositoryById(row->objectId()))->accountName(),
                         nameOf(added));
        } else {
            QVERIFY(!home.viewModel->currentTab()->account);
        }
        // Another refresh and event pass must not ask again, so addAsked still holds one entry.
        home.viewModel->notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(home.prompts.addAsked.size(), 1);
    }

    void accountOfAnotherHostIsNotBound_data()
    {
        QTest::addColumn<QString>("host");         // of the repository
        QTest::addColumn<bool>("rowHasGithubAda"); // the row names the stored GitHub account, else a missing one
        QTest::addColumn<int>("asked");            // the platform the add-account dialog starts on
        QTest::addColumn<int>("added");            // the platform of the account the user adds; -1: cancelled
        QTest::addColumn<bool>("bound");
        const int github = int(Platform::github);
        const int gitlab = int(Platform::gitlab);
        // Each row gives the repository host, the account named by the row, the platform the
        // dialog should start on, the platform the user adds (-1 cancels) and whether it gets
        // bound.
        QTest::newRow("GitLab repository, GitHub account added") << "gitlab.com" << false << gitlab << github << false;
        QTest::newRow("GitLab repository, GitLab account added") << "gitlab.com" << false << gitlab << gitlab << true;
        QTest::newRow("GitHub repository, GitHub account added") << "github.com" << false << github << github << true;
        // The host only contains the platform's name. The dialog still starts on GitLab, but a
        // GitLab account must not be bound there.
        QTest::newRow("GitLab named in another host, GitLab account added")
            << "gitlab.attacker.example" << false << gitlab << gitlab << false;
        // The row already names ada, a GitHub account, for a gitlab.com repository. With the
        // dialog cancelled, ada must still not be used.
        QTest::newRow("GitLab repository bound to a GitHub account before")
            << "gitlab.com" << true << gitlab << -1 << false;
    }

    // An account is bound to a repository, and used for it, only when it is of the repository's
    // platform and host: another host's token must never be sent there, nor stored for later.
    void accountOfAnotherHostIsNotBound()
    {
        KORVALEN_REQUIRE_BACKEND();
        QFETCH(QString, host);
        QFETCH(bool, rowHasGithubAda);
        QFETCH(int, asked);
        QFETCH(int, added);
        QFETCH(bool, bound);
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-host"), user);
        QVERIFY(app);
        const Account ada = githubAccount(QStringLiteral("ada"));
        waitForTask(app->storage().saveAccounts({ada}));
        // "ghost@<host>" is never stored, so that row's account is missing.
        const QString rowAccount = rowHasGithubAda ? nameOf(ada) : QStringLiteral("ghost@") + host;
        ParseUserRepositoryPtr row =
            openedRow(*app, rowAccount, QStringLiteral("App"), uniqueUrl(host, QStringLiteral("bound")));
        QVERIFY(row);

        Home home(*app);
        home.hosts.route("/api/user", FakeResponse::json(kGithubProfile));
        std::optional<Account> answer;
        if (added >= 0) {
            // The added account is saved before initialize, as the real dialog saves what it
            // signed in.
            answer = Platform(added) == Platform::github ? githubAccount(QStringLiteral("grace"))
                                                         : gitlabAccount(QStringLiteral("grace"));
            // The dialog stores what it signed in, as the real one does.
            waitForTask(app->storage().saveAccount(*answer));
        }
        // With added at -1 the answer stays nullopt, which cancels the dialog.
        home.prompts.addAnswer = answer;
        waitForTask(home.viewModel->initialize());
        QVERIFY(home.viewModel->currentTab());
        // At launch no account is bound, whether the row's account is missing or belongs to
        // another platform.
        QVERIFY(!home.viewModel->currentTab()->account);
        home.viewModel->setPrompts(&home.prompts);
        QTRY_COMPARE(home.prompts.addAsked, QList<Platform>{Platform(asked)});
        QTRY_VERIFY(!home.viewModel->pendingMissingAccountName());
        QCoreApplication::processEvents();

        const std::optional<Account> expected = bound ? answer : std::nullopt;
        QCOMPARE(home.viewModel->currentTab()->account, expected);
        // The row takes the added account's name only when it was bound, and otherwise keeps the
        // name it had.
        QTRY_COMPARE(waitForTask(app->service().getUserRepositoryById(row->objectId()))->accountName(),
                     bound ? nameOf(*answer) : rowAccount);
        // A single warning appears only when the user added an account that could not be bound; a
        // cancelled dialog warns of nothing.
        QCOMPARE(home.prompts.warnings.size(), added >= 0 && !bound ? 1 : 0);

        // Choosing the account in the repository's settings is held to the same rule.
        waitForTask(home.viewModel->updateAccount(QString()));
        waitForTask(home.viewModel->updateAccount(answer ? nameOf(*answer) : nameOf(ada)));
        QCOMPARE(home.viewModel->currentTab()->account, expected);
    }

    void expiredCredentials_data()
    {
        // The platform of the account whose token the host refuses.
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("answer"); // "": the token dialog is cancelled; else the renewed user name
        QTest::addColumn<QString>("toast");  // "" for none
        // GitHub offers no renewal, so the test expects only the toast.
        QTest::newRow("GitHub, cannot be renewed")
            << int(Platform::github) << QString()
            << "GitHub credentials expired for ada@github.com. Update in Account settings.";
        QTest::newRow("Bitbucket, dialog cancelled")
            << int(Platform::bitbucket) << QString()
            << "Bitbucket credentials expired for ada@bitbucket.org. Update in Account settings.";
        // Renewing as "ada-new" changes the account's name, which the last checks follow into
        // storage and the row.
        QTest::newRow("Bitbucket, renewed") << int(Platform::bitbucket) << "ada" << QString();
        QTest::newRow("Bitbucket, renewed as another user") << int(Platform::bitbucket) << "ada-new" << QString();
    }

    // An account whose token the host refuses and that cannot be renewed is still bound to the
    // repository; Bitbucket asks for a new token, the others (and a cancelled dialog) warn.
    void expiredCredentials()
    {
        KORVALEN_REQUIRE_BACKEND();
        QFETCH(int, platform);
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-expired"), user);
        QVERIFY(app);
        const Account ada = Platform(platform) == Platform::github ? githubAccount(QStringLiteral("ada"))
                                                                   : bitbucketAccount(QStringLiteral("ada"));
        const Account other = githubAccount(QStringLiteral("other"));
        waitForTask(app->storage().saveAccounts({ada, other}));
        const QString host =
            Platform(platform) == Platform::github ? QStringLiteral("github.com") : QStringLiteral("bitbucket.org");
        ParseUserRepositoryPtr row = openedRow(*app, nameOf(ada), QStringLiteral("App"), uniqueUrl(host, "expired"));
        QVERIFY(row);

        Home home(*app);
        // Both user endpoints answer 401, so the check of either platform's account fails.
        home.hosts.route("/api/user", FakeResponse::json(kRefused, 401));
        home.hosts.route("/bitbucket/user", FakeResponse::json(kRefused, 401));
        // The renewed account is ada with a new token and the scripted user name.
        Account renewed = ada;
        renewed.token = QStringLiteral("bb-token-new");
        renewed.username = answer;
        if (!answer.isEmpty()) {
            // Captures the renewed account and app by value; it saves the account before returning
            // it, as the real token dialog does.
            home.prompts.tokenAnswer = [renewed, app](const Account &) {
                // The dialog stores what it signed in, as the real one does.
                waitForTask(app->storage().saveAccount(renewed));
                return std::optional<Account>(renewed);
            };
        }
        waitForTask(home.viewModel->initialize());
        // Although the host refused the token, the stored account stays bound and is listed, and
        // logged, as needing attention.
        QCOMPARE(home.viewModel->currentTab()->account, std::optional<Account>(ada));
        QCOMPARE(home.viewModel->accountsNeedingAttention(), QList<Account>{ada});
        QVERIFY(home.log.joined().contains(QStringLiteral("Account needs user attention: ") + nameOf(ada)));
        // Attaching the prompts lets the held attention handling run.
        home.viewModel->setPrompts(&home.prompts);

        // The list empties whether the token was renewed, the dialog cancelled or a warning shown.
        QTRY_VERIFY(home.viewModel->accountsNeedingAttention().isEmpty());
        // Only a Bitbucket account is asked for a new token.
        QCOMPARE(home.prompts.tokenAsked.size(), Platform(platform) == Platform::bitbucket ? 1 : 0);
        QCOMPARE(home.prompts.warnings, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (answer.isEmpty())
            return;
        QTRY_COMPARE(home.viewModel->currentTab()->account, std::optional<Account>(renewed));
        QStringList stored;
        for (const Account &account : waitForTask(app->storage().getAccounts()))
            stored.append(nameOf(account));
        // Under another user name the original entry goes, and the repository names the
        // account it works with now.
        QCOMPARE(stored, (QStringList{nameOf(other), nameOf(renewed)}));
        QCOMPARE(waitForTask(app->service().getUserRepositoryById(row->objectId()))->accountName(), nameOf(renewed));
    }

    // Picking another recent in the open-repository dialog switches to it; the open one is
    // not offered; closing and removing go back to the Welcome pane.
    void switchingRepositories()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-switch"), user);
        QVERIFY(app);
        // Both rows have no account and Second is opened last, so the launch opens Second.
        QVERIFY(openedRow(*app, QString(), QStringLiteral("First"), uniqueUrl("github.com", "first")));
        QVERIFY(openedRow(*app, QString(), QStringLiteral("Second"), uniqueUrl("github.com", "second")));
        Home home(*app);
        home.viewModel->setPrompts(&home.prompts);
        waitForTask(home.viewModel->initialize());
        QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("Second"));
        // Kept to show that switching gives the repository window a new key.
        const QString firstKey = home.viewModel->repositoryWindowKey();

        OpenRepositoryResult pick;
        // Second heads the list, so index 1 is First.
        pick.recent = home.viewModel->recentRepositories().at(1);
        home.prompts.openAnswer = pick;
        waitForTask(home.viewModel->showOpenRepositoryDialog());
        // The dialog is offered only First, because the open repository is left out.
        QCOMPARE(home.prompts.offered.size(), 1);
        QCOMPARE(home.prompts.offered.first().size(), 1);
        QCOMPARE(home.prompts.offered.first().first().displayName, QStringLiteral("First"));
        QCOMPARE(home.events(), QStringList{QStringLiteral("Open Repository Clicked")});
        QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("First"));
        QVERIFY(home.viewModel->repositoryWindowKey() != firstKey);
        // Opening First moves it to the head of the recent list.
        QCOMPARE(home.viewModel->recentRepositories().first().displayName, QStringLiteral("First"));

        // Adding an address the user already has reuses their row, with the values given now.
        const qint64 rows = rowsOf(*app);
        AddRepositoryResult added;
        // The clone form of the address, the host in other letter case.
        added.remoteUrl = home.viewModel->recentRepositories().at(1).url + QStringLiteral(".git");
        added.remoteUrl.replace(QStringLiteral("https://github.com"), QStringLiteral("https://GitHub.com"));
        added.pathOrUrl = added.remoteUrl;
        added.displayName = QStringLiteral("Second, renamed");
        pick = OpenRepositoryResult();
        pick.addResult = added;
        home.prompts.openAnswer = pick;
        waitForTask(home.viewModel->showOpenRepositoryDialog());
        // No row is added, and the display name given now replaces the old one.
        QCOMPARE(rowsOf(*app), rows);
        QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("Second, renamed"));

        // Closing the only tab returns to the Welcome pane.
        waitForTask(home.viewModel->closeRepository());
        QVERIFY(!home.viewModel->currentTab());
        QCOMPARE(home.viewModel->noTabsNavIndex(), HomeViewModel::kWelcomePane);
        waitForTask(home.viewModel->loadRecentRepositories());
        QCOMPARE(home.viewModel->recentRepositories().size(), 1);

        waitForTask(home.viewModel->openRecentRepository(home.viewModel->recentRepositories().first()));
        // Removing deletes the open repository's row, so the count drops by one and no recent
        // remains.
        waitForTask(home.viewModel->removeRepository());
        QVERIFY(!home.viewModel->currentTab());
        QVERIFY(home.viewModel->recentRepositories().isEmpty());
        QCOMPARE(rowsOf(*app), rows - 1);
    }

    // Checking the account waits on the host: meanwhile the view model is busy, and a second
    // pick of the dialog opens nothing and asks the host nothing.
    void opensOneRepositoryAtATime()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-once"), user);
        QVERIFY(app);
        const Account ada = githubAccount(QStringLiteral("ada"));
        waitForTask(app->storage().saveAccounts({ada}));
        QVERIFY(openedRow(*app, nameOf(ada), QStringLiteral("Slow"), uniqueUrl("github.com", "slow")));
        Home home(*app);
        home.viewModel->setPrompts(&home.prompts);
        waitForTask(home.viewModel->loadRecentRepositories());
        // The profile answer is held until /let-the-host-answer is released, which keeps the first
        // open busy in its account check.
        FakeResponse profile = FakeResponse::json(kGithubProfile);
        profile.answerAfter = "/let-the-host-answer";
        profile.delayMs = 60000;
        home.hosts.route("/api/user", profile);
        OpenRepositoryResult pick;
        pick.recent = home.viewModel->recentRepositories().first();
        home.prompts.openAnswer = pick;

        // The task is kept without waiting on it, and waitForRequests makes sure its check has
        // reached the host.
        auto first = home.viewModel->showOpenRepositoryDialog();
        QVERIFY(home.hosts.waitForRequests(1));
        QVERIFY(home.viewModel->isOpeningRepository());
        QVERIFY(!home.viewModel->currentTab());
        // Both attempts finish while the first is still held. The final request count of 1 proves
        // that neither of them asked the host.
        waitForTask(home.viewModel->showOpenRepositoryDialog());
        waitForTask(home.viewModel->openRepository(
            Repository::fromRepositoryUrl(uniqueUrl("github.com", "other"), QString()), std::nullopt));
        QVERIFY(home.viewModel->isOpeningRepository());

        home.hosts.releaseHeld("/let-the-host-answer");
        // Releasing the held answer lets the first open finish with the Slow repository.
        waitForTask(std::move(first));
        QVERIFY(!home.viewModel->isOpeningRepository());
        QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("Slow"));
        QCOMPARE(home.hosts.requests().size(), 1);
    }

    // A recent whose row went since the list was loaded opens nothing and says so.
    void goneRowSaysSo()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-gone"), user);
        QVERIFY(app);
        ParseUserRepositoryPtr row =
            openedRow(*app, QString(), QStringLiteral("Gone"), uniqueUrl("github.com", "gone"));
        QVERIFY(row);
        Home home(*app);
        home.viewModel->setPrompts(&home.prompts);
        waitForTask(home.viewModel->loadRecentRepositories());
        const RecentRepository recent = home.viewModel->recentRepositories().first();
        // The row is deleted after the recent list was loaded, so the recent now points at a row
        // that is gone.
        QVERIFY(waitForTask(app->service().deleteUserRepository(row)));
        waitForTask(home.viewModel->openRecentRepository(recent));
        QVERIFY(!home.viewModel->currentTab());
        QCOMPARE(home.prompts.warnings,
                 QStringList{QStringLiteral("\"Gone\" could not be opened: it is no longer in your repositories.")});
    }

    void notificationTap_data()
    {
        QTest::addColumn<QString>("host");    // of the review's repository
        QTest::addColumn<bool>("openFirst");  // the review's repository is open when tapped
        QTest::addColumn<bool>("live");       // the notification came live: its review is a bare pointer
        QTest::addColumn<bool>("switchTo");   // the answer to "Switch Repository?"
        // The account column uses "gh" or "gl" for the platform bound, "" for an anonymous open
        // and "-" when nothing opens.
        QTest::addColumn<QString>("account"); // the account it opens with; "" anonymous; "-" nothing opens
        QTest::newRow("listed, open repository") << "github.com" << true << false << false << "gh";
        // Tapping while another repository is open asks first; declining leaves the current one
        // open.
        QTest::newRow("listed, other repository, cancelled") << "github.com" << false << false << false << "-";
        QTest::newRow("listed, other repository, switched") << "gitlab.com" << false << false << true << "gl";
        QTest::newRow("live, other repository, switched") << "gitlab.com" << false << true << true << "gl";
        QTest::newRow("live, open repository") << "github.com" << true << true << false << "gh";
        // A host that only contains a platform's name opens without an account.
        QTest::newRow("platform name in another host") << "gitlab.attacker.example" << false << true << true << "";
    }

    // A tapped notification opens its review's repository (asking first when another is open)
    // and hands the review to the repository window.
    void notificationTap()
    {
        KORVALEN_REQUIRE_BACKEND();
        QFETCH(QString, host);
        QFETCH(bool, openFirst);
        QFETCH(bool, live);
        QFETCH(bool, switchTo);
        QFETCH(QString, account);
        records::TestUser me;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("home-tap"), me);
        records::TestUser sender;
        // A second signed-in user makes the review and sends the notification.
        records::TestApp *senderApp = m_rows.signedInUser(QStringLiteral("home-tap-sender"), sender);
        QVERIFY(app && senderApp);
        const Account github = githubAccount(QStringLiteral("ada"));
        const Account gitlab = gitlabAccount(QStringLiteral("ada"));
        waitForTask(app->storage().saveAccounts({github, gitlab}));

        // The sender's review of a repository, with me as a reviewer, and its notification.
        const QString url = uniqueUrl(host, QStringLiteral("tapped"));
        ParseUserRepositoryPtr senderRow =
            waitForTask(senderApp->service().addRepository(QString(), QStringLiteral("Tapped"), url));
        QVERIFY(senderRow);
        // The review is on the sender's repository, with me as reviewer; its title is what the
        // switch prompt shows.
        ParseReviewPtr review = waitForTask(senderApp->service().createReview(
            {}, {}, senderRow->repository(), {{records::userPointer(me.id), ReviewUserRole::reviewer}},
            QStringLiteral("Tidy the parser")));
        QVERIFY(review);
        auto sent = std::make_shared<KorvalenNotification>();
        sent->setTargetUser(*records::userPointer(me.id));
        sent->setReview(*review);
        sent->setMessage(QStringLiteral("Someone added you as a reviewer"));
        sent->setType(NotificationType::reviewCreated);
        sent->setIsRead(false);
        QVERIFY(waitForTask(senderApp->service().client()->save(sent)).ok());

        // Fetching the notification as me, with the review and its repository included, gives the
        // fully loaded form of a listed notification.
        parse::ParseQuery query(KorvalenNotification::ClassName);
        query.whereEqualTo(QStringLiteral("objectId"), sent->objectId())
            .include(QStringLiteral("review"))
            .include(QStringLiteral("review.repo"));
        auto listed =
            std::dynamic_pointer_cast<KorvalenNotification>(waitForTask(app->service().client()->first(query)).value());
        QVERIFY(listed && listed->review() && listed->review()->repository()
                && listed->review()->repository()->isDataAvailable());
        KorvalenNotificationPtr tapped = listed;
        if (live) {
            // What a live event carries: pointers only.
            QJsonObject json = listed->toJson();
            json.insert(QStringLiteral("review"), review->toPointer());
            tapped = std::dynamic_pointer_cast<KorvalenNotification>(
                parse::ParseObject::fromJson(KorvalenNotification::ClassName, json));
            QVERIFY(tapped && !tapped->review()->isDataAvailable());
        }

        // Elsewhere is opened first. With openFirst, Tapped is opened after it with the GitHub
        // account, so the launch opens Tapped.
        QVERIFY(openedRow(*app, QString(), QStringLiteral("Elsewhere"), uniqueUrl("github.com", "elsewhere")));
        if (openFirst)
            QVERIFY(openedRow(*app, nameOf(github), QStringLiteral("Tapped"), url));
        Home home(*app);
        home.hosts.route("/api/user", FakeResponse::json(kGithubProfile));
        // The GitLab user endpoint answers, so the check of the GitLab account passes.
        home.hosts.route("/gitlab/user", FakeResponse::json(R"({"id":7,"username":"ada"})"));
        home.prompts.switchAnswer = switchTo;
        home.viewModel->setPrompts(&home.prompts);
        waitForTask(home.viewModel->initialize());
        const QString keyBefore = home.viewModel->repositoryWindowKey();
        const qint64 rows = rowsOf(*app);

        waitForTask(home.viewModel->handleNotificationTapped(tapped));
        // The switch prompt shows "acme/" plus the last path segment of the address.
        const QString label = QStringLiteral("acme/") + RepositoryUrl::parse(url)->pathSegments.last();
        QCOMPARE(home.prompts.switchAsked,
                 openFirst ? QStringList() : QStringList{QStringLiteral("Tidy the parser|") + label});
        // A declined switch keeps Elsewhere open with the same window key.
        if (account == QLatin1String("-")) {
            QCOMPARE(home.viewModel->currentTab()->repository.name, QStringLiteral("Elsewhere"));
            QCOMPARE(home.viewModel->repositoryWindowKey(), keyBefore);
            return;
        }
        QVERIFY(home.prompts.warnings.isEmpty());
        QVERIFY(home.viewModel->isCurrentRepository(*waitForTask(app->service().findRepositoryByUrl(url))));
        QCOMPARE(home.viewModel->pendingReviewId(), std::optional<QString>(review->objectId()));
        QVERIFY(home.viewModel->repositoryWindowKey() != keyBefore);
        const std::optional<Account> &bound = home.viewModel->currentTab()->account;
        // Maps the bound account to the column's code: "gh", "gl", or "" when there is none.
        QCOMPARE(bound ? (bound->platform == Platform::github ? QStringLiteral("gh") : QStringLiteral("gl"))
                       : QString(),
                 account);
        // Tapping a review whose repository the user had no row for adds exactly one row.
        QCOMPARE(rowsOf(*app), openFirst ? rows : rows + 1);

        // Tapping it again reuses the row that the first tap made.
        waitForTask(home.viewModel->handleNotificationTapped(tapped));
        QCOMPARE(rowsOf(*app), openFirst ? rows : rows + 1);
    }

private:
    // Creates the signed-in users that the tests ask for and keeps their rows until
    // cleanupTestCase.
    records::SuiteRows m_rows;
};

QTEST_MAIN(HomeViewModelTest)
#include "home_view_model_test.moc"
