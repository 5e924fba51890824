#pragma once

#include "mac/ui/views/startup/startup_view.h"

#include <QStringList>
#include <functional>

class NavigationService;
class QWidget;

// The route table: builds the screen of each top-level route.
class AppRouter {
public:
    // Builds one routed screen with its view model.
    using ScreenBuilder = std::function<QWidget *(QWidget *parent)>;
    // The screens that need the application's services; a route without a builder shows a
    // placeholder with its name.
    struct Screens {
        ScreenBuilder login;
        ScreenBuilder signup;
        ScreenBuilder home;
    };

    AppRouter(NavigationService &navigation, StartupView::Logic startupLogic, Screens screens = {});

    static QStringList routes();
    // The screen of `route`; an empty box for a route it does not know.
    QWidget *build(const QString &route, QWidget *parent) const;

private:
    // The builder's screen, or an empty box when it fails (logged).
    static QWidget *buildScreen(const QString &route, const ScreenBuilder &builder, QWidget *parent);

    NavigationService *m_navigation;
    StartupView::Logic m_startupLogic;
    Screens m_screens;
};
