// Start-up as the application runs it: the real registrations, the real Keychain (a private
// Secret Service) and the real backend; analytics and the notification subscription, which
// lie outside, are recorded, or analytics goes to a host that never answers.
#include "core/errors/exception.h"
#include "core/services/app_routes.h"
#include "core/services/config.h"
#include "core/services/key_value_backend.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/storage_error.h"
#include "mac/app/app_startup.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/main_window.h"
#include "mac/app/service_locator.h"
#include "mac/ui/common/macos_theme.h"
#include "support/backend_admin.h"
#include "support/black_hole_server.h"
#include "support/session_bus.h"
#include "support/stdout_capture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using testsupport::waitForTask;

namespace {

constexpr int kRouteTimeoutMs = 20000;

QString uniqueTag()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The application's settings for the running backend, with a Keychain service of its own.
Config launchConfig(const QString &keychainService, QProcessEnvironment environment = {})
{
    const TestBackend &backend = TestBackend::get();
    environment.insert(QStringLiteral("KORVALEN_BACKEND_APPLICATION_ID"), backend.applicationId);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_CLIENT_KEY"), backend.clientKey);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"), backend.serverUrl);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_LIVE_QUERY_URL"), backend.liveQueryUrl);
    environment.insert(QStringLiteral("KORVALEN_KEYCHAIN_SERVICE_NAME"), keychainService);
    return Config::load(QString(), environment);
}

// A secure store that is there but refuses everything, like a locked Keychain.
class LockedBackend : public KeyValueBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw StorageError(QStringLiteral("the Keychain is locked"));
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override
    {
        throw StorageError(QStringLiteral("the Keychain is locked"));
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        throw StorageError(QStringLiteral("the Keychain is locked"));
        co_return;
    }
};

// A secure store in memory whose reads, or writes, wait until released, like a Keychain that
// is slow to answer: shows which round trips the start-up waits for, and which together.
class HeldBackend : public QObject, public KeyValueBackend {
    Q_OBJECT
public:
    HeldBackend(bool holdReads, bool holdWrites) : m_holdReads(holdReads), m_holdWrites(holdWrites) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (m_holdReads) {
            waitingReads.append(key);
            co_await qCoro(this, &HeldBackend::released);
        }
        co_return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (m_holdWrites) {
            waitingWrites.append(key);
            co_await qCoro(this, &HeldBackend::released);
        }
        m_values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }
    void store(const QString &key, const QString &value) { m_values.insert(key, value); }
    QString value(const QString &key) const { return m_values.value(key); }
    void release()
    {
        m_holdReads = m_holdWrites = false;
        Q_EMIT released();
    }

    QStringList waitingReads;
    QStringList waitingWrites;

Q_SIGNALS:
    void released();

private:
    bool m_holdReads;
    bool m_holdWrites;
    QHash<QString, QString> m_values;
};

class FailingAnalytics : public RecordingAnalyticsService {
public:
    QCoro::Task<> initialize() override
    {
        throw Exception(QStringLiteral("no project token"));
        co_return;
    }
};

// A session of a new user of the backend, left in the Keychain as a sign-in leaves it. Gives
// the user's objectId.
QString storeSignedInSession(const Config &config, const QString &email, const QString &password,
                             const QString &displayName)
{
    ServiceLocator earlier;
    setupLocator(earlier, config);
    ParseService &parse = earlier.get<ParseService>();
    waitForTask(parse.initialize());
    waitForTask(parse.signUp(email, password, displayName));
    if (!waitForTask(parse.login(email, password)))
        return QString();
    return parse.currentUser()->objectId();
}

// One launch of the application: the registrations of main, with analytics (unless none is
// given) and the notification subscription recorded, and the times at which the splash came
// and went.
class Launch {
public:
    explicit Launch(
        const Config &config,
        std::shared_ptr<RecordingAnalyticsService> analytics = std::make_shared<RecordingAnalyticsService>())
        : m_analytics(std::move(analytics))
    {
        setupLocator(locator, config);
        if (m_analytics)
            locator.registerLazySingleton<AnalyticsService>([analytics = m_analytics] { return analytics; });
    }

