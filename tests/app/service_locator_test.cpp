// The locator's lazy singletons, and the application's registrations over it.
#include "core/services/agent_service.h"
#include "core/services/analytics_service.h"
#include "core/services/bitbucket_api_service.h"
#include "core/services/config.h"
#include "core/services/dialog_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/github_api_service.h"
#include "core/services/gitlab_api_service.h"
#include "core/services/http_analytics_service.h"
#include "core/services/ip_address_service.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/services/storage_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/services/vendor_api_service.h"
#include "mac/app/app_startup.h"
#include "mac/app/service_locator.h"
#include "mac/ui/common/macos_theme.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Writes its name into a shared log when it goes, so the log must outlive the locator.
struct Tracked {
    Tracked(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
    // The destructor appends the name to the log, so the log's order is the order of destruction
    // that resetDestroysNewestFirst checks.
    ~Tracked() { m_log << m_name; }
    QStringList &m_log;
    QString m_name;
};
// Two distinct types, so the locator, which looks services up by type, keeps them as separate
// registrations.
struct First : Tracked {
    using Tracked::Tracked;
};
struct Second : Tracked {
    using Tracked::Tracked;
};

Config testConfig()
{
    // Builds the configuration from its own environment rather than the process's, so setupLocator
    // gets the same values on every machine.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVALEN_BACKEND_APPLICATION_ID"), QStringLiteral("app"));
    environment.insert(QStringLiteral("KORVALEN_BACKEND_CLIENT_KEY"), QStringLiteral("client-key"));
    environment.insert(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"), QStringLiteral("http://127.0.0.1:9/parse"));
    environment.insert(QStringLiteral("KORVALEN_BACKEND_LIVE_QUERY_URL"), QStringLiteral("ws://127.0.0.1:9/parse"));
    environment.insert(QStringLiteral("KORVALEN_KEYCHAIN_SERVICE_NAME"), QStringLiteral("korvalen-locator-test"));
    return Config::load(QString(), environment);
}

// Looks `T` up twice: built once, the same instance both times.
template <typename T>
bool buildsOneInstance(ServiceLocator &locator)
{
    // Returns false when T is already built, so a true result proves that this lookup built it,
    // not an earlier one.
    if (locator.isBuilt<T>())
        return false;
    T *first = &locator.get<T>();
    return locator.isBuilt<T>() && first == &locator.get<T>();
}

} // namespace

class ServiceLocatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void factoryRunsOnFirstLookupOnly()
    {
        QStringList log;
        ServiceLocator locator;
        int built = 0;
        // The factory counts its calls: registering builds nothing, and only the first get runs
        // it.
        locator.registerLazySingleton<First>([&] {
            ++built;
            return std::make_shared<First>(log, QStringLiteral("first"));
        });
        QCOMPARE(built, 0);
        First *instance = &locator.get<First>();
        QCOMPARE(&locator.get<First>(), instance);
        QCOMPARE(built, 1);
    }

