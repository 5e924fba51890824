// The sign-in and sign-up screens' view models against the running backend: sign-in with
// its routes, analytics and notification subscription, the refusals, the password-reset
// mail, the password rules, sign-up with its alert, and a sign-out followed by another
// user's sign-in within one run.
#include "support/records_fixture.h"

#include "core/services/app_lifecycle.h"
#include "core/services/app_routes.h"
#include "core/services/desktop_notifier.h"
#include "core/services/dialog_service.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/session_sign_out.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/signup_view_model.h"
#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace records;
using testsupport::waitForTask;
namespace {

// Upper bound in milliseconds for every wait on the live backend: the alert signal in the sign-up
// test and the polling loops for the reset mail, the subscription count and the arrival of a
// notification.
constexpr int kLiveTimeoutMs = 15000;

// Alerts that stay open until the test closes them.
class HeldDialogs : public QObject, public DialogService {
    Q_OBJECT
public:
    // Each alert's title and message are appended in call order. Tests compare them with one-entry
    // lists, and an empty list shows that no alert was asked for.
    QStringList titles;
    QStringList messages;

    // Records the alert, emits shown, then suspends until closeAll is emitted. The coroutine
    // awaiting the alert stays suspended meanwhile, so a test can inspect the view model while the
    // alert is still open.
    QCoro::Task<> showAlert(const QString &title, const QString &message) override
    {
        titles << title;
        messages << message;
        Q_EMIT shown();
        co_await qCoro(this, &HeldDialogs::closeAll);
    }
    // Error alerts take the same path, so they are recorded in the same lists and held open the
    // same way.
    QCoro::Task<> showErrorAlert(const QString &title, const QString &message) override
    {
        co_await showAlert(title, message);
    }

Q_SIGNALS:
    // Emitted after the title and message are stored and before suspending, so a listener sees
    // both lists already filled.
    void shown();
    // One emission resumes every alert that is awaiting it at that moment.
    void closeAll();
};

// Both methods finish at once and do nothing, so NotificationService can run here with no desktop
// notifications.
class SilentNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

// The services of one signed-out application on the sign-in screen.
struct Screen {
    // The subscription callback only counts its calls, so a test can check how many subscriptions
    // a sign-in asks for. The constructor blocks until the app has initialised and then puts the
    // login route on top, which refusal tests expect to stay current.
    explicit Screen(parse::ClientSettings settings = backendSettings())
        : app(std::move(settings))
        , viewModel(navigation, app.service(), analytics, [this]() -> QCoro::Task<> {
            ++subscriptions;
            co_return;
        })
    {
        waitForTask(app->initialize());
        navigation.replaceWith(AppRoutes::login);
    }

    TestApp app;
    NavigationService navigation;
    RecordingAnalyticsService analytics;
    int subscriptions = 0;
    // Declared last because its constructor receives navigation, the app's service and analytics,
    // and members are constructed in declaration order.
    LoginViewModel viewModel;
};

// The services of one signed-out application on the sign-up screen.
struct SignupScreen {
    // Same setup as Screen, with the dialogs passed in so that sign-up alerts are held, and with
    // the sign-up route current.
    explicit SignupScreen(parse::ClientSettings settings = backendSettings())
        : app(std::move(settings))
        , viewModel(navigation, dialogs, app.service(), analytics)
    {
        waitForTask(app->initialize());
        navigation.replaceWith(AppRoutes::signup);
    }
    // Fills all four form fields in one call, so each test states its whole form on one line.
    void fill(const QString &displayName, const QString &email, const QString &password, const QString &confirmation)
    {
        viewModel.setDisplayName(displayName);
        viewModel.setEmail(email);
        viewModel.setPassword(password);
        viewModel.setConfirmPassword(confirmation);
    }

