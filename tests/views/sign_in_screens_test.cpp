// The sign-in and sign-up screens and the account dialogs as widgets on the offscreen
// platform: what is enabled when, what Return does, hidden fields, the router's screens,
// and dialogs that close while a sign-in runs.
#include "core/services/app_routes.h"
#include "core/services/git_auth_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/viewmodels/add_account_view_model.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/signup_view_model.h"
#include "core/viewmodels/update_token_view_model.h"
#include "mac/app/app_router.h"
#include "mac/app/macos_dialog_service.h"
#include "mac/app/main_window.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/update_token_dialog.h"
#include "mac/ui/views/login/login_view.h"
#include "mac/ui/views/signup/signup_view.h"
#include "mac/ui/widgets/busy_button.h"
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <parse/session_store.h>

using testsupport::waitForTask;
namespace {

// Backend services that are never reached: the screens' rules hold before any request.
struct OfflineServices {
    // The settings name a local address that nothing in this file serves, so any request a test
    // triggers fails instead of reaching a backend; the screens' rules are checked before or
    // around that failure.
    OfflineServices()
    {
        parse::ClientSettings settings;
        settings.applicationId = QStringLiteral("app");
        settings.clientKey = QStringLiteral("key");
        settings.serverUrl = QUrl(QStringLiteral("http://127.0.0.1:9/parse/"));
        settings.liveQueryUrl = QUrl(QStringLiteral("ws://127.0.0.1:9/parse"));
        // ParseService is given storage and sessions, which are declared before parseService and
        // so are built before it and destroyed after it.
        parseService = std::make_unique<ParseService>(storage, sessions, settings);
    }
    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessions;
    std::unique_ptr<ParseService> parseService;
    NavigationService navigation;
    RecordingAnalyticsService analytics;
    MacosDialogService dialogs;
};

// Looks up a descendant at any depth whose objectName equals name and returns null when there is
// none, so the tests depend on the views keeping these object names.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// isVisibleTo asks whether the widget would be shown if top were, so a field hidden by the
// dialog's own layout reads false whatever the window's state on screen.
bool visibleIn(QWidget *widget, QWidget *top)
{
    return widget->isVisibleTo(top);
}

} // namespace

// Qt Test runs each private slot as a test in declaration order, calling init before every one, so
// the members below start fresh for each test apart from the server object itself.
class SignInScreensTest : public QObject {
    Q_OBJECT

private:
    // One server serves the whole run; init resets it and the tests read its recorded requests to
    // count how many calls a dialog made.
    FakeHttpServer m_server;
    // Made again for each test, so a sign-in a failed test left waiting never resumes later.
    std::unique_ptr<FakeWebAuthenticator> m_web;
    // Built in init from the server's URL and the current web authenticator, so every Git sign-in
    // in these tests goes to the fake hosts.
    std::unique_ptr<GitAuthService> m_auth;
    std::unique_ptr<SecureStorageService> m_storage;

private Q_SLOTS:
    // Runs once before the first test so every widget is built with the app's theme.
    void initTestCase() { MacosTheme::instance().install(); }

    void init()
    {
        m_server.reset();
        // The old GitAuthService goes before the authenticator it was constructed with is
        // replaced, so it never outlives that authenticator.
        m_auth.reset();
        m_web = std::make_unique<FakeWebAuthenticator>();
        m_auth = std::make_unique<GitAuthService>(fakeGitHostSettings(m_server.url()), *m_web);
        // Fresh in-memory storage, so the account counts checked later include only what the
        // current test stored.
        m_storage = std::make_unique<SecureStorageService>(std::make_shared<MemoryKeyValueBackend>());
    }

