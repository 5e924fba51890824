// The shared toolbar and the sidebar that follows the stored state, offscreen.
#include "support/fixed_notification_feed.h"
#include "support/task_wait.h"

#include "core/models/backend_classes.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/notification_bell.h"
#include "mac/ui/widgets/sidebar_split_view.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using testsupport::waitForTask;

namespace {

// One launch of the application's window over a store that outlives it.
struct Launch {
    // Members are built in declaration order, so storage exists before the sidebar service that
    // takes it. On destruction the window and its child widgets go before the feed, service and
    // storage they were given. Launches that share one keychain see each other's stored values, as
    // a restart would.
    explicit Launch(const std::shared_ptr<MemoryKeyValueBackend> &keychain,
                    std::optional<QString> name = QString("korvalen"))
        : storage(keychain)
        , sidebar(storage)
    {
        // Initializing the service before any widget is built means the stored collapsed state is
        // already loaded when the toolbar and toggle handler first read it.
        waitForTask(sidebar.initialize());
        // The open-repository callback only counts clicks on this Launch, so a test can check that
        // one click fires it exactly once.
        toolBar = new AppToolBar(
            sidebar, feed, [this] { ++openRepositoryClicks; }, name);
        split = new SidebarSplitView(new QLabel(QStringLiteral("sidebar")), new QLabel(QStringLiteral("content")));
        // The handler wraps the split view, and the layout places the handler rather than the
        // split. It gets the split twice, as a pointer and as a reference, and it also gets the
        // sidebar service whose state it follows.
        handler = new SidebarToggleHandler(split, *split, sidebar);
        // Zero margins and spacing put the toolbar flush above the handler, so widget geometry
        // depends only on the bar's own layout.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(toolBar);
        layout->addWidget(handler, 1);
        window.resize(900, 500);
        window.show();
        // A failed exposure only logs a warning, so later checks still run and report their own
        // failures.
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the test window was not shown in time");
    }

    // Reads the persisted key directly from storage, bypassing the service, so a test sees what
    // was actually written rather than what the service caches.
    std::optional<QString> stored() { return waitForTask(storage.getString(QStringLiteral("sidebar_collapsed"))); }

    SecureStorageService storage;
    SidebarService sidebar;
    FixedNotificationFeed feed;
    QWidget window;
    AppToolBar *toolBar = nullptr;
    SidebarSplitView *split = nullptr;
    SidebarToggleHandler *handler = nullptr;
    int openRepositoryClicks = 0;
};

} // namespace

class TestAppToolBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerParseSubClasses();
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void itemsInOrderAndSize()
    {
        auto keychain = std::make_shared<MemoryKeyValueBackend>();
        // The overlong name forces the title to be elided within its fixed width.
        Launch launch(keychain, QStringLiteral("a-repository-with-a-name-far-too-long-for-the-title-area-of-the-bar"));
        AppToolBar *bar = launch.toolBar;
        QCOMPARE(bar->height(), AppToolBar::kHeight);
        QCOMPARE(bar->titleLabel()->width(), AppToolBar::kTitleWidth);
        QCOMPARE(bar->titleLabel()->textFormat(), Qt::PlainText);
        // U+2026 is the single-character ellipsis that elision appends.
        QVERIFY(bar->titleLabel()->text().endsWith(QChar(0x2026)));
        const int sidebarX = bar->sidebarButton()->geometry().x();
        const int titleX = bar->titleLabel()->geometry().x();
        const int bellX = bar->bell()->geometry().x();
        const int openX = bar->openRepositoryButton()->geometry().x();
        QVERIFY(sidebarX < titleX);
        QVERIFY(titleX < bellX);
        QVERIFY(bellX < openX);
        QCOMPARE(bar->openRepositoryButton()->text(), QStringLiteral("Open Repository"));
        QCOMPARE(bar->openRepositoryButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // A real mouse click goes through the button's signal path to the callback given to the
        // constructor.
        QTest::mouseClick(bar->openRepositoryButton(), Qt::LeftButton);
        QCOMPARE(launch.openRepositoryClicks, 1);

        // Without a name the title stays empty and everything keeps its place.
        Launch untitled(keychain, std::nullopt);
        // This second launch shares the keychain and runs while the first one is still open. An
        // absent name leaves the label empty, not a placeholder.
        QCOMPARE(untitled.toolBar->titleLabel()->text(), QString());
        // The title label has a fixed width, so the bell and button land at the same x whether or
        // not there is a title.
        QCOMPARE(untitled.toolBar->bell()->geometry().x(), bellX);
        QCOMPARE(untitled.toolBar->openRepositoryButton()->geometry().x(), openX);
    }

    void sidebarButtonFlipsAndStoresTheState()
    {
        auto keychain = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keychain);
        QVERIFY(launch.split->isSidebarShown());
        QTest::mouseClick(launch.toolBar->sidebarButton(), Qt::LeftButton);
        // Hiding may finish only after events are processed, so QTRY polls the event loop until it
        // holds.
        QTRY_VERIFY(!launch.split->isSidebarShown());
        // The click both hides the sidebar and persists "true" under the collapsed key; the next
        // click writes "false".
        QCOMPARE(launch.stored(), std::optional<QString>(QStringLiteral("true")));
        QTest::mouseClick(launch.toolBar->sidebarButton(), Qt::LeftButton);
        QTRY_VERIFY(launch.split->isSidebarShown());
        QCOMPARE(launch.stored(), std::optional<QString>(QStringLiteral("false")));
    }

    void collapsedStateSurvivesARestart()
    {
        auto keychain = std::make_shared<MemoryKeyValueBackend>();
        {
            Launch first(keychain);
            QTest::mouseClick(first.toolBar->sidebarButton(), Qt::LeftButton);
            QTRY_VERIFY(!first.split->isSidebarShown());
        }
        // Only the shared keychain carries the state from the first launch, which is destroyed at
        // the end of the block above.
        Launch second(keychain);
        QVERIFY(second.sidebar.isCollapsed());
        // Opens shown, then hides once the first frame is out.
        QTRY_VERIFY(!second.split->isSidebarShown());
    }

    void aNotificationThatAgreesChangesNothing()
    {
        auto keychain = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keychain);
        // A change notification that matches the current shown state leaves the split as it is.
        Q_EMIT launch.sidebar.changed();
        QVERIFY(launch.split->isSidebarShown());
        launch.split->toggleSidebar();
        QVERIFY(!launch.split->isSidebarShown());
        // Hidden by hand while the service says expanded: the next notification shows it again.
        Q_EMIT launch.sidebar.changed();
        QVERIFY(launch.split->isSidebarShown());
    }

    void bellCountsUnreadNotifications()
    {
        auto keychain = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keychain);
        QCOMPARE(launch.toolBar->bell()->button()->badgeText(), QString());
        // An entry added with a false flag counts toward the badge, which goes from empty to "1".
        launch.feed.add(QStringLiteral("Bea approved"), false, QDateTime::currentDateTimeUtc());
        QCOMPARE(launch.toolBar->bell()->button()->badgeText(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestAppToolBar)
#include "app_tool_bar_test.moc"
