/*
 * Builds and starts the application root: the constructor sets the default locale and theme and
 * makes the main window over the router, then start() shows it and navigates to the startup route
 * through clearStackAndShow.
 */
#include "mac/app/korvalen_mac_app.h"

#include "core/services/app_routes.h"
#include "core/utils/startup_error.h"
#include "mac/app/main_window.h"
#include "mac/app/native_window.h"
#include "mac/ui/common/macos_theme.h"

#include <QLocale>

KorvalenMacApp::KorvalenMacApp(NavigationService &navigation, AppRouter router, QObject *parent)
    : QObject(parent)
    , m_navigation(navigation)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Dark when the system is dark, else light; there is no setting of our own.
    MacosTheme::instance().install();
    m_window = std::make_unique<MainWindow>(navigation, std::move(router));
    // A failure here is printed and start-up goes on.
    try {
        configureNativeWindow(m_window.get());
    } catch (const std::exception &error) {
        printStartupError(error);
    }
}

KorvalenMacApp::~KorvalenMacApp() = default;

void KorvalenMacApp::start()
{
    m_window->show();
    m_navigation.clearStackAndShow(AppRoutes::startup);
}
