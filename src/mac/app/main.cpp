#include "core/services/app_routes.h"
#include "core/services/config.h"
#include "core/services/navigation_service.h"
#include "core/utils/startup_error.h"
#include "mac/app/korvalen_mac_app.h"

#include <QApplication>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Stands in for StartupViewModel::runStartupLogic until the backend client lands: it keeps
// the splash up for its 500 ms and goes on to the sign-in screen.
QCoro::Task<> placeholderStartupLogic(NavigationService *navigation)
{
    co_await QCoro::sleepFor(500ms);
    navigation->replaceWith(AppRoutes::login);
}

QCoro::Task<> startUp(NavigationService &navigation, std::unique_ptr<KorvalenMacApp> &root)
{
    // setupLocator(): the registrations, in their order, outside any guard, so that a failed
    // initialisation never leaves the locator empty. ThemeService then hears of each switch:
    //   connect(&MacosTheme::instance(), &MacosTheme::changed, &themeService, &ThemeService::notifyListeners);

    // The initialisations, each guarded on its own so that one failure skips no other:
    //   co_await runStartupStep([]() -> QCoro::Task<> { co_await sidebarService.initialize(); });
    //   co_await runStartupStep([]() -> QCoro::Task<> { co_await parseService.initialize(); });
    //   co_await runStartupStep([]() -> QCoro::Task<> { co_await analyticsService.initialize(); });

    // The root starts in every case. The splash runs StartupViewModel::runStartupLogic here
    // once it exists: [&vm] { return vm.runStartupLogic(); }.
    StartupView::Logic startupLogic = [&navigation] { return placeholderStartupLogic(&navigation); };
    root = std::make_unique<KorvalenMacApp>(navigation, AppRouter(navigation, std::move(startupLogic)));
    root->start();
    co_return;
}

} // namespace

int main(int argc, char *argv[])
{
    int configExitCode = 0;
    const std::optional<Config> config = Config::fromCommandLine(argc, argv, configExitCode);
    if (!config)
        return configExitCode;
    config->applyPlatformWebHosts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvalen"));
    QApplication::setOrganizationName(QStringLiteral("Korvalen"));

    NavigationService navigation;
    std::unique_ptr<KorvalenMacApp> root;
    // Starts at once and runs until its first wait; the rest follows in the event loop.
    QCoro::Task<> startup = startUp(navigation, root);
    const int code = QApplication::exec();
    root.reset();
    return code;
}
