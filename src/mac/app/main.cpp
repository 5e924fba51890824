#include "core/services/config.h"
#include "core/utils/detached_task.h"
#include "core/utils/logger.h"
#include "mac/app/app_startup.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/main_window.h"
#include "mac/app/quit_guard.h"
#include "mac/app/service_locator.h"
#include "mac/app/termination_signals.h"
#include "mac/services/web_auth_window.h"

#include <QApplication>
#include <QPointer>

#include <memory>

int main(int argc, char *argv[])
{
    int configExitCode = 0;
    const std::optional<Config> config = Config::fromCommandLine(argc, argv, configExitCode);
    if (!config)
        return configExitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvalen"));
    QApplication::setOrganizationName(QStringLiteral("Korvalen"));
    quitOnTerminationSignals();

    // The registrations stand outside any guard, so a failed initialisation never leaves
    // the locator empty; nothing is built before its first lookup.
    ServiceLocator &services = locator();
    setupLocator(services, *config);

    std::unique_ptr<KorvalenMacApp> root = buildApplicationRoot(services, config->rightsNotice);
    // The splash shows at once; its logic runs the initialisations before it asks whether
    // anyone is signed in.
    // A signal ends the agent runs of this application first, as Quit does, without asking.
    setTerminationHandler([guard = QPointer<QuitGuard>(root->window()->quitGuard())] {
        if (guard)
            startDetached(guard->quitWithoutAsking(), QStringLiteral("Quitting"), Logger("korvalen.app"));
        else
            QCoreApplication::quit();
    });
    root->start();
    const int code = QApplication::exec();
    root.reset();
    // The services go while the application object is still there.
    services.reset();
    return code;
}
