#pragma once

#include "mac/app/app_router.h"

#include <QObject>
#include <memory>

class MainWindow;
class NavigationService;

// The application's root: the window with the route stack, the theme that follows the
// system's appearance, the locale, and the first route "/".
class KorvalenMacApp : public QObject {
    Q_OBJECT
public:
    KorvalenMacApp(NavigationService &navigation, AppRouter router, QObject *parent = nullptr);
    ~KorvalenMacApp() override;

    // Applies the look and locale, shows the window and starts on "/".
    void start();

    MainWindow *window() const { return m_window.get(); }

private:
    NavigationService &m_navigation;
    std::unique_ptr<MainWindow> m_window;
};
