// AppLifecycle follows Qt's application state: a focused window makes the application active
// (resumed).
#include "core/services/app_lifecycle.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class AppLifecycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a Qt application state with the AppLifecycleState that appLifecycleStateFrom
    // must give. Active maps to resumed and suspended maps to paused; the other two keep their
    // names.
    void qtStatesMapToLifecycleStates_data()
    {
        QTest::addColumn<Qt::ApplicationState>("qtState");
        QTest::addColumn<AppLifecycleState>("state");
        QTest::newRow("active") << Qt::ApplicationActive << AppLifecycleState::resumed;
        QTest::newRow("inactive") << Qt::ApplicationInactive << AppLifecycleState::inactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden << AppLifecycleState::hidden;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << AppLifecycleState::paused;
    }

    void qtStatesMapToLifecycleStates()
    {
        QFETCH(Qt::ApplicationState, qtState);
        QFETCH(AppLifecycleState, state);
        QCOMPARE(appLifecycleStateFrom(qtState), state);
    }

    // The state starts as inactive because no window has been focused yet. The spy is made only
    // after that check, so it records just the changes caused by the window below.
    void followsTheApplication()
    {
        // No window has been focused yet.
        AppLifecycle lifecycle(qGuiApp);
        QCOMPARE(lifecycle.state(), AppLifecycleState::inactive);
        QSignalSpy changes(&lifecycle, &AppLifecycle::stateChanged);

        QWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The change reaches AppLifecycle through the event loop, possibly after the window is
        // already reported active, so the state is polled rather than read once.
        QTRY_COMPARE(lifecycle.state(), AppLifecycleState::resumed);
        // There is exactly one emission, straight from inactive to resumed, with no step through
        // another state.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().value<AppLifecycleState>(), AppLifecycleState::resumed);
    }
};

QTEST_MAIN(AppLifecycleTest)
#include "app_lifecycle_test.moc"