    void signInButtonAndReturnNeedBothFields()
    {
        OfflineServices services;
        // Counts calls to the callback handed to the view model; a failed sign-in must never reach
        // it.
        int subscriptions = 0;
        LoginView view(
            new LoginViewModel(services.navigation, *services.parseService, services.analytics, [&]() -> QCoro::Task<> {
                ++subscriptions;
                co_return;
            }));
        view.resize(960, 720);
        view.show();
        // Key events are sent only once the window is exposed, so they reach widgets that are
        // really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *email = child<QLineEdit>(&view, "emailField");
        auto *password = child<QLineEdit>(&view, "passwordField");
        auto *signIn = child<BusyButton>(&view, "signInButton");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Beyond the dots, the password field marks its input as sensitive for input methods.
        QVERIFY(password->inputMethodHints() & Qt::ImhSensitiveData);
        QVERIFY(!signIn->isEnabled());
        QTest::keyClicks(password, QStringLiteral("Secret-1"));
        QVERIFY(!signIn->isEnabled());
        // Watches changed from here on: Return with an empty e-mail must leave the view model
        // untouched, so the count stays at 0.
        QSignalSpy changed(view.viewModel(), &BaseViewModel::changed);
        QTest::keyClick(password, Qt::Key_Return); // no e-mail yet: nothing happens
        QCOMPARE(changed.count(), 0);
        QTest::keyClicks(email, QStringLiteral("ada@example.com"));
        QVERIFY(signIn->isEnabled());
        QCOMPARE(view.viewModel()->email(), QStringLiteral("ada@example.com"));

        // Return signs in; the form is locked while it runs and shows the outcome after.
        QTest::keyClick(password, Qt::Key_Return);
        // Busy is already true right after Return, before the event loop runs, so the lock holds
        // from the first moment of the sign-in.
        QVERIFY(view.viewModel()->busy());
        QVERIFY(!email->isEnabled() && !password->isEnabled() && !signIn->isEnabled());
        QVERIFY(signIn->text().contains(QStringLiteral("Signing in...")));
        QVERIFY(!child<QPushButton>(&view, "forgotPasswordButton")->isEnabled());
        // The request to the unserved address fails; the wait allows up to 10 seconds for the view
        // model to leave busy.
        QTRY_VERIFY_WITH_TIMEOUT(!view.viewModel()->busy(), 10000);
        QVERIFY(email->isEnabled());
        QCOMPARE(signIn->text(), QStringLiteral("Sign In"));
        auto *error = child<QLabel>(&view, "errorLine");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), LoginViewModel::invalidCredentialsText);
        // Plain text format shows the message literally and never as rich text.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        // The sign-in failed, so the subscription callback was never run.
        QCOMPARE(subscriptions, 0);
    }

    // The keyboard alone: the e-mail field has the focus at once, Tab goes to the password,
    // Return signs in.
    void keyboardWalksTheSignInForm()
    {
        OfflineServices services;
        LoginView view(new LoginViewModel(services.navigation, *services.parseService, services.analytics,
                                          []() -> QCoro::Task<> { co_return; }));
        view.resize(960, 720);
        view.show();
        view.activateWindow();
        // Waits for the window to be active, not just exposed, since the focus widget is only set
        // inside the active window.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The e-mail field holds the focus as soon as the window is active, with no click.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&view, "emailField"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ada@example.com"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&view, "passwordField"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Secret-1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(view.viewModel()->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!view.viewModel()->busy(), 10000);
    }

    void forgotPasswordWithoutAddressAsksForIt()
    {
        OfflineServices services;
        // An empty callback is enough here because the forgot-password path never signs in.
        LoginView view(new LoginViewModel(services.navigation, *services.parseService, services.analytics, {}));
        view.resize(960, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(child<QPushButton>(&view, "forgotPasswordButton"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&view, "errorLine")->text(), LoginViewModel::emailMissingText);
        // With no address the view model shows the prompt and starts no request, so it is not
        // busy.
        QVERIFY(!view.viewModel()->busy());
    }

    void routerShowsTheScreensAndTheyReplaceEachOther()
    {
        OfflineServices services;
        AppRouter::Screens screens;
        // Each factory builds a new view and view model on every call, which is why a screen shown
        // again starts empty.
        screens.login = [&](QWidget *parent) -> QWidget * {
            return new LoginView(
                new LoginViewModel(services.navigation, *services.parseService, services.analytics, {}), parent);
        };
        screens.signup = [&](QWidget *parent) -> QWidget * {
            return new SignupView(
                new SignupViewModel(services.navigation, services.dialogs, *services.parseService, services.analytics),
                parent);
        };
        MainWindow window(services.navigation, AppRouter(services.navigation, {}, screens));
        window.show();
        // Navigation is driven through the service, as the app does; the window follows the route.
        services.navigation.clearStackAndShow(AppRoutes::login);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Events are processed before the page is read so the router's page change has run.
        QCoreApplication::processEvents();
        QCOMPARE(window.currentPage()->metaObject()->className(), "LoginView");
        QTest::keyClicks(child<QLineEdit>(window.currentPage(), "emailField"), QStringLiteral("typed@example.com"));
        QTest::mouseClick(child<QPushButton>(window.currentPage(), "signUpLink"), Qt::LeftButton);
        // The route changes at once on the click, while the new page is read only after events are
        // processed.
        QCOMPARE(window.currentRoute(), QString(AppRoutes::signup));
        QCoreApplication::processEvents();
        QCOMPARE(window.currentPage()->metaObject()->className(), "SignupView");
        // A new screen: nothing typed before is kept.
        QCOMPARE(child<QLineEdit>(window.currentPage(), "emailField")->text(), QString());
        QTest::mouseClick(child<QPushButton>(window.currentPage(), "logInLink"), Qt::LeftButton);
        QCOMPARE(window.currentPage()->metaObject()->className(), "LoginView");
        // Going back to login replaced the sign-up page rather than stacking a second one: the
        // window holds a single page.
        QCOMPARE(window.pageCount(), 1);
    }

    void signupButtonNeedsAllFourFields()
    {
        OfflineServices services;
        SignupView view(
            new SignupViewModel(services.navigation, services.dialogs, *services.parseService, services.analytics));
        view.resize(960, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *create = child<QPushButton>(&view, "createAccountButton");
        const QList<const char *> fields = {"displayNameField", "emailField", "passwordField", "confirmPasswordField"};
        // Before each field is filled the button is still off; the same text goes into all four,
        // so password and confirmation match once the loop ends.
        for (const char *name : fields) {
            QVERIFY(!create->isEnabled());
            QTest::keyClicks(child<QLineEdit>(&view, name), QStringLiteral("Abcdefg1"));
        }
        QVERIFY(create->isEnabled());
        QCOMPARE(child<QLineEdit>(&view, "confirmPasswordField")->echoMode(), QLineEdit::Password);
        // Return in the confirmation submits; a confirmation that differs is caught first.
        const QPoint formAt = create->mapTo(&view, QPoint(0, 0));
        // setText makes the confirmation differ from the password without typing, so the next
        // Return hits the mismatch check.
        child<QLineEdit>(&view, "confirmPasswordField")->setText(QStringLiteral("Abcdefg2"));
        QTest::keyClick(child<QLineEdit>(&view, "confirmPasswordField"), Qt::Key_Return);
        auto *error = child<QLabel>(&view, "errorLine");
        QCOMPARE(error->text(), SignupViewModel::mismatchText);
        // The error line comes under the form without moving it.
        QTRY_VERIFY(error->isVisible() && error->height() > 0);
        QCoreApplication::processEvents();
        // Compared after events settle: the button sits where it was before the error line became
        // visible.
        QCOMPARE(create->mapTo(&view, QPoint(0, 0)), formAt);
    }

    void addAccountFieldsFollowThePlatform()
    {
        AddAccountDialog gitlab(*m_auth, *m_storage, Platform::gitlab);
        gitlab.show();
        // For GitLab the dialog asks only for a token; the name field stays hidden.
        QVERIFY(!visibleIn(child<QLineEdit>(&gitlab, "nameField"), &gitlab));
        QVERIFY(visibleIn(child<QLineEdit>(&gitlab, "tokenField"), &gitlab));
        QCOMPARE(child<QLineEdit>(&gitlab, "tokenField")->placeholderText(),
                 QStringLiteral("Enter personal access token"));
        QCOMPARE(child<QLineEdit>(&gitlab, "tokenField")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QComboBox>(&gitlab, "platformPopup")->currentText(), QStringLiteral("GitLab"));

        // Without a platform the dialog starts with a name field and no token field, and no
        // platform is passed in.
        AddAccountDialog dialog(*m_auth, *m_storage, std::nullopt);
        dialog.show();
        auto *name = child<QLineEdit>(&dialog, "nameField");
        QVERIFY(visibleIn(name, &dialog));
        QVERIFY(!visibleIn(child<QLineEdit>(&dialog, "tokenField"), &dialog));
        QCOMPARE(name->placeholderText(), QStringLiteral("Enter username"));
        QTest::keyClicks(name, QStringLiteral("dev@example.com"));
        auto *platform = child<QComboBox>(&dialog, "platformPopup");
        platform->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // test emits it to reach the dialog's handler.
        Q_EMIT platform->activated(1);
        QCOMPARE(dialog.viewModel()->selectedPlatform(), Platform::bitbucket);
        // Switching platform keeps what was typed and only changes the placeholder and the token
        // fields around it.
        QCOMPARE(name->text(), QStringLiteral("dev@example.com"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Enter email"));
        QVERIFY(visibleIn(child<QLineEdit>(&dialog, "tokenField"), &dialog));
        QVERIFY(child<QLabel>(&dialog, "tokenHelp")->text().contains(QStringLiteral("  read:pullrequest:bitbucket")));
        QCOMPARE(child<QPushButton>(&dialog, "tokenPageLink")->text(), QStringLiteral("Create and manage API tokens"));
    }

    void addAccountCancelStoresNothing()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The dialog is created as a child of window and the returned task finishes when it
        // closes, so the dialog can be found and driven before the task is awaited.
        QCoro::Task<std::optional<Account>> shown =
            showAddAccountDialog(&window, *m_auth, *m_storage, Platform::gitlab);
        auto *dialog = window.findChild<AddAccountDialog *>();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "tokenField"), QStringLiteral("glpat-x"));
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        // Cancel ends the task with no account.
        QCOMPARE(waitForTask(std::move(shown)), std::nullopt);
        QVERIFY(waitForTask(m_storage->getAccounts()).isEmpty());
        // Typing a token and cancelling sends nothing to the server.
        QCOMPARE(m_server.requests().size(), 0);
    }

    void addAccountReturnsTheStoredAccount()
    {
        // Both routes answer, so the GitLab check that the dialog runs can succeed.
        m_server.route("/gitlab/user", FakeResponse::json(R"({"username":"tanuki"})"));
        m_server.route("/gitlab/projects", FakeResponse::json("[]"));
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCoro::Task<std::optional<Account>> shown =
            showAddAccountDialog(&window, *m_auth, *m_storage, Platform::gitlab);
        auto *dialog = window.findChild<AddAccountDialog *>();
        QTest::keyClicks(child<QLineEdit>(dialog, "tokenField"), QStringLiteral("glpat-x"));
        // Return in the token field presses Authenticate; another press while it runs does nothing.
        QTest::keyClick(child<QLineEdit>(dialog, "tokenField"), Qt::Key_Return);
        // The second Return comes while the first sign-in runs and, with the button disabled,
        // starts nothing.
        QTest::keyClick(child<QLineEdit>(dialog, "tokenField"), Qt::Key_Return);
        QVERIFY(!child<QPushButton>(dialog, "authenticateButton")->isEnabled());
        const std::optional<Account> account = waitForTask(std::move(shown));
        QVERIFY(account);
        QCOMPARE(account->username, QStringLiteral("tanuki"));
        QCOMPARE(waitForTask(m_storage->getAccounts()), QList<Account>{*account});
        // Two requests, one per route above, make up a single sign-in; a second sign-in from the
        // extra Return would raise the count.
        QCOMPARE(m_server.requests().size(), 2); // one sign-in
    }

    // The dialog goes (a click beside the card) while the web window is open; finishing the
    // sign-in afterwards touches none of its widgets.
    void addAccountClosedWhileSigningIn()
    {
        // Holding the authenticator keeps the web sign-in open until release is called, so the
        // dialog can be closed mid-flow.
        m_web->held = true;
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_1"})"));
        m_server.route("/api/user", FakeResponse::json(R"({"login":"octocat"})"));
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCoro::Task<std::optional<Account>> shown = showAddAccountDialog(&window, *m_auth, *m_storage, std::nullopt);
        // QPointer turns null once the dialog is deleted, which is how its removal is checked
        // below.
        QPointer<AddAccountDialog> dialog = window.findChild<AddAccountDialog *>();
        QTest::mouseClick(child<QPushButton>(dialog, "authenticateButton"), Qt::LeftButton);
        // Exactly one web page opened for the Authenticate click.
        QCOMPARE(m_web->pages.size(), 1);
        QVERIFY(child<BusyButton>(dialog, "authenticateButton")->isBusy());
        // A click at (2,2) inside the dialog, beside its card, dismisses it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        // Dismissing ends the task with no account even though the sign-in is still waiting.
        QCOMPARE(waitForTask(std::move(shown)), std::nullopt);
        // QTRY waits until the dialog is really deleted and not just hidden.
        QTRY_VERIFY(!dialog);
        m_web->release();
        // After release the sign-in still completes and stores one account with no dialog left to
        // update; QTRY waits for that asynchronous finish.
        QTRY_COMPARE(waitForTask(m_storage->getAccounts()).size(), 1);
    }

    void updateTokenDialog()
    {
        m_server.route("/bitbucket/user", FakeResponse::json(R"({"username":"bucketeer"})"));
        // The stored account starts with the token old and an e-mail, and its username is set to
        // match what the server returns.
        Account stored = Account::createBitbucketAccount(QStringLiteral("old"), QStringLiteral("dev@example.com"));
        stored.username = QStringLiteral("bucketeer");
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCoro::Task<std::optional<Account>> shown = showUpdateTokenDialog(&window, *m_auth, *m_storage, stored);
        auto *dialog = window.findChild<UpdateTokenDialog *>();
        auto *email = child<QLineEdit>(dialog, "emailField");
        QCOMPARE(email->text(), QStringLiteral("dev@example.com"));
        // The e-mail is shown but cannot be edited; only the token changes.
        QVERIFY(email->isReadOnly());
        auto *token = child<QLineEdit>(dialog, "tokenField");
        QCOMPARE(token->echoMode(), QLineEdit::Password);
        QCOMPARE(token->placeholderText(), QStringLiteral("Enter new API token"));
        // Return with an empty token shows the error and sends no request.
        QTest::keyClick(token, Qt::Key_Return);
        QCOMPARE(child<QLabel>(dialog, "errorLine")->text(), UpdateTokenViewModel::emptyTokenText);
        // The surrounding spaces are stripped: the returned account's token is new-token.
        QTest::keyClicks(token, QStringLiteral(" new-token "));
        QTest::keyClick(token, Qt::Key_Return);
        QTest::keyClick(token, Qt::Key_Return); // while the check runs: nothing more
        const std::optional<Account> account = waitForTask(std::move(shown));
        QVERIFY(account);
        QCOMPARE(account->token, QStringLiteral("new-token"));
        QCOMPARE(account->email, QStringLiteral("dev@example.com"));
        // One request in all: the empty Return and the Return during the check sent none.
        QCOMPARE(m_server.requests().size(), 1);
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs every test slot; the moc include
// follows because the Q_OBJECT class is defined in this file.
QTEST_MAIN(SignInScreensTest)
#include "sign_in_screens_test.moc"
