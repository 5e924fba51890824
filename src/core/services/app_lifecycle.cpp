/*
 * Maps Qt's application states onto the lifecycle states and keeps the current one, telling
 * observers only when it really changes. The constructor seeds the state from the application,
 * then sends both Qt's state-change signal and the quit signal through report, which drops
 * repeats.
 */
#include "core/services/app_lifecycle.h"

#include <QGuiApplication>

AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached only for a value outside the four cases, which is taken as being in the background.
    return AppLifecycleState::inactive;
}

AppLifecycle::AppLifecycle(QGuiApplication *application, QObject *parent) : QObject(parent)
{
    if (!application)
        return;
    m_state = appLifecycleStateFrom(application->applicationState());
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { report(appLifecycleStateFrom(state)); });
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::detached); });
}

void AppLifecycle::report(AppLifecycleState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
