// The sign-in and sign-up screens' view models against the running backend: sign-in with
// its routes, analytics and notification subscription, the refusals, the password-reset
// mail, the password rules, sign-up with its alert, and a sign-out followed by another
// user's sign-in within one run.
#include "records/records_fixture.h"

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
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLiveTimeoutMs = 15000;

// Alerts that stay open until the test closes them.
class HeldDialogs : public QObject, public DialogService {
    Q_OBJECT
public:
    QStringList titles;
    QStringList messages;

    QCoro::Task<> showAlert(const QString &title, const QString &message) override
    {
        titles << title;
        messages << message;
        Q_EMIT shown();
        co_await qCoro(this, &HeldDialogs::closeAll);
    }
    QCoro::Task<> showErrorAlert(const QString &title, const QString &message) override
    {
        co_await showAlert(title, message);
    }

Q_SIGNALS:
    void shown();
    void closeAll();
};

class SilentNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

// The services of one signed-out application on the sign-in screen.
struct Screen {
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
    LoginViewModel viewModel;
};

// The services of one signed-out application on the sign-up screen.
struct SignupScreen {
    explicit SignupScreen(parse::ClientSettings settings = backendSettings())
        : app(std::move(settings)), viewModel(navigation, dialogs, app.service(), analytics)
    {
        waitForTask(app->initialize());
        navigation.replaceWith(AppRoutes::signup);
    }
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
    SuiteRows m_rows;

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }
    void cleanupTestCase() { m_rows.removeAll(); }

    void signInGoesHome()
    {
        const TestUser user = m_rows.user(u"login-ok"_s);
        Screen screen;
        QVERIFY(!screen.viewModel.canLogin());
        screen.viewModel.setEmail(u"  "_s + user.email + u" "_s); // as pasted
        QVERIFY(!screen.viewModel.canLogin());
        screen.viewModel.setPassword(Password);
        QVERIFY(screen.viewModel.canLogin());
        QSignalSpy changed(&screen.viewModel, &BaseViewModel::changed);
        QList<bool> busyStates;
        connect(&screen.viewModel, &BaseViewModel::changed, this,
                [&] { busyStates << screen.viewModel.busy(); });

        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::home));
        QCOMPARE(screen.app->currentUser()->objectId(), user.id);
        QCOMPARE(screen.viewModel.errorMessage(), QString());
        QVERIFY(!screen.viewModel.busy());
        QVERIFY(busyStates.contains(true));
        QCOMPARE(screen.analytics.identities().size(), 1);
        QCOMPARE(screen.analytics.identities().first().distinctId, user.id);
        QCOMPARE(screen.analytics.identities().first().email, std::optional(user.email));
        QCOMPARE(screen.analytics.events().size(), 1);
        QCOMPARE(screen.analytics.events().first().name, u"User Logged In"_s);
        QCOMPARE(screen.analytics.events().first().properties, std::nullopt);
        QCOMPARE(screen.subscriptions, 1);
    }

    void refusedSignIns_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("knownAddress");
        QTest::newRow("wrong password") << true << u"Wrong-Pass-9"_s << true;
        QTest::newRow("unknown address") << true << Password << false;
        QTest::newRow("server unreachable") << false << Password << true;
    }

    void refusedSignIns()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, password);
        QFETCH(bool, knownAddress);
        const TestUser user = m_rows.user(u"login-refused"_s);
        Screen screen(reachable ? backendSettings() : unreachableSettings());
        const QString email = knownAddress ? user.email : uniqueTag(u"nobody"_s) + u"@example.com"_s;
        screen.viewModel.setEmail(email);
        screen.viewModel.setPassword(password);
        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::invalidCredentialsText);
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));
        // The typed values stay for the next try.
        QCOMPARE(screen.viewModel.email(), email);
        QCOMPARE(screen.viewModel.password(), password);
        QVERIFY(!screen.viewModel.busy());
        QVERIFY(screen.analytics.events().isEmpty());
        QCOMPARE(screen.subscriptions, 0);
    }

    void incompleteFormDoesNothing()
    {
        Screen screen(unreachableSettings());
        screen.viewModel.setEmail(u"someone@example.com"_s);
        QSignalSpy changed(&screen.viewModel, &BaseViewModel::changed);
        waitForTask(screen.viewModel.login());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));
    }

    void passwordReset()
    {
        const TestUser user = m_rows.user(u"reset"_s);
        Screen screen;
        // Without an address nothing is asked.
        screen.viewModel.setEmail(u"   "_s);
        const qsizetype mailsBefore = mailLines().size();
        waitForTask(screen.viewModel.resetPassword());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::emailMissingText);

        screen.viewModel.setEmail(u" "_s + user.email);
        waitForTask(screen.viewModel.resetPassword());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::resetSentText);
        QVERIFY(!screen.viewModel.busy());
        QTRY_VERIFY_WITH_TIMEOUT(mailLines().size() > mailsBefore, kLiveTimeoutMs);
        QVERIFY(mailLines().last().contains(user.email));
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::login));

        // An address without an account reads the same, so the screen tells nothing.
        screen.viewModel.setEmail(uniqueTag(u"unknown"_s) + u"@example.com"_s);
        waitForTask(screen.viewModel.resetPassword());
        QCOMPARE(screen.viewModel.errorMessage(), LoginViewModel::resetSentText);

        // Without the server the request is not reported as sent.
        Screen offline(unreachableSettings());
        offline.viewModel.setEmail(user.email);
        waitForTask(offline.viewModel.resetPassword());
        QVERIFY2(offline.viewModel.errorMessage().startsWith(u"Reset failed: Exception: "_s),
                 qPrintable(offline.viewModel.errorMessage()));
        QVERIFY(!offline.viewModel.busy());
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("seven characters") << u"Abcde12"_s << u"Abcde12"_s << u"Password must be at least 8 characters"_s;
        QTest::newRow("lower case only") << u"abcdefgh"_s << u"abcdefgh"_s
                                         << u"Password must contain at least one uppercase letter"_s;
        QTest::newRow("upper case only") << u"ABCDEFGH"_s << u"ABCDEFGH"_s
                                         << u"Password must contain at least one lowercase letter"_s;
        QTest::newRow("letters without a digit") << u"AbcdEfgh"_s << u"AbcdEfgh"_s
                                                 << u"Password must contain at least one digit"_s;
        QTest::newRow("non-ASCII letters do not count") << u"ÄÖÜäöü12"_s << u"ÄÖÜäöü12"_s
                                                        << u"Password must contain at least one uppercase letter"_s;
        QTest::newRow("mismatch comes before the rules") << u"short"_s << u"other"_s << u"Passwords do not match"_s;
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // A server that cannot be reached: reaching it would show another message.
        SignupScreen screen(unreachableSettings());
        screen.fill(u"Ada"_s, u"ada@example.com"_s, password, confirmation);
        waitForTask(screen.viewModel.signup());
        QCOMPARE(screen.viewModel.errorMessage(), message);
        QVERIFY(!screen.viewModel.busy());
        QVERIFY(screen.dialogs.titles.isEmpty());
        // Other characters count towards the length and are allowed.
        QCOMPARE(SignupViewModel::_validatePassword(u"Ab1 !-_."_s), std::nullopt);
    }

    void signUpShowsTheAlertThenSignIn()
    {
        SignupScreen signup;
        const QString email = uniqueTag(u"signup"_s) + u"@example.com"_s;
        signup.fill(u"Grace Hopper"_s, u"  "_s + email + u"  "_s, Password, Password);
        QVERIFY(signup.viewModel.canSignup());

        QSignalSpy shown(&signup.dialogs, &HeldDialogs::shown);
        QCoro::Task<> running = signup.viewModel.signup();
        QVERIFY(shown.wait(kLiveTimeoutMs));
        QCOMPARE(signup.dialogs.titles, QStringList{SignupViewModel::createdTitle});
        QCOMPARE(signup.dialogs.messages, QStringList{SignupViewModel::createdMessage});
        QCOMPARE(signup.analytics.events().size(), 1);
        QCOMPARE(signup.analytics.events().first().name, u"User Signed Up"_s);
        // The sign-in screen comes only once the alert is closed.
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::signup));
        QVERIFY(signup.viewModel.busy());
        Q_EMIT signup.dialogs.closeAll();
        waitForTask(std::move(running));
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::login));
        QVERIFY(!signup.viewModel.busy());
        // Not signed in by the sign-up; the trimmed address signs in.
        QVERIFY(!signup.app->currentUser());
        Screen screen;
        screen.viewModel.setEmail(email);
        screen.viewModel.setPassword(Password);
        waitForTask(screen.viewModel.login());
        QCOMPARE(screen.navigation.currentRoute(), QString(AppRoutes::home));
        deleteUsers({{email, screen.app->currentUser()->objectId()}});
    }

    void signUpWithATakenAddressShowsTheServersMessage()
    {
        const TestUser taken = m_rows.user(u"signup-taken"_s);
        SignupScreen signup;
        signup.fill(u"Again"_s, taken.email, Password, Password);
        waitForTask(signup.viewModel.signup());
        QVERIFY(!signup.viewModel.errorMessage().isEmpty());
        QVERIFY2(!signup.viewModel.errorMessage().startsWith(u"Exception"_s), qPrintable(signup.viewModel.errorMessage()));
        QCOMPARE(signup.navigation.currentRoute(), QString(AppRoutes::signup));
        QVERIFY(signup.dialogs.titles.isEmpty());
        QVERIFY(signup.analytics.events().isEmpty());
    }

    // Sign-in subscribes, sign-out ends the subscription, and the next user's notifications
    // are the ones loaded and followed.
    void signOutAndSignInAnotherUser()
    {
        const TestUser first = m_rows.user(u"switch-a"_s);
        const TestUser second = m_rows.user(u"switch-b"_s);
        TestApp app;
        waitForTask(app->initialize());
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
        waitForTask(signOut(notifications, app.service(), navigation));
        QVERIFY(!notifications.isSubscribed());
        QVERIFY(!app->currentUser());
        QCOMPARE(navigation.stack().size(), 1);
        QCOMPARE(navigation.currentRoute(), QString(AppRoutes::login));

        signIn(second);
        QCOMPARE(app->currentUser()->objectId(), second.id);
        const QJsonObject row{{"targetUser", pointerJson(u"_User"_s, second.id)},
                              {"message", "Ada asked you to review \"Paging\""},
                              {"type", "reviewCreated"},
                              {"isRead", false}};
        const QStringList ids = BackendAdmin::createRows(KorvalenNotification::ClassName, {row});
        QCOMPARE(ids.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.notifications().isEmpty(), kLiveTimeoutMs);
        QCOMPARE(notifications.notifications().first()->objectId(), ids.first());
        BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"objectId", ids.first()}});
    }
};

QTEST_GUILESS_MAIN(SignInViewModelsTest)
#include "sign_in_view_models_test.moc"