    // A service goes before the services it was built from.
    void resetDestroysNewestFirst()
    {
        QStringList log;
        {
            ServiceLocator locator;
            // Second's factory looks up First, so First finishes building inside Second's build
            // even though Second was registered first. Second is therefore the newest, and the log
            // reads "second", "first".
            locator.registerLazySingleton<Second>([&] {
                locator.get<First>();
                return std::make_shared<Second>(log, QStringLiteral("second"));
            });
            locator.registerLazySingleton<First>([&] { return std::make_shared<First>(log, QStringLiteral("first")); });
            locator.get<Second>();
        }
        QCOMPARE(log, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    }

    void wiringFaultsAreReported()
    {
        QStringList log;
        ServiceLocator locator;
        // Looking up a type that was never registered throws ServiceNotRegistered.
        QVERIFY_THROWS_EXCEPTION(ServiceNotRegistered, locator.get<First>());

        // A factory that fails builds nothing and may be tried again.
        bool fail = true;
        locator.registerLazySingleton<First>([&]() -> std::shared_ptr<First> {
            if (fail)
                throw std::runtime_error("keychain locked");
            return std::make_shared<First>(log, QStringLiteral("first"));
        });
        // The factory's std::runtime_error passes out of get unchanged, and the type stays
        // unbuilt.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, locator.get<First>());
        QVERIFY(!locator.isBuilt<First>());
        fail = false;
        // The same registration is run again and now succeeds.
        locator.get<First>();

        // Registering a built service again would leave its users with a dead reference.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, locator.registerLazySingleton<First>([&] {
            return std::make_shared<First>(log, QStringLiteral("again"));
        }));

        // A service that needs itself is a fault, not endless recursion.
        locator.registerLazySingleton<Second>([&] {
            locator.get<Second>();
            return std::make_shared<Second>(log, QStringLiteral("second"));
        });
        QVERIFY_THROWS_EXCEPTION(std::logic_error, locator.get<Second>());
    }

    // Before its first lookup a registration can be replaced, as tests do with their fakes.
    void laterRegistrationReplacesAnUnbuiltOne()
    {
        QStringList log;
        ServiceLocator locator;
        locator.registerLazySingleton<First>([&] { return std::make_shared<First>(log, QStringLiteral("real")); });
        // A second registration before any lookup replaces the first, so get builds the "fake"
        // one.
        locator.registerLazySingleton<First>([&] { return std::make_shared<First>(log, QStringLiteral("fake")); });
        QCOMPARE(locator.get<First>().m_name, QStringLiteral("fake"));
    }

    void applicationServicesAreLazySingletons()
    {
        ServiceLocator locator;
        // Order matters here: buildsOneInstance fails for a type that is already built, so each
        // service must be checked before any service that builds it as a dependency.
        setupLocator(locator, testConfig());
        QVERIFY(buildsOneInstance<SecureStorageService>(locator));
        QVERIFY(buildsOneInstance<ParseService>(locator));
        QVERIFY(buildsOneInstance<NavigationService>(locator));
        QVERIFY(buildsOneInstance<DialogService>(locator));
        QVERIFY(buildsOneInstance<ThemeService>(locator));
        QVERIFY(buildsOneInstance<SidebarService>(locator));
        QVERIFY(buildsOneInstance<GithubAuthService>(locator));
        QVERIFY(buildsOneInstance<BitbucketAuthService>(locator));
        QVERIFY(buildsOneInstance<GitlabAuthService>(locator));
        QVERIFY(buildsOneInstance<GitAuthService>(locator));
        QVERIFY(buildsOneInstance<GithubApiService>(locator));
        QVERIFY(buildsOneInstance<BitbucketApiService>(locator));
        QVERIFY(buildsOneInstance<GitlabApiService>(locator));
        QVERIFY(buildsOneInstance<GitApiService>(locator));
        QVERIFY(buildsOneInstance<GitCliService>(locator));
        QVERIFY(buildsOneInstance<VendorApiService>(locator));
        QVERIFY(buildsOneInstance<AgentService>(locator));
        QVERIFY(buildsOneInstance<NotificationService>(locator));
        QVERIFY(buildsOneInstance<IpAddressService>(locator));
        QVERIFY(buildsOneInstance<AnalyticsService>(locator));
        // The application sends its events; the recording stand-in is for tests only.
        QVERIFY(dynamic_cast<HttpAnalyticsService *>(&locator.get<AnalyticsService>()));
        QVERIFY(buildsOneInstance<TutorialService>(locator));
        QVERIFY(buildsOneInstance<StagedFileStorageService>(locator));
        // Not signed in and not connected until start-up says so.
        QVERIFY(!locator.get<ParseService>().client());
        QVERIFY(!locator.get<SidebarService>().isCollapsed());
    }

    void storageServiceIsTheSecureStorageService()
    {
        ServiceLocator locator;
        setupLocator(locator, testConfig());
        StorageService &storage = locator.get<StorageService>();
        // Both lookups give the same object. StorageService is registered as the
        // SecureStorageService instance, compared after the upcast.
        QCOMPARE(&storage, static_cast<StorageService *>(&locator.get<SecureStorageService>()));
    }

    // The settings screen hears of an appearance switch through the theme service.
    void themeServiceFollowsTheAppearance()
    {
        MacosTheme::instance().install();
        ServiceLocator locator;
        setupLocator(locator, testConfig());
        // The spy is attached before the override changes, so it catches the single emission.
        QSignalSpy changed(&locator.get<ThemeService>(), &ThemeService::changed);
        // Picks the brightness opposite to the current one, so the override is a real change and
        // emits once.
        const Brightness other =
            MacosTheme::instance().brightness() == Brightness::dark ? Brightness::light : Brightness::dark;
        MacosTheme::instance().setBrightnessOverride(other);
        QCOMPARE(changed.count(), 1);
        // Clearing the override returns the theme to its own brightness for the tests that follow.
        MacosTheme::instance().setBrightnessOverride(std::nullopt);
    }
};

QTEST_MAIN(ServiceLocatorTest)
#include "service_locator_test.moc"
