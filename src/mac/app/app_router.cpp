#include "mac/app/app_router.h"

#include "core/services/app_routes.h"
#include "mac/ui/views/placeholder_view.h"

AppRouter::AppRouter(NavigationService &navigation, StartupView::Logic startupLogic)
    : m_navigation(&navigation), m_startupLogic(std::move(startupLogic))
{
}

QStringList AppRouter::routes()
{
    return {AppRoutes::startup, AppRoutes::login, AppRoutes::signup, AppRoutes::home};
}

QWidget *AppRouter::build(const QString &route, QWidget *parent) const
{
    QWidget *view = nullptr;
    if (route == AppRoutes::startup)
        view = new StartupView(*m_navigation, m_startupLogic, parent);
    else if (route == AppRoutes::login)
        view = new PlaceholderView(QStringLiteral("Sign In"), parent);
    else if (route == AppRoutes::signup)
        view = new PlaceholderView(QStringLiteral("Sign Up"), parent);
    else if (route == AppRoutes::home)
        view = new PlaceholderView(QStringLiteral("Home"), parent);
    else
        view = new QWidget(parent);
    view->setProperty("route", route);
    return view;
}