    ~Launch()
    {
        root.reset();
        locator.reset();
    }

    void start()
    {
        NavigationService &navigation = locator.get<NavigationService>();
        QObject::connect(&navigation, &NavigationService::stackChanged, &navigation, [this, &navigation] {
            const QString route = navigation.currentRoute();
            if (route == AppRoutes::startup && splashShownAt < 0)
                splashShownAt = m_clock.elapsed();
            else if (route != AppRoutes::startup && splashShownAt >= 0 && splashLeftAt < 0)
                splashLeftAt = m_clock.elapsed();
        });
        auto subscribe = [this]() -> QCoro::Task<> {
            KorvalenUserPtr user = locator.get<ParseService>().currentUser();
            subscribedAs << (user ? user->objectId() : QString());
            co_return;
        };
        root = std::make_unique<KorvalenMacApp>(
            navigation, AppRouter(navigation, startupLogic(locator, subscribe), locatedScreens(locator, subscribe)));
        m_clock.start();
        root->start();
    }

    QString route() const { return root ? root->window()->currentRoute() : QString(); }
    qint64 splashMs() const { return splashLeftAt - splashShownAt; }
    const RecordingAnalyticsService &analytics() const { return *m_analytics; }

    ServiceLocator locator;
    std::unique_ptr<KorvalenMacApp> root;
    QStringList subscribedAs;
    qint64 splashShownAt = -1;
    qint64 splashLeftAt = -1;

private:
    std::shared_ptr<RecordingAnalyticsService> m_analytics;
    QElapsedTimer m_clock;
};

// What the application printed, without the lines of Qt Test's own message handler.
QString applicationOutput(const QString &captured)
{
    static const QRegularExpression testMessage(QStringLiteral("^(QWARN|QDEBUG|QINFO|QSYSTEM|QCRITICAL) *: .*\\n"),
                                                QRegularExpression::MultilineOption);
    return QString(captured).remove(testMessage);
}

