// The home window offscreen against the running backend: its sidebar and Command+O, and a
// notification that arrives live from another user, tapped in the bell, opening its
// review's repository on the Reviews pane with the review selected.
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/notification_session.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/notification_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/sidebar_service.h"
#include "core/viewmodels/home_view_model.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/home/home_view.h"
#include "mac/ui/views/repository/repository_view.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/notification_bell.h"
#include "mac/ui/widgets/notification_panel.h"
#include "mac/ui/widgets/sidebar_list.h"

#include <QLabel>
#include <QTest>

using testsupport::waitForTask;

namespace {

// Answers "Switch Repository?" with Switch and records the open-repository dialogs.
class SwitchingPrompts : public HomePrompts {
public:
    // Counts calls to openRepository; the Command+O step waits until it reaches 1.
    int openDialogs = 0;
    // Titles passed to confirmSwitchRepository, in order; across both taps the test expects
    // exactly one entry, the review's title.
    QStringList switchAsked;

    QCoro::Task<std::optional<OpenRepositoryResult>> openRepository(QList<Account>, QList<RecentRepository>,
                                                                    OpenRepositoryViewModel::FetchRepositories,
                                                                    OpenRepositoryViewModel::RemoveRecent) override
    {
        ++openDialogs;
        // Returning no result means nothing is opened from the dialog, so the window stays without
        // a repository and only the count is checked.
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmSwitchRepository(QString title, QString) override
    {
        switchAsked.append(title);
        // Always answers Switch, so an asked question never holds the test up; the second tap
        // instead checks that no question was asked.
        co_return true;
    }
    // The remaining prompts return nothing or do nothing; this test's steps are not meant to reach
    // them.
    QCoro::Task<std::optional<Account>> addAccount(Platform) override { co_return std::nullopt; }
    QCoro::Task<std::optional<Account>> updateToken(Account) override { co_return std::nullopt; }
    void showWarning(const QString &) override {}
};

} // namespace

class HomeWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerParseSubClasses();
        MacosTheme::instance().install();
        // Forcing light brightness draws the window the same way whatever the system appearance
        // is.
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }
    // Runs once after all test functions, clearing the rows m_rows holds for the signed-in users.
    void cleanupTestCase() { m_rows.removeAll(); }

    void liveNotificationTappedOpensItsReview()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser me;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("window-me"), me);
        records::TestUser sender;
        records::TestApp *senderApp = m_rows.signedInUser(QStringLiteral("window-sender"), sender);
        // Both users are needed: the sender creates the repository, the review and the
        // notification, and me receives it.
        QVERIFY(app && senderApp);

        AppLifecycle lifecycle;
        notificationtest::RecordingNotifier notifier;
        NotificationService notifications(app->service(), notifier, lifecycle);
        // The subscription finishes before the sender saves anything, so the later notification
        // can only arrive through it, live.
        waitForTask(notifications.subscribe());
        SidebarService sidebar(app->storage());
        FakeHttpServer hosts;
        FakeWebAuthenticator web;
        GitAuthService auth(fakeGitHostSettings(hosts.url()), web);
        GitApiService api(hosts.url() + QStringLiteral("/api"));
        RecordingAnalyticsService analytics;

        // Each Reviews pane built appends its initialReviewId, so the last entry tells which
        // review the newest window opened on.
        QList<std::optional<QString>> reviewPanes;
        HomeView::Parts parts;
        parts.repositoryPanes = RepositoryPanes::placeholders();
        // Only the Reviews builder is replaced; the other panes stay placeholders.
        parts.repositoryPanes.reviews = [&reviewPanes](const RepositoryPaneContext &context, QWidget *parent) {
            reviewPanes.append(context.initialReviewId);
            return new QLabel(QStringLiteral("Reviews"), parent);
        };
        parts.sidebar = &sidebar;
        parts.notifications = &notifications;
        SwitchingPrompts *prompts = nullptr;
        // The window calls this with itself; the new prompts object is parented to the window, and
        // the captured pointer lets the test read its counters later.
        parts.prompts = [&prompts](QWidget *window) {
            prompts = new SwitchingPrompts;
            prompts->setParent(window);
            return prompts;
        };
        auto *viewModel = new HomeViewModel(HomeViewModel::Services{
            app->service(), app->storage(), auth, api, analytics, PlatformWebHosts{}, {}, Logger("korvalen.home")});
        HomeView window(viewModel, std::move(parts));
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for the view model to finish its startup work before checking that no repository
        // is open.
        QTRY_VERIFY(!viewModel->busy());
        QVERIFY(!window.repositoryView());

        // The sidebar of the window without a repository, and Command+O.
        QTest::mouseClick(window.sidebarList(), Qt::LeftButton, {}, window.sidebarList()->rowRect(1).center());
        // Row 1 of the no-repository sidebar is Accounts, which both the nav index and the
        // analytics item confirm.
        QCOMPARE(viewModel->noTabsNavIndex(), HomeViewModel::kAccountsPane);
        QCOMPARE(analytics.events().last().properties->value("item").toString(), QStringLiteral("Accounts"));
        // Qt maps the macOS Command key to Qt::ControlModifier, so this is Command+O.
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(prompts->openDialogs, 1);
        QCOMPARE(analytics.events().last().name, QStringLiteral("Open Repository Clicked"));

        // Another user's review, with me as a reviewer, announced to me.
        const QString url = QStringLiteral("https://github.com/acme/") + records::uniqueTag(QStringLiteral("window"));
        ParseUserRepositoryPtr senderRow =
            waitForTask(senderApp->service().addRepository(QString(), QStringLiteral("Engine"), url));
        QVERIFY(senderRow);
        // The participant list names me as reviewer, which makes me the target of the
        // notification.
        ParseReviewPtr review = waitForTask(senderApp->service().createReview(
            {}, {}, senderRow->repository(), {{records::userPointer(me.id), ReviewUserRole::reviewer}},
            QStringLiteral("Tidy the parser")));
        QVERIFY(review);
        // Another repository is open when the notification comes.
        Repository elsewhere =
            Repository::fromRepositoryUrl(url + QStringLiteral("-elsewhere"), QStringLiteral("Elsewhere"));
        waitForTask(viewModel->openRepository(elsewhere, std::nullopt));
        QTRY_VERIFY(window.repositoryView());
        RepositoryView *first = window.repositoryView();
        AppToolBar *toolBar = first->toolBar();
        QCOMPARE(toolBar->titleLabel()->text(), elsewhere.name);
        // No unread notifications before the sender saves, so the later count of 1 can only come
        // from the live one.
        QCOMPARE(toolBar->bellViewModel()->unreadCount(), 0);
        auto sent = std::make_shared<KorvalenNotification>();
        sent->setTargetUser(*records::userPointer(me.id));
        sent->setReview(*review);
        sent->setMessage(QStringLiteral("Someone added you as a reviewer of \"Tidy the parser\""));
        sent->setType(NotificationType::reviewCreated);
        sent->setIsRead(false);
        QVERIFY(waitForTask(senderApp->service().client()->save(sent)).ok());
        // The longer timeout allows for the backend delivering the save to my subscription.
        QTRY_COMPARE_WITH_TIMEOUT(toolBar->bellViewModel()->unreadCount(), 1, 15000);
        QCOMPARE(toolBar->bell()->button()->badgeText(), QStringLiteral("1"));

        // Tapped in the bell's panel: marked read, and after "Switch" its review's repository
        // opens on the Reviews pane with that review.
        QTest::mouseClick(toolBar->bell()->button(), Qt::LeftButton);
        QTRY_VERIFY(toolBar->bell()->panel());
        QCOMPARE(toolBar->bell()->panel()->rows().size(), 1);
        QTest::mouseClick(toolBar->bell()->panel()->rows().first(), Qt::LeftButton);
        // A different RepositoryView instance shows the window replaced its repository.
        QTRY_VERIFY(window.repositoryView() && window.repositoryView() != first);
        QCOMPARE(prompts->switchAsked, QStringList{QStringLiteral("Tidy the parser")});
        QTRY_COMPARE(window.repositoryView()->viewModel()->currentIndex(), int(RepositoryViewModel::reviews));
        // The new Reviews pane was built with the notification's review, not with no review.
        QCOMPARE(reviewPanes.last(), std::optional<QString>(review->objectId()));
        // Tapping marks the notification read in the service as well as in the bell.
        QTRY_COMPARE(notifications.unreadCount(), 0);
        // The tooltip is the URL's last path segment; for ".../acme/<tag>" it is "<tag>", the
        // review's repository rather than "Elsewhere".
        QCOMPARE(window.repositoryView()->toolBar()->titleLabel()->toolTip(), url.section(QLatin1Char('/'), -1));

        // Tapped again: the same repository, so no question, and a new window on the review.
        RepositoryView *second = window.repositoryView();
        // The second window's own toolbar and bell are used, since the first window's were
        // replaced.
        AppToolBar *secondBar = second->toolBar();
        QTest::mouseClick(secondBar->bell()->button(), Qt::LeftButton);
        QTRY_VERIFY(secondBar->bell()->panel());
        QTest::mouseClick(secondBar->bell()->panel()->rows().first(), Qt::LeftButton);
        // Even with the same repository open, the tap builds a new RepositoryView on the review.
        QTRY_VERIFY(window.repositoryView() && window.repositoryView() != second);
        // Still one question: the open repository already matches the review's, so no switch is
        // asked.
        QCOMPARE(prompts->switchAsked.size(), 1);
        QTRY_COMPARE(window.repositoryView()->viewModel()->currentIndex(), int(RepositoryViewModel::reviews));
        QCOMPARE(reviewPanes.last(), std::optional<QString>(review->objectId()));

        // Unsubscribes while the service and its backend app are still alive.
        waitForTask(notifications.unsubscribe());
    }

private:
    // Holds the signed-in test users across the test functions until cleanupTestCase removes them.
    records::SuiteRows m_rows;
};

QTEST_MAIN(HomeWindowTest)
#include "home_window_test.moc"
