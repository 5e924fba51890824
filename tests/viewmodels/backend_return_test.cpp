// Offline with a stored session, the screens that read lists from the backend: a failed read
// shows each screen's error state instead of an empty list, and the lists load by themselves
// once the backend answers again. The backend goes away and comes back through a relay of
// this test's own, so other suites keep theirs.
#include "core/services/git_auth_service.h"
#include "core/viewmodels/home_view_model.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "support/fake_git_hosts.h"
#include "support/fake_web_authenticator.h"
#include "support/log_capture.h"
#include "support/review_participants.h"
#include "support/task_wait.h"
#include "support/tcp_relay.h"
#include "support/test_backend.h"

#include <QTemporaryDir>
#include <QTest>

using testsupport::waitForTask;

namespace {

// Upper bound in milliseconds for each list to reload after the relay reopens, used by the QTRY
// macros.
constexpr int kBackTimeoutMs = 30000;

} // namespace

class BackendReturnTest : public QObject {
    Q_OBJECT

private:
    records::SuiteRows m_rows;

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }
    // Removes every row the suite created through m_rows, so the shared backend keeps none of this
    // suite's data.
    void cleanupTestCase() { m_rows.removeAll(); }

    void listsShowTheFailureAndComeBackByThemselves()
    {
        const QUrl direct(TestBackend::get().serverUrl);
        TcpRelay relay(direct.host(), quint16(direct.port()));
        QVERIFY(relay.open());
        parse::ClientSettings settings = backendClientSettings();
        // Both the REST and the live query URLs go to the relay's port, so closing it cuts both.
        settings.serverUrl.setPort(relay.port());
        settings.liveQueryUrl.setPort(relay.port());

        // The user's repository, a review of it and a notification, made while online.
        const records::TestUser user = m_rows.user(QStringLiteral("offline"));
        records::TestApp app(settings);
        QVERIFY(app.signIn(user));
        // A short probe interval lets the app notice the backend again soon after the relay
        // reopens.
        app->setReachabilityProbeInterval(std::chrono::milliseconds(200));
        // A unique tag keeps this repository's URL apart from rows left by other runs on the
        // shared backend.
        Participant::repoTag = records::uniqueTag(QStringLiteral("offline"));
        const QString url = QStringLiteral("https://github.com/octo/") + Participant::repoTag;
        ParseUserRepositoryPtr row = waitForTask(app->addRepository(QString(), QStringLiteral("App"), url, QString()));
        QVERIFY(row);
        // Marks the repository as opened, so home has a newest repository to open on launch.
        waitForTask(app->updateLastOpenedAt(row));
        ParseReviewPtr review = waitForTask(
            app->createReview({}, {}, waitForTask(app->findRepositoryByUrl(url)), {}, QStringLiteral("Offline fix")));
        QVERIFY(review);
        // The notification is written directly through the admin request, targeting the user by
        // pointer.
        QVERIFY(
            BackendAdmin::request("POST", QStringLiteral("classes/Notification"),
                                  QJsonObject{{"targetUser"_L1, records::pointerJson(QStringLiteral("_User"), user.id)},
                                              {"message"_L1, QStringLiteral("Someone added you")},
                                              {"isRead"_L1, false}})
                .ok());

        // From here the backend is unreachable; every view model below is made and initialised
        // offline.
        relay.close();
        // Git hosts are faked locally, so only the backend goes away.
        FakeHttpServer hosts;
        FakeWebAuthenticator web;
        GitAuthService auth(fakeGitHostSettings(hosts.url()), web);
        GitApiService api(hosts.url() + QStringLiteral("/api"));
        RecordingAnalyticsService analytics(&app.storage());
        LogCapture log;
        HomeViewModel home(HomeViewModel::Services{
            app.service(), app.storage(), auth, api, analytics, PlatformWebHosts{}, {}, log.logger()});
        QTemporaryDir stagedDir;
        Participant participant(app, user, api, githubAccount(), stagedDir.path());
        NotificationBellViewModel bell(participant.notifications);

        // Initialising offline must set the recents error and open no tab, rather than report an
        // empty success.
        waitForTask(home.initialize());
        QCOMPARE(home.recentRepositoriesError(), std::optional<QString>(HomeViewModel::kRecentsLoadFailed));
        QVERIFY(!home.currentTab());
        waitForTask(participant.model->initialize());
        QVERIFY(participant.model->reviewsError());
        QVERIFY(participant.model->reviews().isEmpty());
        // Started but not awaited here, since it can finish only once the backend is back.
        QCoro::Task<> subscribing = participant.notifications.subscribe();
        QTRY_COMPARE(bell.emptyText(), QStringLiteral("Failed to load notifications"));

        // Back: each list loads by itself, and the launch opens the newest repository after all.
        QVERIFY(relay.open());
        // Home opens the repository made above by itself, without initialize being called again.
        QTRY_VERIFY_WITH_TIMEOUT(home.currentTab() && home.currentTab()->repository.url == url, kBackTimeoutMs);
        QVERIFY(!home.recentRepositoriesError());
        QCOMPARE(home.recentRepositories().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(participant.model->reviews().size() == 1 && !participant.model->reviewsError(),
                                 kBackTimeoutMs);
        // The review list also selects its single review on its own.
        QTRY_COMPARE_WITH_TIMEOUT(participant.model->selectedReview() ? participant.model->selectedReview()->objectId()
                                                                      : QString(),
                                  review->objectId(), kBackTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(bell.panelNotifications().size(), 1, kBackTimeoutMs);
        // With one notification shown, the empty text is no longer the failure message.
        QCOMPARE(bell.emptyText(), QStringLiteral("No notifications"));
        // The subscription now completes within a longer timeout, and unsubscribing ends it before
        // cleanup removes the rows.
        waitForTask(std::move(subscribing), std::chrono::seconds(60));
        waitForTask(participant.notifications.unsubscribe());
    }
};

QTEST_GUILESS_MAIN(BackendReturnTest)
#include "backend_return_test.moc"
