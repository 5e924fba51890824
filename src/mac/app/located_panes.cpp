/*
 * Wires the screens of the home and repository windows to the services in the locator. Each pane
 * is a factory lambda that looks up its services only when the pane is built, creates a view model
 * over them and wraps it in its view; two shared helpers build the account and settings panes for
 * both windows. buildHomeScreen gathers both sets of panes with the sidebar, notifications and
 * prompts into one HomeView.
 */
#include "mac/app/located_panes.h"

#include "core/services/agent_service.h"
#include "core/services/analytics_service.h"
#include "core/services/dialog_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/services/storage_service.h"
#include "core/services/theme_service.h"
#include "core/services/tutorial_service.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/commit_view_model.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "core/viewmodels/review_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "core/viewmodels/welcome_view_model.h"
#include "mac/app/service_locator.h"
#include "mac/app/simple_log_printer.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/accounts/account_view.h"
#include "mac/ui/views/commits/commit_view.h"
#include "mac/ui/views/home/home_view.h"
#include "mac/ui/views/home/home_view_prompts.h"
#include "mac/ui/views/pull_requests/pull_request_view.h"
#include "mac/ui/views/review/review_view.h"
#include "mac/ui/views/settings/settings_view.h"
#include "mac/ui/views/welcome/welcome_view.h"

namespace {

// Both windows' account panes come from here; the web hosts are read from the same secure storage
// the view model is given.
QWidget *accountPane(ServiceLocator &locator, QWidget *parent)
{
    SecureStorageService &storage = locator.get<SecureStorageService>();
    auto *viewModel = new AccountViewModel(locator.get<NavigationService>(), locator.get<ParseService>(), storage,
                                           &locator.get<NotificationService>(), storage.webHosts());
    return new AccountView(viewModel, locator.get<ParseService>(), AccountView::AddAccount(), {}, {}, parent);
}

// Settings for the home window get empty inputs, while the repository window fills them from its
// context; the web hosts are set after the view model is made.
QWidget *settingsPane(ServiceLocator &locator, SettingsViewInputs inputs, const QString &rightsNotice, QWidget *parent)
{
    auto *viewModel = new SettingsViewModel(locator.get<ThemeService>(), locator.get<AnalyticsService>(),
                                            locator.get<SecureStorageService>(), locator.get<ParseService>());
    viewModel->setWebHosts(locator.get<SecureStorageService>().webHosts());
    return new SettingsView(std::move(inputs), viewModel, rightsNotice, {}, parent);
}

} // namespace

