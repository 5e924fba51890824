/*
 * Exercises the application shell: the navigation stack, the main window that swaps its page
 * whenever that stack changes, the splash's start-up logic and how its failures are handled, the
 * root app's first window, scrolling in a narrow window, and quitting by shortcut or signal. Most
 * tests build a NavigationService and a MainWindow fed by an AppRouter over the same service,
 * change the stack, and then read what the window shows. The quit tests run the real event loop
 * through execAfter and treat an exit code of 0 as a normal quit. initTestCase installs the theme
 * once, before any test runs.
 */
#include "core/errors/exception.h"
#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/utils/startup_error.h"
#include "mac/app/app_router.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/main_window.h"
#include "mac/app/termination_signals.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/startup/startup_view.h"
#include "support/stdout_capture.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <qcoro/qcorotimer.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Runs the application's event loop with `act` as its first event and returns its exit code,
// or -1 when nothing ended it within a minute.
int execAfter(const std::function<void()> &act)
{
    // A zero-delay single shot fires only once exec() below is running, so `act` runs inside the
    // event loop and any quit it triggers ends exec() with that quit's code.
    QTimer::singleShot(0, qApp, act);
    QTimer guard;
    guard.setSingleShot(true);
    // The guard exits with -1, so a test whose action never quits fails its comparison with 0
    // instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    guard.start(60s);
    // The guard timer lives in this stack frame and is destroyed when exec() returns, so it cannot
    // end a later test's loop.
    return QApplication::exec();
}

