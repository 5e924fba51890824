#pragma once

#include <QObject>
#include <Qt>

class QGuiApplication;

// Where the application stands: in front (resumed), in the background (inactive, hidden),
// suspended by the system (paused) or quitting (detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState appLifecycleStateFrom(Qt::ApplicationState state);

// Reports the application's lifecycle from Qt's application state and its quitting, for the
// services that behave differently while the application is not in front.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Follows the application when one is given, starting from its current state; without
    // one the state changes only through report().
    explicit AppLifecycle(QGuiApplication *application = nullptr, QObject *parent = nullptr);

    AppLifecycleState state() const { return m_state; }
    // Takes the new state and tells the observers; the same state again tells nobody.
    void report(AppLifecycleState state);

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);

private:
    AppLifecycleState m_state = AppLifecycleState::resumed;
};
