/*
 * Wires the macOS application together. setupLocator registers a factory for each service under
 * the type it is looked up by. initializeServices runs the initialisation of three of those
 * services together, and buildApplicationRoot gives the router closures that fetch services from
 * the locator whenever a screen or the startup run needs them. The locator is held by reference or
 * pointer throughout, so it must outlive the root and every closure made here. The other functions
 * look up services that setupLocator registers.
 */
#include "mac/app/app_startup.h"

#include "core/services/agent_service.h"
#include "core/services/analytics_service.h"
#include "core/services/app_lifecycle.h"
#include "core/services/bitbucket_api_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/config.h"
#include "core/services/dialog_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/github_api_service.h"
#include "core/services/gitlab_api_service.h"
#include "core/services/http_analytics_service.h"
#include "core/services/ip_address_service.h"
#include "core/services/keychain_key_value_backend.h"
#include "core/services/keychain_session_store.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/session_expiry.h"
#include "core/services/sidebar_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/services/storage_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/utils/startup_error.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/signup_view_model.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/located_panes.h"
#include "mac/app/macos_dialog_service.h"
#include "mac/app/main_window.h"
#include "mac/app/quit_guard.h"
#include "mac/app/service_locator.h"
#include "mac/services/local_desktop_notifier.h"
#include "mac/services/web_auth_window.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/login/login_view.h"
#include "mac/ui/views/signup/signup_view.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>

namespace {

// Only the ids, the key and the two URLs come from the configuration; other fields, such as
// requestTimeout and maxReplyBytes, keep their default values.
parse::ClientSettings backendSettings(const Config &config)
{
    parse::ClientSettings settings;
    settings.applicationId = config.backendApplicationId;
    settings.clientKey = config.backendClientKey;
    settings.serverUrl = QUrl(config.backendServerUrl);
    settings.liveQueryUrl = QUrl(config.backendLiveQueryUrl);
    return settings;
}

// Copies the GitHub OAuth values, the GitLab and Bitbucket API addresses and the two token pages;
// only the token pages are turned into QUrl here.
GitAuthService::Settings gitAuthSettings(const Config &config)
{
    GitAuthService::Settings settings;
    settings.github.clientId = config.githubClientId;
    settings.github.clientSecret = config.githubClientSecret;
    settings.github.oauthUrl = config.githubOAuthUrl;
    settings.github.apiUrl = config.githubApiUrl;
    settings.gitlabApiUrl = config.gitlabApiUrl;
    settings.bitbucketApiUrl = config.bitbucketApiUrl;
    settings.gitlabTokenPageUrl = QUrl(config.gitlabTokenPageUrl);
    settings.bitbucketTokenPageUrl = QUrl(config.bitbucketTokenPageUrl);
    return settings;
}

// Keeps a session that the backend refuses from lingering on screen.
void followSessionExpiryOnce(ServiceLocator &locator)
{
    // All three lookups share one try, so when any of them throws, none is passed on and the
    // expiry handling is not set up for this run.
    try {
        followSessionExpiry(locator.get<ParseService>(), locator.get<NotificationService>(),
                            locator.get<NavigationService>());
    } catch (const std::exception &) {
        // A service that cannot be built was reported by its start-up step; start anyway.
    }
}

QCoro::Task<> runStartupViewModel(ServiceLocator *locator, StartupViewModel::NotificationSubscriber subscribe,
                                  std::chrono::milliseconds splashDelay)
{
    // The splash is already shown; the services initialise behind it, before anything is
    // asked of them. The Keychain answers one request at a time, so their reads take a while:
    // the splash's minimum time counts from here and covers them.
    QElapsedTimer shown;
    shown.start();
    co_await initializeServices(*locator);
    // Set up after initializeServices has finished and before the view model starts navigating.
    followSessionExpiryOnce(*locator);
    // The remaining splash time is clamped at zero: with a 1500 ms delay and 400 ms spent
    // initialising, 1100 ms are left; after 2000 ms of initialisation, 0.
    const std::chrono::milliseconds left =
        std::max(splashDelay - std::chrono::milliseconds(shown.elapsed()), std::chrono::milliseconds(0));
    // The view model lives for this one run; the splash goes when the route is replaced.
    StartupViewModel viewModel(locator->get<NavigationService>(), locator->get<ParseService>(), std::move(subscribe),
                               locator->get<AnalyticsService>(), left);
    // The view model lives in the coroutine frame, so it stays alive across this await and is
    // destroyed once runStartupLogic has finished.
    co_await viewModel.runStartupLogic();
}

} // namespace

