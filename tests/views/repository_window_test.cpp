// The repository window offscreen: its panes, the review it opens on, what Settings and the
// commits pane hand to it, and the sidebar state across launches. Also the panes' boxes in
// the dark appearance.
#include "support/fixed_notification_feed.h"
#include "support/task_wait.h"

#include "core/models/backend_classes.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/theme_service.h"
#include "core/viewmodels/account_view_model.h"
#include "core/viewmodels/settings_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/accounts/account_view.h"
#include "mac/ui/views/repository/repository_view.h"
#include "mac/ui/views/settings/settings_view.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/sidebar_list.h"
#include "mac/ui/widgets/sidebar_split_view.h"

#include <parse/session_store.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using testsupport::waitForTask;

namespace {

// One launch of a repository window over a store that outlives it. Every pane is a label
// naming the pane and what it was built with; the builds are recorded.
struct Launch {
    explicit Launch(const std::shared_ptr<MemoryKeyValueBackend> &keys, std::optional<QString> initialReview = {})
        : storage(keys)
        , sidebar(storage)
    {
        waitForTask(sidebar.initialize());
        auto recording = [this](int index) -> RepositoryPanes::Builder {
            return [this, index](const RepositoryPaneContext &context, QWidget *parent) -> QWidget * {
                built[index].append(context);
                return new QLabel(QStringLiteral("pane %1").arg(index), parent);
            };
        };
        RepositoryPanes panes{recording(0), recording(1), recording(2), recording(3), recording(4)};
        RepositoryView::Inputs inputs;
        inputs.repository =
            Repository::fromRepositoryUrl(QStringLiteral("https://github.com/acme/engine"), QStringLiteral("Engine"));
        inputs.localPath = QStringLiteral("/src/engine");
        inputs.initialReviewId = std::move(initialReview);
        inputs.onOpenRepository = [this] { ++openRepositoryCalls; };
        view = new RepositoryView(inputs, panes, sidebar, feed);
        view->resize(1000, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    ~Launch() { delete view; }

    void choose(int index)
    {
        QTest::mouseClick(view->sidebarList(), Qt::LeftButton, {}, view->sidebarList()->rowRect(index).center());
    }
    std::optional<QString> stored() { return waitForTask(storage.getString(QStringLiteral("sidebar_collapsed"))); }

    SecureStorageService storage;
    SidebarService sidebar;
    FixedNotificationFeed feed;
    QList<RepositoryPaneContext> built[5];
    RepositoryView *view = nullptr;
    int openRepositoryCalls = 0;
};

// How a button is drawn: the lightness of its face (its commonest colour) and of its text
// (what stands out from the face), and whether any of it is red.
struct Ink {
    int face = 0;
    int lighter = 0; // pixels of text lighter than the face
    int darker = 0;  // and darker
    bool red = false;
};

Ink inkOf(QWidget *button)
{
    const QImage image = button->grab().toImage();
    Ink ink;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++counts[c.rgb()];
            if (c.red() > 180 && c.green() < 110 && c.blue() < 110)
                ink.red = true;
        }
    }
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    }
    ink.face = QColor(commonest).lightness();
    // The text: the pixels that stand out from the face, lighter or darker than it.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            if (lightness > ink.face + 60)
                ++ink.lighter;
            else if (lightness < ink.face - 30)
                ++ink.darker;
        }
    }
    return ink;
}

} // namespace

class RepositoryWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerParseSubClasses();
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void panesSwitchAndKeepTheirState()
    {
        auto keys = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keys);
        RepositoryView *view = launch.view;
        QCOMPARE(view->toolBar()->titleLabel()->text(), QStringLiteral("Engine"));
        QCOMPARE(view->sidebarList()->count(), 5);
        QStringList titles;
        for (int i = 0; i < 5; ++i)
            titles.append(view->sidebarList()->titleAt(i));
        QCOMPARE(titles, (QStringList{"Commits", "Pull Requests", "Reviews", "Accounts", "Settings"}));
        // The shown pane comes with the window, the others in the turns after it.
        QCOMPARE(view->currentPane(), view->pane(RepositoryViewModel::commits));
        QVERIFY(!view->allPanesBuilt());
        QTRY_VERIFY(view->allPanesBuilt());

        QList<QWidget *> panes;
        for (int i = 0; i < 5; ++i)
            panes.append(view->pane(i));
        for (int index : {4, 2, 1, 3, 0}) {
            launch.choose(index);
            QCOMPARE(view->viewModel()->currentIndex(), index);
            QCOMPARE(view->sidebarList()->currentIndex(), index);
            QCOMPARE(view->currentPane(), panes.at(index));
        }
        for (const auto &builds : launch.built)
            QCOMPARE(builds.size(), 1);
        QCOMPARE(launch.built[0].first().localPath, QStringLiteral("/src/engine"));

        QTest::mouseClick(view->toolBar()->openRepositoryButton(), Qt::LeftButton);
        QCOMPARE(launch.openRepositoryCalls, 1);
    }

    // A pane chosen before its turn came is built at once, and only once.
    void aPaneChosenBeforeItsTurnIsBuiltAtOnce()
    {
        auto keys = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keys);
        RepositoryView *view = launch.view;
        launch.choose(RepositoryViewModel::settings);
        QVERIFY(view->pane(RepositoryViewModel::settings));
        QCOMPARE(view->currentPane(), view->pane(RepositoryViewModel::settings));
        QTRY_VERIFY(view->allPanesBuilt());
        for (const auto &builds : launch.built)
            QCOMPARE(builds.size(), 1);
        QCOMPARE(view->currentPane(), view->pane(RepositoryViewModel::settings));
    }

    // Built with a review, the window turns to Reviews after its first frame, once; a pane
    // chosen afterwards stays.
    void opensOnTheInitialReviewOnce()
    {
        auto keys = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keys, QStringLiteral("review-1"));
        RepositoryView *view = launch.view;
        QTRY_COMPARE(view->viewModel()->currentIndex(), int(RepositoryViewModel::reviews));
        QVERIFY(view->viewModel()->initialNavigationHandled());
        QCOMPARE(launch.built[2].last().initialReviewId, std::optional<QString>(QStringLiteral("review-1")));
        launch.choose(RepositoryViewModel::commits);
        view->viewModel()->updateDisplayName(QStringLiteral("Engine"));
        QCoreApplication::processEvents();
        QCOMPARE(view->viewModel()->currentIndex(), int(RepositoryViewModel::commits));
        QCOMPARE(launch.built[2].size(), 1);
    }

    // A review the commits pane created opens in a new Reviews pane; a folder chosen in
    // Settings gives a new commits pane; a new name shows in the title at once.
    void handOversBetweenPanes()
    {
        auto keys = std::make_shared<MemoryKeyValueBackend>();
        Launch launch(keys);
        RepositoryView *view = launch.view;
        QTRY_VERIFY(view->allPanesBuilt());
        QWidget *reviews = view->pane(RepositoryViewModel::reviews);
        launch.built[0].first().onNavigateToReview(QStringLiteral("staged-1"));
        QCOMPARE(view->viewModel()->currentIndex(), int(RepositoryViewModel::reviews));
        QCOMPARE(launch.built[2].size(), 2);
        QCOMPARE(launch.built[2].last().initialReviewId, std::optional<QString>(QStringLiteral("staged-1")));
        QVERIFY(view->pane(RepositoryViewModel::reviews) != reviews);
        QCOMPARE(view->currentPane(), view->pane(RepositoryViewModel::reviews));
        // Sent to the same review again while it is shown: still one pane for it.
        launch.built[0].first().onNavigateToReview(QStringLiteral("staged-1"));
        QCOMPARE(launch.built[2].size(), 2);

        const RepositoryPaneContext settings = launch.built[4].first();
        settings.onDisplayNameChanged(QStringLiteral("Engine (fork)"));
        QCOMPARE(view->toolBar()->titleLabel()->text(), QStringLiteral("Engine (fork)"));
        settings.onLocalPathChanged(QStringLiteral("/src/fork"));
        QCOMPARE(launch.built[0].size(), 2);
        QCOMPARE(launch.built[0].last().localPath, QStringLiteral("/src/fork"));
        QCOMPARE(launch.built[1].size(), 1);

        Account ada = Account::createGithubAccount(QStringLiteral("ada"));
        view->setAccount(ada);
        for (int index : {0, 1, 2, 4})
            QCOMPARE(launch.built[index].last().account, std::optional<Account>(ada));
        QCOMPARE(launch.built[3].size(), 1);
        // The new panes keep what the window learnt during the visit.
        QCOMPARE(launch.built[0].last().localPath, QStringLiteral("/src/fork"));
        QCOMPARE(launch.built[2].last().initialReviewId, std::optional<QString>(QStringLiteral("staged-1")));
    }

    void sidebarStateSurvivesARestart()
    {
        auto keys = std::make_shared<MemoryKeyValueBackend>();
        {
            Launch first(keys);
            QVERIFY(first.view->splitView()->isSidebarShown());
            QTest::mouseClick(first.view->toolBar()->sidebarButton(), Qt::LeftButton);
            QTRY_VERIFY(!first.view->splitView()->isSidebarShown());
            QCOMPARE(first.stored(), std::optional<QString>(QStringLiteral("true")));
        }
        Launch second(keys);
        QVERIFY(second.sidebar.isCollapsed());
        QTRY_VERIFY(!second.view->splitView()->isSidebarShown());
        QTest::mouseClick(second.view->toolBar()->sidebarButton(), Qt::LeftButton);
        QTRY_VERIFY(second.view->splitView()->isSidebarShown());
        QCOMPARE(second.stored(), std::optional<QString>(QStringLiteral("false")));
    }

    // The buttons in the panes' bordered boxes keep the palette: light text on the dark
    // appearance's buttons, and the red of "Sign Out".
    void boxButtonsFollowTheDarkAppearance()
    {
        auto restore = qScopeGuard([] { MacosTheme::instance().setBrightnessOverride(Brightness::light); });
        SecureStorageService storage(std::make_shared<MemoryKeyValueBackend>());
        parse::MemorySessionStore sessions;
        ParseService parse(storage, sessions, parse::ClientSettings{});
        ThemeService theme;
        RecordingAnalyticsService analytics;
        NavigationService navigation;

        // The panes as the window holds them.
        SettingsView *settings = nullptr;
        AccountView *accounts = nullptr;
        AccountViewModel *accountModel = nullptr;
        RepositoryPanes panes = RepositoryPanes::placeholders();
        panes.settings = [&](const RepositoryPaneContext &context, QWidget *parent) {
            SettingsViewInputs inputs;
            inputs.userRepository = std::make_shared<ParseUserRepository>();
            inputs.repositoryUrl = context.repository.url;
            inputs.onClose = [] {};
            settings = new SettingsView(inputs, new SettingsViewModel(theme, analytics, storage, parse), QString(), {},
                                        parent);
            return settings;
        };
        panes.accounts = [&](const RepositoryPaneContext &, QWidget *parent) {
            accountModel = new AccountViewModel(navigation, parse, storage, nullptr);
            accounts = new AccountView(accountModel, parse, {}, {}, {}, parent);
            return accounts;
        };
        SidebarService sidebar(storage);
        FixedNotificationFeed feed;
        RepositoryView::Inputs inputs;
        inputs.repository = Repository::fromRepositoryUrl(QStringLiteral("https://github.com/acme/engine"), QString());
        RepositoryView view(inputs, panes, sidebar, feed);
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The system turns dark while the window is open.
        MacosTheme::instance().setBrightnessOverride(Brightness::dark);
        QCoreApplication::processEvents();

        view.viewModel()->setIndex(RepositoryViewModel::settings);
        QTRY_VERIFY(settings->editButton()->isVisible());
        const Ink edit = inkOf(settings->editButton());
        QVERIFY2(
            edit.face < 110 && edit.lighter > 2 * edit.darker,
            qPrintable(
                QStringLiteral("face %1, lighter %2, darker %3").arg(edit.face).arg(edit.lighter).arg(edit.darker)));

        view.viewModel()->setIndex(RepositoryViewModel::accounts);
        QTRY_VERIFY(!accountModel->busy());
        auto user = std::make_shared<KorvalenUser>();
        user->setDisplayName(QStringLiteral("Ada"));
        accountModel->setUser(user);
        QTRY_VERIFY(accounts->signOutButton()->isVisible());
        const Ink profile = inkOf(accounts->editProfileButton());
        QVERIFY2(profile.face < 110 && profile.lighter > 2 * profile.darker,
                 qPrintable(QStringLiteral("face %1, lighter %2, darker %3")
                                .arg(profile.face)
                                .arg(profile.lighter)
                                .arg(profile.darker)));
        const Ink signOut = inkOf(accounts->signOutButton());
        QVERIFY(signOut.face < 110 && signOut.red);
    }
};

QTEST_MAIN(RepositoryWindowTest)
#include "repository_window_test.moc"