    TestApp app;
    NavigationService navigation;
    HeldDialogs dialogs;
    RecordingAnalyticsService analytics;
    SignupViewModel viewModel;
};

// Reads the backend's mail log as UTF-8 and returns its non-empty lines. If the file cannot be
// opened, the list is empty, so a count taken before any mail starts at zero.
QStringList mailLines()
{
    QFile file(TestBackend::get().mailLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class SignInViewModelsTest : public QObject {
    Q_OBJECT

private:
    // Test users are created through this per tag, and cleanupTestCase removes them once all tests
    // have run.
    SuiteRows m_rows;

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }
    void cleanupTestCase() { m_rows.removeAll(); }

    // canLogin stays false with an empty form and with only the padded address, and turns true
    // once a password is set. The sign-in then succeeds as this user even though the address was
    // typed with spaces around it.
    void signInGoesHome()
    {
        const TestUser user = m_rows.user(QStringLiteral("login-ok"));
        Screen screen;
        QVERIFY(!screen.viewModel.canLogin());
        screen.viewModel.setEmail(QStringLiteral("  ") + user.email + QStringLiteral(" ")); // as pasted
        QVERIFY(!screen.viewModel.canLogin());
        screen.viewModel.setPassword(Password);
        QVERIFY(screen.viewModel.canLogin());
        QSignalSpy changed(&screen.viewModel, &BaseViewModel::changed);
        QList<bool> busyStates;
        // Records busy() at each change, so contains(true) proves busy was raised during login
        // even though it is false again by the end.
        connect(&screen.viewModel, &BaseViewModel::changed, this, [&] { busyStates << screen.viewModel.busy(); });

        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::home));
        QCOMPARE(screen.app->currentUser()->objectId(), user.id);
        QCOMPARE(screen.viewModel.errorMessage(), QString());
        QVERIFY(!screen.viewModel.busy());
        QVERIFY(busyStates.contains(true));
        // A successful sign-in identifies the user once by id and email, records one "User Logged
        // In" event with no properties, and calls the subscription callback once.
        QCOMPARE(screen.analytics.identities().size(), 1);
        QCOMPARE(screen.analytics.identities().first().distinctId, user.id);
        QCOMPARE(screen.analytics.identities().first().email, std::optional(user.email));
        QCOMPARE(screen.analytics.events().size(), 1);
        QCOMPARE(screen.analytics.events().first().name, QStringLiteral("User Logged In"));
        QCOMPARE(screen.analytics.events().first().properties, std::nullopt);
        QCOMPARE(screen.subscriptions, 1);
    }

