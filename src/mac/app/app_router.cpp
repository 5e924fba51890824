/*
 * Maps each top-level route name to a newly built widget. The startup route always gets a
 * StartupView; login, signup and home use the injected builder when one is set and a placeholder
 * with their name otherwise. Every widget it returns carries its route as the "route" property.
 */
#include "mac/app/app_router.h"
#include "core/errors/exception.h"

#include "core/services/app_routes.h"
#include "core/utils/logger.h"
#include "core/utils/startup_error.h"
#include "mac/ui/views/placeholder_view.h"

AppRouter::AppRouter(NavigationService &navigation, StartupView::Logic startupLogic, Screens screens)
    : m_navigation(&navigation)
    , m_startupLogic(std::move(startupLogic))
    , m_screens(std::move(screens))
{}

QStringList AppRouter::routes()
{
    return {AppRoutes::startup, AppRoutes::login, AppRoutes::signup, AppRoutes::home};
}

QWidget *AppRouter::buildScreen(const QString &route, const ScreenBuilder &builder, QWidget *parent)
{
    // A service that cannot be built must not take the window down with it.
    try {
        // A builder that returns null falls through to the same empty widget as one that throws;
        // only exceptions are logged.
        if (QWidget *view = builder(parent))
            return view;
    } catch (const std::exception &error) {
        // Created on the first failure and reused for every later one.
        static const Logger logger("korvalen.router");
        logger.error(QStringLiteral("Failed to build the screen of %1: %2").arg(route, errorText(error)));
    }
    return new QWidget(parent);
}

QWidget *AppRouter::build(const QString &route, QWidget *parent) const
{
    QWidget *view = nullptr;
    if (route == AppRoutes::startup)
        view = new StartupView(*m_navigation, m_startupLogic, parent);
    else if (route == AppRoutes::login)
        view = m_screens.login ? buildScreen(route, m_screens.login, parent)
                               : new PlaceholderView(QStringLiteral("Sign In"), parent);
    else if (route == AppRoutes::signup)
        view = m_screens.signup ? buildScreen(route, m_screens.signup, parent)
                                : new PlaceholderView(QStringLiteral("Sign Up"), parent);
    else if (route == AppRoutes::home)
        view = m_screens.home ? buildScreen(route, m_screens.home, parent)
                              : new PlaceholderView(QStringLiteral("Home"), parent);
    else
        view = new QWidget(parent);
    // Set on every path, unknown routes included, since each branch leaves view non-null.
    view->setProperty("route", route);
    return view;
}