QString keychainService()
{
    return QStringLiteral("korvalen-startup-test-") + uniqueTag();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(qgetenv("KORVALEN_IN_SESSION_BUS"), QByteArray("1"));
        MacosTheme::instance().install();
    }

    // A session left in the Keychain by an earlier launch: the splash shows its time, the
    // user is identified, "App Opened" is recorded once and the notifications are
    // subscribed to before the home window.
    void storedSessionOpensTheHomeWindow()
    {
        KORVALEN_REQUIRE_BACKEND();
        const Config config = launchConfig(keychainService());
        const QString email = QStringLiteral("startup-") + uniqueTag() + QStringLiteral("@example.com");
        const QString password = QStringLiteral("Startup1pass");
        const QString userId = storeSignedInSession(config, email, password, QStringLiteral("Startup Tester"));
        QVERIFY(!userId.isEmpty());

        Launch launch(config);
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::home), kRouteTimeoutMs);
        QVERIFY2(launch.splashMs() >= 500, qPrintable(QString::number(launch.splashMs())));

        ParseService &parse = launch.locator.get<ParseService>();
        QVERIFY(parse.currentUser());
        QCOMPARE(parse.currentUser()->objectId(), userId);
        QCOMPARE(launch.locator.get<SecureStorageService>().userId(), std::optional<QString>(userId));

        const RecordingAnalyticsService &analytics = launch.analytics();
        QCOMPARE(analytics.initializeCount(), 1);
        QCOMPARE(analytics.identities().size(), 1);
        QCOMPARE(analytics.identities().first().distinctId, userId);
        QCOMPARE(analytics.identities().first().email, std::optional<QString>(email));
        QCOMPARE(analytics.identities().first().name, std::optional<QString>(QStringLiteral("Startup Tester")));
        QCOMPARE(analytics.events().size(), 1);
        QCOMPARE(analytics.events().first().name, QStringLiteral("App Opened"));
        QCOMPARE(analytics.events().first().properties, std::optional<QJsonObject>(analytics.displayProperties()));
        QVERIFY(analytics.events().first().properties->contains(QStringLiteral("monitor1Size")));
        QCOMPARE(launch.subscribedAs, QStringList{userId});
    }

    // The application's own analytics, with its host and the IP echo service on a host that
    // takes connections and never answers: the home window opens while the address lookup
    // and the profile update are still waiting, and the user is identified all the same.
    void hungAnalyticsHostHoldsNoStartup()
    {
        KORVALEN_REQUIRE_BACKEND();
        BlackHoleServer blackHole;
        QProcessEnvironment analytics;
        analytics.insert(QStringLiteral("KORVALEN_ANALYTICS_TOKEN"),
                         QStringLiteral("0123456789abcdef0123456789abcdef"));
        analytics.insert(QStringLiteral("KORVALEN_ANALYTICS_API_URL"), blackHole.url());
        analytics.insert(QStringLiteral("KORVALEN_ANALYTICS_IP_ECHO_URL"), blackHole.url());
        const Config config = launchConfig(keychainService(), analytics);
        const QString email = QStringLiteral("startup-hung-") + uniqueTag() + QStringLiteral("@example.com");
        const QString userId =
            storeSignedInSession(config, email, QStringLiteral("Startup1pass"), QStringLiteral("Hung Host"));
        QVERIFY(!userId.isEmpty());

        Launch launch(config, nullptr);
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::home), kRouteTimeoutMs);
        // Both requests reached the host and are still open: nothing on the way waited for them.
        QVERIFY(blackHole.waitForConnections(2));
        QCOMPARE(blackHole.openConnectionCount(), 2);
        QCOMPARE(launch.subscribedAs, QStringList{userId});
        QCOMPARE(
            waitForTask(launch.locator.get<SecureStorageService>().getString(QStringLiteral("analytics_distinct_id"))),
            std::optional<QString>(userId));
    }

    // The sidebar's and the analytics' entries are asked for together, not one after another.
    void independentReadsAreAskedTogether()
    {
        KORVALEN_REQUIRE_BACKEND();
        auto backend = std::make_shared<HeldBackend>(true, false);
        Launch launch(launchConfig(keychainService()), nullptr);
        launch.locator.registerLazySingleton<SecureStorageService>(
            [backend] { return std::make_shared<SecureStorageService>(backend); });
        launch.start();
        QTRY_COMPARE(backend->waitingReads.size(), 3);
        QCOMPARE(launch.route(), QString(AppRoutes::startup));
        backend->release();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::login), kRouteTimeoutMs);
    }

    // Storing the analytics id of the signed-in user goes on behind the home window.
    void storingTheAnalyticsIdHoldsNoHomeWindow()
    {
        KORVALEN_REQUIRE_BACKEND();
        const Config config = launchConfig(keychainService());
        const QString email = QStringLiteral("startup-write-") + uniqueTag() + QStringLiteral("@example.com");
        const QString userId =
            storeSignedInSession(config, email, QStringLiteral("Startup1pass"), QStringLiteral("Slow Keychain"));
        QVERIFY(!userId.isEmpty());
        auto backend = std::make_shared<HeldBackend>(false, true);
        backend->store(QStringLiteral("analytics_distinct_id"), QStringLiteral("earlier-device-id"));
        Launch launch(config, nullptr);
        launch.locator.registerLazySingleton<SecureStorageService>(
            [backend] { return std::make_shared<SecureStorageService>(backend); });
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::home), kRouteTimeoutMs);
        QCOMPARE(backend->waitingWrites, QStringList{QStringLiteral("analytics_distinct_id")});
        backend->release();
        QTRY_COMPARE(backend->value(QStringLiteral("analytics_distinct_id")), userId);
    }

    void noSessionOpensTheSignInScreen()
    {
        KORVALEN_REQUIRE_BACKEND();
        Launch launch(launchConfig(keychainService()));
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::login), kRouteTimeoutMs);
        QVERIFY2(launch.splashMs() >= 500, qPrintable(QString::number(launch.splashMs())));
        QVERIFY(!launch.locator.get<ParseService>().currentUser());
        QVERIFY(launch.analytics().identities().isEmpty());
        QVERIFY(launch.analytics().events().isEmpty());
        QVERIFY(launch.subscribedAs.isEmpty());

        // Signing in on that screen opens the home window and subscribes to the user's
        // notifications.
        QWidget *screen = launch.root->window()->currentPage();
        QCOMPARE(screen->metaObject()->className(), "LoginView");
        const QString email = QStringLiteral("startup-login-") + uniqueTag() + QStringLiteral("@example.com");
        const QString password = QStringLiteral("Startup1pass");
        const std::optional<QString> userId = BackendAdmin::createUser(email, password);
        QVERIFY2(userId, qPrintable(BackendAdmin::lastError()));
        auto *emailField = screen->findChild<QLineEdit *>(QStringLiteral("emailField"));
        auto *passwordField = screen->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        auto *signIn = screen->findChild<QPushButton *>(QStringLiteral("signInButton"));
        QVERIFY(emailField && passwordField && signIn);
        QVERIFY(!signIn->isEnabled());
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, password);
        QVERIFY(signIn->isEnabled());
        QTest::mouseClick(signIn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::home), kRouteTimeoutMs);
        QCOMPARE(launch.subscribedAs, QStringList{*userId});
        QCOMPARE(launch.analytics().events().size(), 1);
        QCOMPARE(launch.analytics().events().first().name, QStringLiteral("User Logged In"));
        BackendAdmin::request("DELETE", QStringLiteral("users/") + *userId);
    }

    // A failed initialisation is printed and skips no other; the splash still runs its own
    // logic and, when that fails too, goes on to the sign-in screen.
    void failedInitialisationIsPrintedAndStartupGoesOn_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("output");
        QTest::newRow("sidebar state") << "sidebar"
                                       << "Startup error: the Keychain is locked\n";
        QTest::newRow("analytics") << "analytics"
                                   << "Startup error: Exception: no project token\n";
        QTest::newRow("backend client") << "backend"
                                        << "Startup error: Exception: backend settings unreadable\n"
                                           "Startup error: Exception: backend settings unreadable\n";
    }

    void failedInitialisationIsPrintedAndStartupGoesOn()
    {
        KORVALEN_REQUIRE_BACKEND();
        QFETCH(QString, failing);
        QFETCH(QString, output);
        auto analytics = failing == QStringLiteral("analytics") ? std::make_shared<FailingAnalytics>()
                                                                : std::make_shared<RecordingAnalyticsService>();
        Launch launch(launchConfig(keychainService()), analytics);
        if (failing == QStringLiteral("sidebar")) {
            launch.locator.registerLazySingleton<SecureStorageService>(
                [] { return std::make_shared<SecureStorageService>(std::make_shared<LockedBackend>()); });
        } else if (failing == QStringLiteral("backend")) {
            launch.locator.registerLazySingleton<ParseService>([]() -> std::shared_ptr<ParseService> {
                throw Exception(QStringLiteral("backend settings unreadable"));
            });
        }
        StdoutCapture out;
        launch.start();
        QTRY_COMPARE_WITH_TIMEOUT(launch.route(), QString(AppRoutes::login), kRouteTimeoutMs);
        QCOMPARE(applicationOutput(out.text()), output);
        // The steps after the failed one ran.
        if (failing != QStringLiteral("analytics"))
            QCOMPARE(launch.analytics().initializeCount(), 1);
        if (failing == QStringLiteral("sidebar"))
            QVERIFY(launch.locator.get<ParseService>().client());
        QVERIFY(launch.analytics().events().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    ensurePrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "startup_test.moc"