// The single keychain backend is shared, through shared_ptr copies held by the factories, by the
// secure storage service and by every session store made for ParseService. Factories capturing
// &locator need the locator to outlive every lookup that runs them.
void setupLocator(ServiceLocator &locator, const Config &config)
{
    // One secure store under the configured service name: the storage service's entries and
    // the backend session.
    const auto keychain = std::make_shared<KeychainKeyValueBackend>(config.keychainServiceName);

    // The secure storage service receives the shared keychain and the configured web hosts, both
    // captured by value.
    locator.registerLazySingleton<SecureStorageService>(
        [keychain, hosts = config.webHosts()] { return std::make_shared<SecureStorageService>(keychain, hosts); });
    // The very instance registered above, under its interface.
    locator.registerLazySingleton<StorageService>([&locator] {
        // The no-op deleter makes this a non-owning pointer: the SecureStorageService registration
        // keeps ownership, and the StorageService lookup yields that same object.
        return std::shared_ptr<StorageService>(&locator.get<SecureStorageService>(), [](StorageService *) {});
    });
    const parse::ClientSettings settings = backendSettings(config);
    locator.registerLazySingleton<ParseService>([&locator, keychain, settings] {
        // The session store lives as long as the service that uses it.
        auto sessionStore = std::make_shared<KeychainSessionStore>(keychain);
        // ParseService receives the session store by reference, so the store has to outlive the
        // service.
        auto *service = new ParseService(locator.get<SecureStorageService>(), *sessionStore, settings);
        // The deleter captures sessionStore, so the store is released only when the deleter itself
        // is destroyed, after it has deleted the ParseService that refers to it.
        return std::shared_ptr<ParseService>(service, [sessionStore](ParseService *p) { delete p; });
    });
    locator.registerLazySingleton<NavigationService>([] { return std::make_shared<NavigationService>(); });
    locator.registerLazySingleton<DialogService>([] { return std::make_shared<MacosDialogService>(); });
    // The snackbar service: nothing in the application shows snackbars, so none is made.
    locator.registerLazySingleton<ThemeService>([] {
        auto theme = std::make_shared<ThemeService>();
        // The theme service notifies its listeners on every system theme change; with theme.get()
        // as the receiver, the connection ends when the service is destroyed.
        QObject::connect(&MacosTheme::instance(), &MacosTheme::changed, theme.get(), &ThemeService::notifyListeners);
        return theme;
    });
    locator.registerLazySingleton<SidebarService>(
        [&locator] { return std::make_shared<SidebarService>(locator.get<SecureStorageService>()); });
    // The window the GitHub sign-in opens; the sign-in services below share it.
    locator.registerLazySingleton<WebAuthenticator>([] { return std::make_shared<WebAuthWindow>(); });
    // The sign-in settings are copied by value into each factory below, so they all see the same
    // values.
    const GitAuthService::Settings auth = gitAuthSettings(config);
    // The three sign-in services on their own; GitAuthService builds its own three.
    locator.registerLazySingleton<GithubAuthService>(
        [&locator, auth] { return std::make_shared<GithubAuthService>(auth.github, locator.get<WebAuthenticator>()); });
    locator.registerLazySingleton<BitbucketAuthService>(
        [auth] { return std::make_shared<BitbucketAuthService>(auth.bitbucketApiUrl); });
    locator.registerLazySingleton<GitlabAuthService>(
        [auth] { return std::make_shared<GitlabAuthService>(auth.gitlabApiUrl); });
    locator.registerLazySingleton<GitAuthService>(
        [&locator, auth] { return std::make_shared<GitAuthService>(auth, locator.get<WebAuthenticator>()); });
    locator.registerLazySingleton<GithubApiService>(
        [url = config.githubApiUrl] { return std::make_shared<GithubApiService>(url); });
    locator.registerLazySingleton<BitbucketApiService>(
        [url = config.bitbucketApiUrl] { return std::make_shared<BitbucketApiService>(url); });
    locator.registerLazySingleton<GitlabApiService>(
        [url = config.gitlabApiUrl] { return std::make_shared<GitlabApiService>(url); });
    locator.registerLazySingleton<GitApiService>(
        [github = config.githubApiUrl, gitlab = config.gitlabApiUrl, bitbucket = config.bitbucketApiUrl] {
            return std::make_shared<GitApiService>(github, gitlab, bitbucket);
        });
    locator.registerLazySingleton<GitCliService>([] { return std::make_shared<GitCliService>(); });
    // Registered under VendorApiService but built as CloudVendorApiService, so lookups through the
    // interface get that implementation; it uses the same backend settings as ParseService.
    locator.registerLazySingleton<VendorApiService>([&locator, settings] {
        return std::make_shared<CloudVendorApiService>(locator.get<ParseService>(), settings);
    });
    locator.registerLazySingleton<AgentService>([&locator] {
        return std::make_shared<AgentService>(locator.get<ParseService>(), locator.get<GitApiService>(),
                                              locator.get<VendorApiService>());
    });
    // The application's lifecycle, which the notifications (and analytics) follow.
    locator.registerLazySingleton<AppLifecycle>([] { return std::make_shared<AppLifecycle>(qGuiApp); });
    // Lookups of the DesktopNotifier interface get the local implementation.
    locator.registerLazySingleton<DesktopNotifier>([] { return std::make_shared<LocalDesktopNotifier>(); });
    // NotificationService combines the backend, the desktop notifier and the application
    // lifecycle, which its factory looks up when it runs.
    locator.registerLazySingleton<NotificationService>([&locator] {
        return std::make_shared<NotificationService>(locator.get<ParseService>(), locator.get<DesktopNotifier>(),
                                                     locator.get<AppLifecycle>());
    });
    locator.registerLazySingleton<IpAddressService>(
        [url = config.ipEchoUrl] { return std::make_shared<IpAddressService>(url); });
    // The analytics token and address are filled in here and copied by value into the factory.
    HttpAnalyticsService::Settings analytics;
    analytics.token = config.analyticsToken;
    analytics.apiUrl = config.analyticsApiUrl;
    // Lookups of AnalyticsService get the HTTP implementation, which uses the secure storage, the
    // IP address service and the lifecycle looked up when the factory runs.
    locator.registerLazySingleton<AnalyticsService>([&locator, analytics] {
        return std::make_shared<HttpAnalyticsService>(analytics, locator.get<SecureStorageService>(),
                                                      locator.get<IpAddressService>(), locator.get<AppLifecycle>());
    });
    TutorialService::Settings tutorial;
    tutorial.repositoryOwner = config.tutorialRepositoryOwner;
    tutorial.botEmail = config.tutorialBotEmail;
    tutorial.githubWebHost = config.githubWebHost;
    // The tutorial settings are filled in just above and copied by value into this factory.
    locator.registerLazySingleton<TutorialService>([&locator, tutorial] {
        return std::make_shared<TutorialService>(locator.get<GitApiService>(), locator.get<ParseService>(),
                                                 locator.get<SecureStorageService>(), tutorial);
    });
    locator.registerLazySingleton<StagedFileStorageService>(
        [] { return std::make_shared<StagedFileStorageService>(); });
}