    // Three causes of failure, all expected to show the same invalid-credentials text. The screen
    // therefore does not reveal whether the password, the address or the connection failed.
    void refusedSignIns_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("knownAddress");
        QTest::newRow("wrong password") << true << QStringLiteral("Wrong-Pass-9") << true;
        QTest::newRow("unknown address") << true << Password << false;
        QTest::newRow("server unreachable") << false << Password << true;
    }

    void refusedSignIns()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, password);
        QFETCH(bool, knownAddress);
        const TestUser user = m_rows.user(QStringLiteral("login-refused"));
        Screen screen(reachable ? backendSettings() : unreachableSettings());
        // uniqueTag gives an address that matches no account and differs on every run.
        const QString email =
            knownAddress ? user.email : uniqueTag(QStringLiteral("nobody")) + QStringLiteral("@example.com");
        screen.viewModel.setEmail(email);
        screen.viewModel.setPassword(password);
        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::invalidCredentialsText);
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));
        // The typed values stay for the next try.
        QCOMPARE(screen.viewModel.email(), email);
        QCOMPARE(screen.viewModel.password(), password);
        QVERIFY(!screen.viewModel.busy());
        // A refused sign-in records no analytics event and asks for no subscription.
        QVERIFY(screen.analytics.events().isEmpty());
        QCOMPARE(screen.subscriptions, 0);
    }

    // With the password empty, canLogin is false. The login call must return without touching busy
    // or the error message.
    void incompleteFormDoesNothing()
    {
        Screen screen(unreachableSettings());
        screen.viewModel.setEmail(QStringLiteral("someone@example.com"));
        QSignalSpy changed(&screen.viewModel, &BaseViewModel::changed);
        waitForTask(screen.viewModel.login());
        // Zero changed emissions means neither busy nor errorMessage was set, not even briefly.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));
    }

    void passwordReset()
    {
        const TestUser user = m_rows.user(QStringLiteral("reset"));
        Screen screen;
        // Without an address nothing is asked.
        screen.viewModel.setEmail(QStringLiteral("   "));
        // The count is taken before the reset is requested, so the later search looks only at
        // lines added after this point.
        const qsizetype mailsBefore = mailLines().size();
        waitForTask(screen.viewModel.resetPassword());
        // An address of spaces only counts as missing, giving emailMissingText.
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::emailMissingText);

        screen.viewModel.setEmail(QStringLiteral(" ") + user.email);
        waitForTask(screen.viewModel.resetPassword());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::resetSentText);
        QVERIFY(!screen.viewModel.busy());
        // Other suites' sign-ups write their verification mails meanwhile.
        const auto resetMailed = [&] {
            const QStringList lines = mailLines();
            for (qsizetype i = mailsBefore; i < lines.size(); ++i) {
                if (lines[i].contains(user.email) && lines[i].contains(QStringLiteral("Password Reset")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(resetMailed(), kLiveTimeoutMs);
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));

        // An address without an account reads the same, so the screen tells nothing.
        screen.viewModel.setEmail(uniqueTag(QStringLiteral("unknown")) + QStringLiteral("@example.com"));
        waitForTask(screen.viewModel.resetPassword());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::resetSentText);

        // Without the server the request is not reported as sent.
        Screen offline(unreachableSettings());
        offline.viewModel.setEmail(user.email);
        waitForTask(offline.viewModel.resetPassword());
        QVERIFY2(offline.viewModel.errorMessage().startsWith(QStringLiteral("Reset failed: Exception: ")),
                 qPrintable(offline.viewModel.errorMessage()));
        QVERIFY(!offline.viewModel.busy());
    }

    // Each row expects the message of the first rule that fails. "abcdefgh" lacks both an
    // uppercase letter and a digit but reports the uppercase rule, and "ABCDEFGH" reports
    // lowercase before digit, so the order is length, uppercase, lowercase, digit. "ÄÖÜäöü12" has
    // eight characters and a digit, yet it fails the uppercase rule. "short" fails the length rule
    // too, but the mismatch is reported first.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("seven characters") << QStringLiteral("Abcde12") << QStringLiteral("Abcde12")
                                          << QStringLiteral("Password must be at least 8 characters");
        QTest::newRow("lower case only") << QStringLiteral("abcdefgh") << QStringLiteral("abcdefgh")
                                         << QStringLiteral("Password must contain at least one uppercase letter");
        QTest::newRow("upper case only") << QStringLiteral("ABCDEFGH") << QStringLiteral("ABCDEFGH")
                                         << QStringLiteral("Password must contain at least one lowercase letter");
        QTest::newRow("letters without a digit") << QStringLiteral("AbcdEfgh") << QStringLiteral("AbcdEfgh")
                                                 << QStringLiteral("Password must contain at least one digit");
        QTest::newRow("non-ASCII letters do not count")
            << QStringLiteral("ÄÖÜäöü12") << QStringLiteral("ÄÖÜäöü12")
            << QStringLiteral("Password must contain at least one uppercase letter");
        QTest::newRow("mismatch comes before the rules")
            << QStringLiteral("short") << QStringLiteral("other") << QStringLiteral("Passwords do not match");
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // A server that cannot be reached: reaching it would show another message.
        SignupScreen screen(unreachableSettings());
        screen.fill(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), password, confirmation);
        waitForTask(screen.viewModel.signup());
        QCOMPARE(screen.viewModel.errorMessage(), message);
        QVERIFY(!screen.viewModel.busy());
        // A refusal on the rules shows its text on the screen and opens no alert.
        QVERIFY(screen.dialogs.titles.isEmpty());
        // Other characters count towards the length and are allowed.
        QCOMPARE(SignupViewModel::_validatePassword(QStringLiteral("Ab1 !-_.")), std::nullopt);
    }

    // The sign-up is started without being awaited, so the test can look at the screen while the
    // alert is still held open, and then again after it is closed.
    void signUpShowsTheAlertThenSignIn()
    {
        SignupScreen signup;
        const QString email = uniqueTag(QStringLiteral("signup")) + QStringLiteral("@example.com");
        signup.fill(QStringLiteral("Grace Hopper"), QStringLiteral("  ") + email + QStringLiteral("  "), Password,
                    Password);
        QVERIFY(signup.viewModel.canSignup());

        QSignalSpy shown(&signup.dialogs, &HeldDialogs::shown);
        // The task is kept because signup stays suspended inside the held alert until closeAll is
        // emitted.
        QCoro::Task<> running = signup.viewModel.signup();
        QVERIFY(shown.wait(kLiveTimeoutMs));
        QCOMPARE(signup.dialogs.titles, QStringList{SignupViewModel::createdTitle});
        QCOMPARE(signup.dialogs.messages, QStringList{SignupViewModel::createdMessage});
        QCOMPARE(signup.analytics.events().size(), 1);
        QCOMPARE(signup.analytics.events().first().name, QStringLiteral("User Signed Up"));
        // The sign-in screen comes only once the alert is closed.
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::signup));
        // Busy stays raised for as long as the alert is open.
        QVERIFY(signup.viewModel.busy());
        Q_EMIT signup.dialogs.closeAll();
        // Waits for the rest of signup after the alert resumes, which is when it moves to the
        // login route and clears busy.
        waitForTask(std::move(running));
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::login));
        QVERIFY(!signup.viewModel.busy());
        // Not signed in by the sign-up; the trimmed address signs in.
        QVERIFY(!signup.app->currentUser());
        // A fresh signed-out screen signs in with the address as typed, without the surrounding
        // spaces.
        Screen screen;
        screen.viewModel.setEmail(email);
        screen.viewModel.setPassword(Password);
        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::home));
        // This account was not created through m_rows, so cleanupTestCase would not remove it. It
        // is deleted here by address and id.
        deleteUsers({{email, screen.app->currentUser()->objectId()}});
    }

    void signUpWithATakenAddressShowsTheServersMessage()
    {
        const TestUser taken = m_rows.user(QStringLiteral("signup-taken"));
        SignupScreen signup;
        signup.fill(QStringLiteral("Again"), taken.email, Password, Password);
        // The taken address makes the server refuse the sign-up. The screen shows this message and
        // stays on sign-up, with no alert and no event.
        waitForTask(signup.viewModel.signup());
        // The user typed an address, and the message speaks of it.
        QCOMPARE(signup.viewModel.errorMessage(), QStringLiteral("An account already exists for this email address."));
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::signup));
        QVERIFY(signup.dialogs.titles.isEmpty());
        QVERIFY(signup.analytics.events().isEmpty());
    }

    // Sign-in subscribes, sign-out ends the subscription, and the next user's notifications
    // are the ones loaded and followed.
    void signOutAndSignInAnotherUser()
    {
        const TestUser first = m_rows.user(QStringLiteral("switch-a"));
        const TestUser second = m_rows.user(QStringLiteral("switch-b"));
        TestApp app;
        waitForTask(app->initialize());
        // A notifier that does nothing lets the real NotificationService subscribe and load
        // without a desktop.
        SilentNotifier notifier;
        AppLifecycle lifecycle;
        NotificationService notifications(app.service(), notifier, lifecycle);
        NavigationService navigation;
        RecordingAnalyticsService analytics;
        int confirmed = 0;
        // The subscription as the application starts it, with its end seen by the test.
        const auto subscribe = [&]() -> QCoro::Task<> {
            co_await notifications.subscribe();
            ++confirmed;
        };
        // Builds a fresh view model per user from the login route. confirmed is polled rather than
        // read once, so the check holds whether or not login waits for the subscription to finish.
        const auto signIn = [&](const TestUser &user) {
            navigation.replaceWith(AppRoutes::login);
            LoginViewModel viewModel(navigation, app.service(), analytics, subscribe);
            viewModel.setEmail(user.email);
            viewModel.setPassword(Password);
            const int before = confirmed;
            waitForTask(viewModel.login());
            QCOMPARE(navigation.currentRoute(), QString(AppRoutes::home));
            QTRY_COMPARE_WITH_TIMEOUT(confirmed, before + 1, kLiveTimeoutMs);
            QVERIFY(notifications.isSubscribed());
        };

        signIn(first);
        // Sign-out must end the subscription, clear the current user, and leave only the login
        // route on the navigation stack.
        waitForTask(signOut(notifications, app.service(), navigation));
        QVERIFY(!notifications.isSubscribed());
        QVERIFY(!app->currentUser());
        // A size of one shows the home route reached by the first sign-in is not left under login.
        QCOMPARE(navigation.stack().size(), 1);
        QCOMPARE(navigation.currentRoute(), QString(AppRoutes::login));

        signIn(second);
        QCOMPARE(app->currentUser()->objectId(), second.id);
        // A notification row addressed to the second user and created directly on the backend. Its
        // arrival in the service shows the subscription follows the user who signed in last.
        const QJsonObject row{{"targetUser", pointerJson(QStringLiteral("_User"), second.id)},
                              {"message", "Ada asked you to review \"Paging\""},
                              {"type", "reviewCreated"},
                              {"isRead", false}};
        // One id comes back for each row created, and it is later used to check the loaded
        // notification and to delete the row.
        const QStringList ids = BackendAdmin::createRows(KorvalenNotification::ClassName, {row});
        QCOMPARE(ids.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.notifications().isEmpty(), kLiveTimeoutMs);
        QCOMPARE(notifications.notifications().first()->objectId(), ids.first());
        BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"objectId", ids.first()}});
    }
};

// Runs the suite under a non-GUI application object, whose event loop drives the signals and
// coroutines above.
QTEST_GUILESS_MAIN(SignInViewModelsTest)
#include "sign_in_view_models_test.moc"
