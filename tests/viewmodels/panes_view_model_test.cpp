/*
 * Exercises the settings, account and profile view models, and the settings view, against a live
 * test backend. Each test skips when no backend is available and takes a signed-in user and app
 * from the suite-wide row set. It then seeds storage or server rows, drives the model or view, and
 * checks both the exposed state and what reached storage or the server. Tasks are awaited with
 * waitForTask, and QTRY_ macros cover values that only settle after the event loop runs. Rows made
 * through m_rows are removed once, after the last test.
 */
#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/theme_service.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/edit_profile_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "mac/ui/views/settings/settings_view.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <parse/parse_client.h>

namespace {

// The token can be overridden so that the accounts test can store a second copy of the same
// account with "t2", standing for a renewed login.
Account github(const QString &name, const QString &token = QStringLiteral("t1"))
{
    Account account = Account::createGithubAccount(name);
    account.token = token;
    return account;
}

// The GitLab account is created from a token string and only gets its username afterwards, so the
// name passed here is what tells two GitLab accounts apart.
Account gitlab(const QString &name)
{
    Account account = Account::createGitlabAccount(QStringLiteral("glpat"));
    account.username = name;
    return account;
}

// Encodes a solid-colour image of the given size as PNG bytes in memory. profileSave sends a
// 300x200 one to show that the stored avatar comes back as a square.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Maps accounts to their display names with default web hosts, so ordered account lists can be
// compared as plain strings.
QStringList namesOf(const QList<Account> &accounts)
{
    QStringList names;
    for (const Account &account : accounts)
        names.append(account.getAccountName(PlatformWebHosts{}));
    return names;
}

} // namespace

class PanesViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Removes every row the suite created through m_rows, once, after all test functions have run.
    void cleanupTestCase() { m_rows.removeAll(); }

    void settingsShowsTheRepositoryAndItsAccounts()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        // signedInUser can yield null, so every test checks app before using it.
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("settings"), user);
        QVERIFY(app);
        // Two GitHub accounts and one GitLab account are stored in this order, and the host filter
        // below is expected to keep the stored order.
        testsupport::waitForTask(app->storage().saveAccounts(
            {github(QStringLiteral("ada")), gitlab(QStringLiteral("grace")), github(QStringLiteral("alan"))}));
        ThemeService theme;
        RecordingAnalyticsService analytics(&app->storage());
        // The injected version provider makes the text predictable: version "1.4.0" with build
        // "87" must read "1.4.0 (87)".
        SettingsViewModel vm(theme, analytics, app->storage(), app->service(), [] {
            return AppVersion{QStringLiteral("1.4.0"), QStringLiteral("87")};
        });
        testsupport::waitForTask(vm.loadVersionInfo());
        QCOMPARE(vm.versionText(), QStringLiteral("1.4.0 (87)"));

        // setRepoContext returns no task, so the account list is polled. For a github.com URL only
        // ada and alan are offered, still in stored order.
        vm.setRepoContext(QString(), QStringLiteral("Tool"), false, QString(), Platform::github,
                          QStringLiteral("https://github.com/acme/tool"), nullptr);
        QTRY_COMPARE(namesOf(vm.accounts()),
                     (QStringList{github(QStringLiteral("ada")).getAccountName(PlatformWebHosts{}),
                                  github(QStringLiteral("alan")).getAccountName(PlatformWebHosts{})}));

        // Only accounts of the repository's own host are offered, and another one is refused.
        const QString graceName = gitlab(QStringLiteral("grace")).getAccountName(PlatformWebHosts{});
        // A GitLab repository on a host other than gitlab.com matches no stored account. The list
        // is empty, applying grace's account fails with kAccountOfAnotherHost, and accountName
        // stays empty.
        vm.setRepoContext(QString(), QStringLiteral("Tool"), false, QString(), Platform::gitlab,
                          QStringLiteral("https://gitlab.attacker.example/acme/tool"), nullptr);
        testsupport::waitForTask(vm.loadAccounts());
        QCOMPARE(namesOf(vm.accounts()), QStringList());
        QVERIFY(!testsupport::waitForTask(vm.applyRepoEdits(graceName, QStringLiteral("Tool"), QString())));
        QCOMPARE(vm.error(), SettingsViewModel::kAccountOfAnotherHost);
        QCOMPARE(vm.accountName(), QString());
        // The same repository on gitlab.com offers exactly grace's account.
        vm.setRepoContext(QString(), QStringLiteral("Tool"), false, QString(), Platform::gitlab,
                          QStringLiteral("https://gitlab.com/acme/tool"), nullptr);
        testsupport::waitForTask(vm.loadAccounts());
        QCOMPARE(namesOf(vm.accounts()), QStringList{graceName});

        // The usage-data switch keeps its choice in the store and drops unsent events.
        testsupport::waitForTask(analytics.initialize());
        QVERIFY(vm.isDataCollectionEnabled());
        // An event is queued before switching off, so the test can see that the switch drops it
        // rather than sending it later.
        analytics.track(QStringLiteral("Something"));
        testsupport::waitForTask(vm.setDataCollection(false));
        QVERIFY(!vm.isDataCollectionEnabled());
        QVERIFY(analytics.events().isEmpty());
        // The choice is kept as the string "false" under OptInKey, and switching on again writes
        // "true".
        QCOMPARE(testsupport::waitForTask(app->storage().getString(RecordingAnalyticsService::OptInKey)),
                 std::optional<QString>(QStringLiteral("false")));
        testsupport::waitForTask(vm.setDataCollection(true));
        QCOMPARE(testsupport::waitForTask(app->storage().getString(RecordingAnalyticsService::OptInKey)),
                 std::optional<QString>(QStringLiteral("true")));
    }

    // The pane's rows, a saved edit with its callbacks, and a refused one that runs none.
    void settingsPaneEdits()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("settings-edit"), user);
        QVERIFY(app);
        ParseService &service = app->service();
        // A unique tag in the URL keeps repeated runs from colliding with a repository row left by
        // an earlier run.
        const QString url = QStringLiteral("https://github.com/acme/") + records::uniqueTag(QStringLiteral("edit"));
        auto row = testsupport::waitForTask(service.addRepository(QString(), QStringLiteral("Before"), url, QString()));
        QVERIFY(row);

        QStringList calls;
        SettingsViewInputs inputs;
        inputs.userRepository = row;
        inputs.repositoryUrl = url;
        inputs.displayName = QStringLiteral("Before");
        inputs.accountName = QString();
        inputs.platform = Platform::github;
        // Each callback appends a prefixed entry, so calls records both which callbacks ran and in
        // what order.
        inputs.onDisplayNameChanged = [&calls](QString name) { calls.append(QStringLiteral("name:") + name); };
        inputs.onLocalPathChanged = [&calls](QString path) { calls.append(QStringLiteral("path:") + path); };
        inputs.onAccountChanged = [&calls](QString account) { calls.append(QStringLiteral("account:") + account); };
        ThemeService theme;
        RecordingAnalyticsService analytics(&app->storage());
        // The last argument is the rights holder printed after the year in the rights line.
        SettingsView view(inputs, new SettingsViewModel(theme, analytics, app->storage(), service),
                          QStringLiteral("Korvalen Ltd."));
        // A fixed clock pins the year shown in the rights line.
        view.setClock([] { return QDateTime(QDate(2031, 5, 1), QTime(9, 0)); });
        QVERIFY(!view.repositoryBox()->isHidden());
        QVERIFY(view.closeButton()->isHidden());
        // The URL label adds ".git" to the repository URL. With no account it reads "Anonymous",
        // and with no local path it shows a dash.
        QCOMPARE(view.valueLabel(QStringLiteral("URL"))->text(), url + QStringLiteral(".git"));
        QCOMPARE(view.valueLabel(QStringLiteral("Account"))->text(), QStringLiteral("Anonymous"));
        QCOMPARE(view.valueLabel(QStringLiteral("Local Path"))->text(), QStringLiteral("—"));
        QCOMPARE(view.rightsLine()->text(), QStringLiteral("© 2031 Korvalen Ltd."));

        // The account that the window binds follows after the frame.
        view.setAccountName(QStringLiteral("ada@github.com"));
        // setAccountName updates the label only after the event loop turns: the first read still
        // shows the old text, then QTRY waits for the new one.
        QCOMPARE(view.valueLabel(QStringLiteral("Account"))->text(), QStringLiteral("Anonymous"));
        QTRY_COMPARE(view.valueLabel(QStringLiteral("Account"))->text(), QStringLiteral("ada@github.com"));

        // Saving a new name, an empty account and a path runs the callbacks in the order name,
        // path, account. The account callback gets an empty string, and the server row holds the
        // new name and path.
        testsupport::waitForTask(view.handleEditResult(
            EditRepositoryResult{QStringLiteral("After"), QString(), QStringLiteral("/srv/tool"), false}));
        QCOMPARE(
            calls,
            (QStringList{QStringLiteral("name:After"), QStringLiteral("path:/srv/tool"), QStringLiteral("account:")}));
        QCOMPARE(view.valueLabel(QStringLiteral("Display Name"))->text(), QStringLiteral("After"));
        auto stored = testsupport::waitForTask(service.getUserRepositoryById(row->objectId()));
        QVERIFY(stored);
        QCOMPARE(stored->displayName(), QStringLiteral("After"));
        QCOMPARE(stored->localPathMac(), QStringLiteral("/srv/tool"));

        // The record is gone behind the pane's back: the save is refused.
        QVERIFY(testsupport::waitForTask(service.deleteUserRepository(stored)));
        calls.clear();
        testsupport::waitForTask(view.handleEditResult(EditRepositoryResult{
            QStringLiteral("Lost"), QStringLiteral("ada@github.com"), QStringLiteral("/x"), false}));
        QVERIFY(calls.isEmpty());
        QCOMPARE(view.valueLabel(QStringLiteral("Display Name"))->text(), QStringLiteral("After"));
        QCOMPARE(view.viewModel()->localPath(), QStringLiteral("/srv/tool"));
        QCOMPARE(row->displayName(), QStringLiteral("After"));
        QCOMPARE(view.errorLine()->text(), SettingsViewModel::kSaveFailed);

        // Removal runs onRemove only.
        bool removed = false;
        // The copy keeps the callbacks that capture calls, so an empty calls list after the
        // removal proves none of them ran.
        SettingsViewInputs removable = inputs;
        removable.onRemove = [&removed] { removed = true; };
        SettingsView second(removable, new SettingsViewModel(theme, analytics, app->storage(), service), QString());
        // A result whose removal flag is set, with all text fields empty.
        testsupport::waitForTask(second.handleEditResult(EditRepositoryResult{QString(), QString(), QString(), true}));
        QVERIFY(removed);
        QCOMPARE(calls, QStringList());
    }

    void settingsWithoutARepository()
    {
        KORVALEN_REQUIRE_BACKEND();
        // A default-constructed app with no signed-in user, and default inputs with no repository.
        // The repository box is hidden, and an empty AppVersion shows a dash.
        records::TestApp app;
        ThemeService theme;
        RecordingAnalyticsService analytics;
        SettingsView view(
            {}, new SettingsViewModel(theme, analytics, app.storage(), app.service(), [] { return AppVersion{}; }),
            QString());
        QVERIFY(view.repositoryBox()->isHidden());
        QCOMPARE(view.valueLabel(QStringLiteral("Version"))->text(), QStringLiteral("—"));
    }

    void accountsLoadAndDelete()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("accounts"), user);
        QVERIFY(app);
        const Account a = github(QStringLiteral("ada"));
        const Account b = gitlab(QStringLiteral("grace"));
        testsupport::waitForTask(app->storage().saveAccounts({a, b}));
        NavigationService navigation;
        AccountViewModel vm(navigation, app->service(), app->storage(), nullptr);
        testsupport::waitForTask(vm.initialize());
        QVERIFY2(vm.error().isEmpty(), qPrintable(vm.error()));
        QVERIFY(!vm.busy());
        // initialize lists the stored accounts in order and loads the user's email. There is no
        // avatar yet, because no picture was saved.
        QCOMPARE(vm.accounts(), (QList<Account>{a, b}));
        QCOMPARE(vm.email(), user.email);
        QVERIFY(!vm.avatarUrl());

        // Added and renewed elsewhere while the pane showed the old list.
        const Account renewed = github(QStringLiteral("ada"), QStringLiteral("t2"));
        const Account c = github(QStringLiteral("alan"));
        // Both saves go straight to storage while the model still holds the old list. Saving
        // renewed replaces ada's entry, and deleting b must give renewed then c, so the model's
        // list after deleteAccount has to reflect storage rather than only removing b from its own
        // copy.
        testsupport::waitForTask(app->storage().saveAccount(renewed));
        testsupport::waitForTask(app->storage().saveAccount(c));
        testsupport::waitForTask(vm.deleteAccount(b));
        QCOMPARE(vm.accounts(), (QList<Account>{renewed, c}));
        QCOMPARE(testsupport::waitForTask(app->storage().getAccounts()), (QList<Account>{renewed, c}));
    }

    void profileSave()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("profile"), user);
        QVERIFY(app);
        ParseService &service = app->service();
        EditProfileViewModel profile(service);

        // A name of only spaces is refused without setting an error message.
        QVERIFY(!testsupport::waitForTask(profile.save(QStringLiteral("   "))));
        QVERIFY(profile.error().isEmpty());

        // An undecodable picture: nothing is saved and the name in memory stays.
        const QString before = service.currentUser()->displayName();
        // Bytes that are not an image make the save fail with kSaveFailed. The saving flag is
        // cleared, and the current user's name stays as it was.
        profile.setImageBytes("not an image at all");
        QVERIFY(!testsupport::waitForTask(profile.save(QStringLiteral("Broken"))));
        QCOMPARE(profile.error(), EditProfileViewModel::kSaveFailed);
        QVERIFY(!profile.isSaving());
        QCOMPARE(service.currentUser()->displayName(), before);

        profile.setImageBytes(pngOf(300, 200));
        // Surrounding spaces are trimmed, so "  Ada L  " is stored as "Ada L", as loadUser shows
        // below.
        QVERIFY(testsupport::waitForTask(profile.save(QStringLiteral("  Ada L  "))));
        QVERIFY(profile.error().isEmpty());

        NavigationService navigation;
        AccountViewModel vm(navigation, service, app->storage(), nullptr);
        testsupport::waitForTask(vm.loadUser());
        QCOMPARE(vm.username(), QStringLiteral("Ada L"));
        QVERIFY(vm.avatarUrl());
        QVERIFY(vm.avatarUrl()->contains(QLatin1String("avatar.png")));
        // The stored picture is the 128-pixel square.
        QNetworkAccessManager network;
        // Downloads the uploaded avatar from the server, allowing up to 20 seconds for the reply.
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(*vm.avatarUrl())));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        const QImage stored = QImage::fromData(reply->readAll());
        reply->deleteLater();
        // The 300x200 input comes back as a 128x128 square.
        QCOMPARE(stored.size(), QSize(128, 128));

        // Unchanged name, no picture: still saved.
        EditProfileViewModel again(service);
        // A fresh model with the unchanged name and no picture still reports success.
        QVERIFY(testsupport::waitForTask(again.save(QStringLiteral("Ada L"))));
    }

    // Sign-out with a server that cannot be reached still forgets the session here.
    void logoutWhileUnreachable()
    {
        KORVALEN_REQUIRE_BACKEND();
        // Only the user row is taken here, because the test signs in itself so that two apps can
        // share one session store.
        records::TestUser user = m_rows.user(QStringLiteral("logout"));
        QVERIFY(!user.id.isEmpty());
        records::TestApp online;
        QVERIFY(online.signIn(user));
        // This app shares the online app's session store but cannot reach the server, so it starts
        // logged in from the stored session while every server call fails.
        records::TestApp offline(records::unreachableSettings(), &online.sessionStore());
        testsupport::waitForTask(offline->initialize());
        QVERIFY(testsupport::waitForTask(offline->userLoggedIn()));

        NavigationService navigation;
        AccountViewModel vm(navigation, offline.service(), offline.storage(), nullptr);
        // Even though the server cannot be reached, logout routes to the login screen and clears
        // the current user.
        testsupport::waitForTask(vm.logout());
        QCOMPARE(navigation.currentRoute(), QString(AppRoutes::login));
        QVERIFY(!offline->currentUser());
        // A new app that can reach the backend, using the same session store, finds no session,
        // which shows that the local session was erased.
        records::TestApp later(records::backendSettings(), &online.sessionStore());
        testsupport::waitForTask(later->initialize());
        QVERIFY(!testsupport::waitForTask(later->userLoggedIn()));
    }

private:
    // Suite-wide set of users and apps, handed out per test and removed in cleanupTestCase.
    records::SuiteRows m_rows;
};

QTEST_MAIN(PanesViewModelTest)
#include "panes_view_model_test.moc"