QCoro::Task<> initializeServices(ServiceLocator &locator)
{
    // Each lookup is inside its step, so a service that cannot be built is a failed step too.
    // The steps read independent entries: each starts at once and they are awaited together.
    QCoro::Task<> sidebar =
        runStartupStep([&locator]() -> QCoro::Task<> { co_await locator.get<SidebarService>().initialize(); });
    QCoro::Task<> backend =
        runStartupStep([&locator]() -> QCoro::Task<> { co_await locator.get<ParseService>().initialize(); });
    QCoro::Task<> analytics =
        runStartupStep([&locator]() -> QCoro::Task<> { co_await locator.get<AnalyticsService>().initialize(); });
    // The tasks already exist when these awaits run, so the order of the awaits does not order the
    // work; initializeServices finishes only once all three have finished.
    co_await sidebar;
    co_await backend;
    co_await analytics;
}

StartupViewModel::NotificationSubscriber notificationSubscriber(ServiceLocator &locator)
{
    // The subscriber looks NotificationService up only when it is called, so making it here does
    // not touch that service.
    return [&locator] { return locator.get<NotificationService>().subscribe(); };
}

StartupView::Logic startupLogic(ServiceLocator &locator, StartupViewModel::NotificationSubscriber subscribe,
                                std::chrono::milliseconds splashDelay)
{
    // The locator is held by pointer and the subscriber and delay by value, so each run starts a
    // new runStartupViewModel coroutine with its own copy of the subscriber.
    return [locator = &locator, subscribe = std::move(subscribe), splashDelay] {
        return runStartupViewModel(locator, subscribe, splashDelay);
    };
}

