#pragma once

#include "mac/ui/views/startup/startup_view.h"

#include <QStringList>

class NavigationService;
class QWidget;

// The route table: builds the screen of each top-level route.
class AppRouter {
public:
    AppRouter(NavigationService &navigation, StartupView::Logic startupLogic);

    static QStringList routes();
    // The screen of `route`; an empty box for a route it does not know.
    QWidget *build(const QString &route, QWidget *parent) const;

private:
    NavigationService *m_navigation;
    StartupView::Logic m_startupLogic;
};