// Turns the stack into its route names in stack order, so a whole stack can be checked with one
// QStringList comparison.
QStringList routesOf(const NavigationService &navigation)
{
    QStringList routes;
    for (const auto &entry : navigation.stack())
        routes << entry.route;
    return routes;
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    void navigationReplacesAndClears()
    {
        NavigationService navigation;
        // The spy counts stackChanged emissions: the three replaceWith calls and the one
        // clearStackAndShow below must each emit exactly once, which gives the 4 checked at the
        // end.
        QSignalSpy changed(&navigation, &NavigationService::stackChanged);
        QCOMPARE(navigation.currentRoute(), QString());

        navigation.replaceWith(AppRoutes::startup); // an empty stack just shows it
        QCOMPARE(routesOf(navigation), QStringList{AppRoutes::startup});
        navigation.replaceWith(AppRoutes::login);
        QCOMPARE(routesOf(navigation), QStringList{AppRoutes::login});
        // Entry ids tell apart entries with the same route; a new id for a repeated route shows
        // that replaceWith made a fresh entry rather than keeping the old one.
        const quint64 loginId = navigation.stack().last().id;
        navigation.replaceWith(AppRoutes::login); // the same route again is a new screen
        QVERIFY(navigation.stack().last().id != loginId);

        navigation.clearStackAndShow(AppRoutes::home);
        QCOMPARE(routesOf(navigation), QStringList{AppRoutes::home});
        QCOMPARE(navigation.currentRoute(), QString(AppRoutes::home));
        QCOMPARE(changed.count(), 4);
    }

    // Each row pairs a route with the class name the current page must have; a route with no
    // screen gets a bare QWidget rather than an error.
    void windowShowsTheScreenOfTheCurrentRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("className");
        QTest::newRow("splash") << QString(AppRoutes::startup) << "StartupView";
        QTest::newRow("sign-in") << QString(AppRoutes::login) << "PlaceholderView";
        QTest::newRow("sign-up") << QString(AppRoutes::signup) << "PlaceholderView";
        QTest::newRow("home") << QString(AppRoutes::home) << "PlaceholderView";
        QTest::newRow("unknown route: an empty box") << "/nowhere"
                                                     << "QWidget";
    }

    void windowShowsTheScreenOfTheCurrentRoute()
    {
        QFETCH(QString, route);
        QFETCH(QString, className);
        NavigationService navigation;
        // The second router argument is the splash logic, as in splashRunsItsLogicOnce; {} passes
        // none, so the splash has nothing to run.
        MainWindow window(navigation, AppRouter(navigation, {}));
        navigation.clearStackAndShow(route);
        QCOMPARE(window.currentRoute(), route);
        QCOMPARE(window.currentPage()->metaObject()->className(), className.toLatin1());
        // A count of 1 shows the window holds only the page for the current route.
        QCOMPARE(window.pageCount(), 1);
    }

    void replacedScreensGo()
    {
        NavigationService navigation;
        MainWindow window(navigation, AppRouter(navigation, {}));
        window.show();
        navigation.clearStackAndShow(AppRoutes::startup);
        // A QPointer turns null once its widget is deleted, so the test can watch the old page go
        // without keeping it alive.
        QPointer<QWidget> splash = window.currentPage();
        navigation.replaceWith(AppRoutes::login);
        QCOMPARE(window.currentRoute(), QString(AppRoutes::login));
        QVERIFY(window.currentPage()->isVisible());
        // QTRY_VERIFY keeps the event loop running while it polls, so a deletion carried out later
        // from the event loop still counts.
        QTRY_VERIFY(splash.isNull());

        QPointer<QWidget> signIn = window.currentPage();
        // Showing the route that is already current must still build a new page, just as a
        // repeated route gets a new entry id.
        navigation.clearStackAndShow(AppRoutes::login);
        QVERIFY(window.currentPage() != signIn.data());
        QCOMPARE(window.pageCount(), 1);
        QTRY_VERIFY(signIn.isNull());
    }

    // The splash runs its logic once; the logic moves on to another route.
    void splashRunsItsLogicOnce()
    {
        NavigationService navigation;
        int runs = 0;
        // The logic counts its runs and, after a short await, replaces the splash with home. runs
        // staying at 1 after the route change shows the logic is not started a second time.
        StartupView::Logic logic = [&runs, &navigation]() -> QCoro::Task<> {
            ++runs;
            co_await QCoro::sleepFor(10ms);
            navigation.replaceWith(AppRoutes::home);
        };
        MainWindow window(navigation, AppRouter(navigation, logic));
        window.show();
        navigation.clearStackAndShow(AppRoutes::startup);
        // Polled because the logic waits 10 ms before it navigates.
        QTRY_COMPARE(window.currentRoute(), QString(AppRoutes::home));
        QCOMPARE(runs, 1);
    }

    // A failing start-up logic must not leave the splash up for good: the failure is printed
    // as a start-up error and the sign-in screen follows.
    void failingStartupLogicGoesToSignIn()
    {
        NavigationService navigation;
        StartupView::Logic logic = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(10ms);
            throw Exception(QStringLiteral("backend unreachable"));
        };
        MainWindow window(navigation, AppRouter(navigation, logic));
        // The capture starts before the splash is shown, so the error printed later from the
        // failed logic lands in it.
        StdoutCapture out;
        navigation.clearStackAndShow(AppRoutes::startup);
        QTRY_COMPARE(window.currentRoute(), QString(AppRoutes::login));
        // The expected line is the "Startup error: " prefix, then the exception type as
        // "Exception: ", then the message.
        QCOMPARE(out.text(), QStringLiteral("Startup error: Exception: backend unreachable\n"));
    }

    void failedStartupStepLetsTheNextOneRun()
    {
        QStringList ran;
        StdoutCapture out;
        auto steps = [&ran]() -> QCoro::Task<> {
            // runStartupStep catches and prints what its step throws. The first step records its
            // name and then throws, and the second step must still run.
            co_await runStartupStep([&ran]() -> QCoro::Task<> {
                ran << QStringLiteral("sidebar");
                throw std::runtime_error("keychain locked");
                // The co_return makes this lambda a coroutine, so it can return QCoro::Task<> even
                // though its body only throws.
                co_return;
            });
            co_await runStartupStep([&ran]() -> QCoro::Task<> {
                ran << QStringLiteral("backend");
                co_return;
            });
        };
        testsupport::waitForTask(steps());
        QCOMPARE(ran, (QStringList{QStringLiteral("sidebar"), QStringLiteral("backend")}));
        // A std::runtime_error is printed with its message only, with no "Exception: " type prefix
        // as in the previous test.
        QCOMPARE(out.text(), QStringLiteral("Startup error: keychain locked\n"));
    }

    void rootStartsOnTheSplashInAUnifiedWindow()
    {
        NavigationService navigation;
        KorvalenMacApp root(navigation, AppRouter(navigation, {}));
        // start() builds and shows the root window, which opens on the splash route.
        root.start();
        QVERIFY(QTest::qWaitForWindowExposed(root.window()));
        QCOMPARE(root.window()->currentRoute(), QString(AppRoutes::startup));
        QCOMPARE(root.window()->windowTitle(), QStringLiteral("Korvalen"));
        // The root app is expected to set the default locale while it starts.
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        // No bar of the window's own above the screens' toolbar: the title is the window
        // manager's to show, and the screen starts at the window's top edge.
        QVERIFY(root.window()->findChildren<QToolBar *>().isEmpty());
        // A top of 0 means no window-owned bar sits above the central widget.
        QCOMPARE(root.window()->centralWidget()->geometry().top(), 0);
        // The splash: the logo, the name and a progress circle.
        QWidget *splash = root.window()->currentPage();
        QVERIFY(splash->findChild<QWidget *>(QStringLiteral("startupLogo")));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("startupTitle"))->text(), QStringLiteral("Korvalen"));
    }

    // A window forced narrower than its screen (a bare X server sets no minimum) scrolls: the
    // screen keeps its width instead of being cut off at the window's edge.
    void narrowWindowScrollsTheScreen()
    {
        NavigationService navigation;
        // Screens holds one builder per route. Only login is overridden here, with a page whose
        // 900-pixel minimum width is wider than the 500-pixel window.
        AppRouter::Screens screens;
        screens.login = [](QWidget *parent) {
            auto *wide = new QWidget(parent);
            wide->setMinimumSize(900, 300);
            return wide;
        };
        MainWindow window(navigation, AppRouter(navigation, {}, screens));
        // Lowering the window's minimum lets resize(500, 400) take effect, so the window does not
        // grow to fit the page's 900-pixel minimum.
        window.setMinimumSize(1, 1);
        navigation.clearStackAndShow(AppRoutes::login);
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.width(), 500);
        // The page keeps at least its 900 pixels inside a 500-pixel window, so the 400 extra
        // pixels can only be reached through the horizontal scroll bar of the screenScroll area.
        QTRY_VERIFY(window.currentPage() && window.currentPage()->width() >= 900);
        auto *scroll = window.findChild<QScrollArea *>(QStringLiteral("screenScroll"));
        QVERIFY(scroll && scroll->horizontalScrollBar()->isVisible());
    }

    void quitShortcutEndsTheApplication()
    {
        NavigationService navigation;
        MainWindow window(navigation, AppRouter(navigation, {}));
        window.show();
        // The key click reaches the window's shortcut only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Ctrl+Q, which Qt reads as Cmd+Q on macOS.
        QCOMPARE(execAfter([&window] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); }), 0);
    }

    void terminationSignalsEndTheApplication_data()
    {
        // Both signals must end the loop with exit code 0, the same as a normal quit.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void terminationSignalsEndTheApplication()
    {
        QFETCH(int, signal);
        // Installs the handling that turns these signals into a quit. The test then raises the
        // signal inside the running loop, and an exit code of 0 rather than the guard's -1 shows
        // the signal ended it.
        quitOnTerminationSignals();
        QCOMPARE(execAfter([signal] { std::raise(signal); }), 0);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests and QApplication::exec() need.
QTEST_MAIN(TestAppShell)
#include "app_shell_test.moc"