AppRouter::Screens locatedScreens(ServiceLocator &locator, StartupViewModel::NotificationSubscriber subscribe,
                                  QString rightsNotice)
{
    AppRouter::Screens screens;
    // Each call makes a new view model and view, so every time the login route is built it starts
    // from a new view model.
    screens.login = [locator = &locator, subscribe = std::move(subscribe)](QWidget *parent) -> QWidget * {
        auto *viewModel = new LoginViewModel(locator->get<NavigationService>(), locator->get<ParseService>(),
                                             locator->get<AnalyticsService>(), subscribe);
        return new LoginView(viewModel, parent);
    };
    screens.signup = [locator = &locator](QWidget *parent) -> QWidget * {
        auto *viewModel = new SignupViewModel(locator->get<NavigationService>(), locator->get<DialogService>(),
                                              locator->get<ParseService>(), locator->get<AnalyticsService>());
        return new SignupView(viewModel, parent);
    };
    // The notice is moved into the home builder and given to buildHomeScreen each time the home
    // screen is built.
    screens.home = [locator = &locator, rightsNotice = std::move(rightsNotice)](QWidget *parent) -> QWidget * {
        return buildHomeScreen(*locator, rightsNotice, parent);
    };
    return screens;
}

std::unique_ptr<KorvalenMacApp> buildApplicationRoot(ServiceLocator &locator, QString rightsNotice)
{
    NavigationService &navigation = locator.get<NavigationService>();
    // The startup logic and the login screen each keep a copy of this one subscriber.
    const StartupViewModel::NotificationSubscriber subscribe = notificationSubscriber(locator);
    auto root =
        std::make_unique<KorvalenMacApp>(navigation,
                                         AppRouter(navigation, startupLogic(locator, subscribe),
                                                   locatedScreens(locator, subscribe, std::move(rightsNotice))));
    // The window's quit guard consults AgentService through QuitGuard::askWithAlert and is handed
    // root.get(), so it can only be made once the root exists.
    root->window()->setQuitGuard(new QuitGuard(locator.get<AgentService>(), &QuitGuard::askWithAlert, {}, root.get()));
    return root;
}