RepositoryPanes locatedRepositoryPanes(ServiceLocator &locator, QString rightsNotice)
{
    RepositoryPanes panes = RepositoryPanes::placeholders();
    // The factories keep a pointer to the locator, not its services, so the locator must outlive
    // every pane they build, and each service is first built when a pane needs it.
    ServiceLocator *services = &locator;
    panes.commits = [services](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        auto *viewModel = new CommitViewModel(
            context.repository, context.account, context.localPath,
            CommitViewModel::Services{services->get<GitApiService>(), services->get<GitCliService>(),
                                      services->get<ParseService>(), services->get<AgentService>(),
                                      services->get<StagedFileStorageService>(), services->get<DialogService>()});
        auto *view = new CommitView(viewModel, {}, parent);
        // Without a review callback the commit pane offers no way to the review screen; with one,
        // both the view model's new staged review and the view's own request lead there, and the
        // connections end with the view.
        if (context.onNavigateToReview) {
            QObject::connect(viewModel, &CommitViewModel::stagedReviewCreated, view, context.onNavigateToReview);
            QObject::connect(view, &CommitView::navigateToReview, view, context.onNavigateToReview);
        }
        return view;
    };
    panes.pullRequests = [services](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        auto *viewModel = new PullRequestViewModel(context.account, context.repository, services->get<GitApiService>());
        return new PullRequestView(viewModel, parent);
    };
    // The review screen's dialogs live as long as the window's panes.
    std::shared_ptr<ReviewDialogs> dialogs = makeReviewDialogs();
    // Every review pane shares the one set of dialogs captured here, which lives while any copy of
    // this factory does.
    panes.reviews = [services, dialogs](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
        // The view model goes to the view as a unique pointer, so the view holds it; the tutorial
        // and staged file services go in as pointers.
        auto viewModel = std::make_unique<ReviewViewModel>(
            context.account, context.repository,
            ReviewViewModel::Services{services->get<ParseService>(), services->get<GitApiService>(),
                                      services->get<AgentService>(), services->get<NotificationService>(),
                                      services->get<AnalyticsService>(), &services->get<TutorialService>(),
                                      &services->get<StagedFileStorageService>()});
        auto *view = new ReviewView(std::move(viewModel), *dialogs, services->get<ParseService>(),
                                    context.initialReviewId, parent);
        view->attachTutorial(services->get<TutorialService>());
        return view;
    };
    panes.accounts = [services](const RepositoryPaneContext &, QWidget *parent) {
        return accountPane(*services, parent);
    };
    // The notice is moved into the lambda once and then passed by reference to each settings pane
    // it builds.
    panes.settings = [services, rightsNotice = std::move(rightsNotice)](const RepositoryPaneContext &context,
                                                                        QWidget *parent) {
        const PlatformWebHosts &hosts = services->get<SecureStorageService>().webHosts();
        SettingsViewInputs inputs;
        inputs.userRepository = context.userRepository;
        inputs.repositoryUrl = context.repository.url;
        inputs.displayName = context.repository.name;
        inputs.localPath = context.localPath;
        // A repository without an account shows an empty account name.
        inputs.accountName = context.account ? context.account->getAccountName(hosts) : QString();
        inputs.platform = context.repository.platform;
        inputs.isPrivate = context.repository.isPrivate;
        // The callbacks pass through unchanged, so settings reports name, path and account
        // changes, closing and removal straight to the repository window.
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
    panes.welcome = [services](const HomePaneContext &context, QWidget *parent) -> QWidget * {
        auto *viewModel = new WelcomeViewModel(services->get<GitApiService>(), services->get<StorageService>(),
                                               services->get<TutorialService>());
        // The welcome view reports the review id before the account, while the context callback
        // takes the account first; the lambda swaps them, and does nothing when the window gave no
        // callback.
        auto tutorialStarted = [open = context.onTutorialStarted](Repository repository, QString reviewId,
                                                                  std::optional<Account> account) {
            if (open)
                open(std::move(repository), std::move(account), std::move(reviewId));
        };
        return new WelcomeView(viewModel, context.onOpenRepository, tutorialStarted, {}, parent);
    };
    panes.accounts = [services](const HomePaneContext &, QWidget *parent) { return accountPane(*services, parent); };
    panes.settings = [services, rightsNotice = std::move(rightsNotice)](const HomePaneContext &, QWidget *parent) {
        return settingsPane(*services, {}, rightsNotice, parent);
    };
    return panes;
}

QWidget *buildHomeScreen(ServiceLocator &locator, QString rightsNotice, QWidget *parent)
{
    SecureStorageService &storage = locator.get<SecureStorageService>();
    GitAuthService &auth = locator.get<GitAuthService>();
    TutorialService *tutorial = &locator.get<TutorialService>();
    // Translates the tutorial service's answer into the view model's type; no running tutorial
    // gives an empty optional.
    HomeViewModel::TutorialCheck activeTutorial =
        [tutorial]() -> QCoro::Task<std::optional<HomeViewModel::ActiveTutorial>> {
        const std::optional<TutorialStartResult> running = co_await tutorial->checkForActiveTutorial();
        if (!running)
            co_return std::nullopt;
        co_return HomeViewModel::ActiveTutorial{running->repository, running->reviewId, running->account};
    };
    auto *viewModel = new HomeViewModel(HomeViewModel::Services{
        locator.get<ParseService>(), storage, auth, locator.get<GitApiService>(), locator.get<AnalyticsService>(),
        storage.webHosts(), std::move(activeTutorial), getLogger()});
    HomeView::Parts parts;
    // The notice is copied for the home panes before it is moved into the repository panes;
    // swapping these two lines would hand the home panes a moved-from string.
    parts.homePanes = locatedHomePanes(locator, rightsNotice);
    parts.repositoryPanes = locatedRepositoryPanes(locator, std::move(rightsNotice));
    parts.sidebar = &locator.get<SidebarService>();
    parts.notifications = &locator.get<NotificationService>();
    // The prompts factory holds references to the auth and storage singletons, which stay valid
    // until the locator is reset.
    parts.prompts = [&auth, &storage](QWidget *window) -> HomePrompts * {
        return new HomeViewPrompts(window, auth, storage, storage.webHosts());
    };
    return new HomeView(viewModel, std::move(parts), parent);
}
