#include "mac/app/located_panes.h"

#include "core/services/analytics_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "mac/app/service_locator.h"
#include "mac/app/simple_log_printer.h"
#include "mac/ui/views/accounts/account_view.h"
#include "mac/ui/views/home/home_view.h"
#include "mac/ui/views/home/home_view_prompts.h"
#include "mac/ui/views/settings/settings_view.h"

namespace {

QWidget *accountPane(ServiceLocator &locator, QWidget *parent)
{
    SecureStorageService &storage = locator.get<SecureStorageService>();
    auto *viewModel = new AccountViewModel(locator.get<NavigationService>(), locator.get<ParseService>(), storage,
                                           &locator.get<NotificationService>(), storage.webHosts());
    return new AccountView(viewModel, locator.get<ParseService>(), AccountView::AddAccount(), {}, {}, parent);
}

QWidget *settingsPane(ServiceLocator &locator, SettingsViewInputs inputs, const QString &rightsNotice, QWidget *parent)
{
    auto *viewModel = new SettingsViewModel(locator.get<ThemeService>(), locator.get<AnalyticsService>(),
                                            locator.get<SecureStorageService>(), locator.get<ParseService>());
    return new SettingsView(std::move(inputs), viewModel, rightsNotice, {}, parent);
}

} // namespace

RepositoryPanes locatedRepositoryPanes(ServiceLocator &locator, QString rightsNotice)
{
    RepositoryPanes panes = RepositoryPanes::placeholders();
    // The commits (CommitView), pull-request (PullRequestView) and review (ReviewView)
    // screens take the placeholders' places here, one builder each, made from the context:
    // the commits screen hands a created review on through context.onNavigateToReview
    // (CommitViewModel::stagedReviewCreated), and the review screen opens on
    // context.initialReviewId.
    ServiceLocator *services = &locator;
    panes.accounts = [services](const RepositoryPaneContext &, QWidget *parent) {
        return accountPane(*services, parent);
    };
    panes.settings = [services, rightsNotice](const RepositoryPaneContext &context, QWidget *parent) {
        const PlatformWebHosts &hosts = services->get<SecureStorageService>().webHosts();
        SettingsViewInputs inputs;
        inputs.userRepository = context.userRepository;
        inputs.repositoryUrl = context.repository.url;
        inputs.displayName = context.repository.name;
        inputs.localPath = context.localPath;
        inputs.accountName = context.account ? context.account->getAccountName(hosts) : QString();
        inputs.platform = context.repository.platform;
        inputs.isPrivate = context.repository.isPrivate;
        inputs.onDisplayNameChanged = context.onDisplayNameChanged;
        inputs.onLocalPathChanged = context.onLocalPathChanged;
        inputs.onAccountChanged = context.onAccountChanged;
        inputs.onClose = context.onClose;
        inputs.onRemove = context.onRemove;
        return settingsPane(*services, std::move(inputs), rightsNotice, parent);
    };
    return panes;
}

HomePanes locatedHomePanes(ServiceLocator &locator, QString rightsNotice)
{
    HomePanes panes = HomePanes::placeholders();
    ServiceLocator *services = &locator;
    // The welcome screen (WelcomeView) takes the placeholder's place here once its view model
    // survives the window going while a Keychain read is under way.
    panes.accounts = [services](const HomePaneContext &, QWidget *parent) { return accountPane(*services, parent); };
    panes.settings = [services, rightsNotice](const HomePaneContext &, QWidget *parent) {
        return settingsPane(*services, {}, rightsNotice, parent);
    };
    return panes;
}

QWidget *buildHomeScreen(ServiceLocator &locator, QString rightsNotice, QWidget *parent)
{
    SecureStorageService &storage = locator.get<SecureStorageService>();
    GitAuthService &auth = locator.get<GitAuthService>();
    TutorialService *tutorial = &locator.get<TutorialService>();
    HomeViewModel::TutorialCheck activeTutorial = [tutorial]() -> QCoro::Task<std::optional<HomeViewModel::ActiveTutorial>> {
        const std::optional<TutorialStartResult> running = co_await tutorial->checkForActiveTutorial();
        if (!running)
            co_return std::nullopt;
        co_return HomeViewModel::ActiveTutorial{running->repository, running->reviewId, running->account};
    };
    auto *viewModel = new HomeViewModel(HomeViewModel::Services{
        locator.get<ParseService>(), storage, auth, locator.get<GitApiService>(), locator.get<AnalyticsService>(),
        storage.webHosts(), std::move(activeTutorial), getLogger()});
    HomeView::Parts parts;
    parts.homePanes = locatedHomePanes(locator, rightsNotice);
    parts.repositoryPanes = locatedRepositoryPanes(locator, rightsNotice);
    parts.sidebar = &locator.get<SidebarService>();
    parts.notifications = &locator.get<NotificationService>();
    parts.prompts = [&auth, &storage](QWidget *window) -> HomePrompts * {
        return new HomeViewPrompts(window, auth, storage);
    };
    return new HomeView(viewModel, std::move(parts), parent);
}
