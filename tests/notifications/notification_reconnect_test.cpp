// NotificationService across a restart of the real backend: what changed while the LiveQuery
// connection was away reaches the list once it is back, each row once.
#include "support/notification_session.h"

#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace notificationtest;
using testsupport::waitForTask;

namespace {

// The client waits 10 to 20 s before it reconnects, far longer than the restart takes, so
// the rows below are saved while it is away.
parse::ClientSettings slowReconnectSettings()
{
    parse::ClientSettings settings = backendClientSettings();
    settings.reconnectInitialDelay = std::chrono::seconds(20);
    settings.reconnectMaxDelay = std::chrono::seconds(20);
    return settings;
}

QStringList messagesOf(const QList<KorvalenNotificationPtr> &list)
{
    QStringList messages;
    for (const auto &notification : list)
        messages.append(notification->message());
    return messages;
}

} // namespace

class NotificationReconnectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks for the backend once, before the test runs, through the shared macro from the test
    // support headers.
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }

    void rowsSavedWhileAwayAreListedOnceAfterTheReconnection()
    {
        // A random 12-character tag in both email addresses and the repository URL keeps this
        // run's users and rows apart from those of any other run or any leftovers.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString emailA = QStringLiteral("reconnect-a-%1@example.com").arg(tag);
        const QString emailB = QStringLiteral("reconnect-b-%1@example.com").arg(tag);
        QVERIFY2(BackendAdmin::createUser(emailA, Password), qPrintable(BackendAdmin::lastError()));
        QVERIFY2(BackendAdmin::createUser(emailB, Password), qPrintable(BackendAdmin::lastError()));
        // Only A, the one whose reconnection is watched, gets the slow settings. B keeps the
        // default settings because it only saves rows.
        Session a(slowReconnectSettings());
        Session b;
        QVERIFY(a.signIn(emailA));
        QVERIFY(b.signIn(emailB));
        // B owns the repository and the review, and A is added as a reviewer. That makes A a
        // participant, so the backend accepts notifications addressed to A.
        const ParseRepositoryPtr repository =
            waitForTask(b.parse.createRepository(QStringLiteral("https://github.com/korvalen-tests/reconnect-") + tag));
        QVERIFY(repository);
        const ParseReviewPtr review = waitForTask(b.parse.createReview(
            {}, {}, repository, {{userPointer(a.userId()), ReviewUserRole::reviewer}}, QStringLiteral("Reconnect")));
        QVERIFY(review);
        // Has B save a reviewCreated notification for A about the review and blocks until the save
        // ends. It yields a null pointer when the save fails, which the QVERIFY calls test.
        const auto notifyA = [&](const QString &message) {
            return waitForTask(b.service.createNotification(message, review, userPointer(a.userId()),
                                                            NotificationType::reviewCreated));
        };

        // Both rows exist before A subscribes, so the initial load lists them. The later one comes
        // first, so the list runs newest first.
        const auto kept = notifyA(QStringLiteral("kept"));
        const auto removed = notifyA(QStringLiteral("removed while away"));
        QVERIFY(kept && removed);
        waitForTask(a.service.subscribe());
        QVERIFY(a.service.isSubscribed());
        QCOMPARE(messagesOf(a.service.notifications()),
                 (QStringList{QStringLiteral("removed while away"), QStringLiteral("kept")}));
        // While hidden, newly arriving rows raise desktop alerts. This lets the alert count below
        // tell the row from while away apart from the rows already listed.
        a.lifecycle.report(AppLifecycleState::hidden);

        // The service keeps its LiveQuerySubscription as a QObject child. The spy is attached
        // before the restart so the reconnected signal cannot be missed.
        const auto subscription = a.service.findChild<parse::LiveQuerySubscription *>();
        QVERIFY(subscription);
        QSignalSpy reconnected(subscription, &parse::LiveQuerySubscription::reconnected);
        QVERIFY2(BackendAdmin::restartServer(), qPrintable(BackendAdmin::lastError()));
        const auto saved = notifyA(QStringLiteral("saved while away"));
        QVERIFY(saved);
        // The delete goes through the admin request, outside both clients, so A can learn of it
        // only from the reload after reconnecting.
        QVERIFY(BackendAdmin::request("DELETE", QStringLiteral("classes/Notification/") + removed->objectId()).ok());

        // The 60 s limit leaves room for the 20 s reconnect delay plus the restart.
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 60000);
        // The list must match the backend exactly: the row saved while away is added, the deleted
        // row is gone, and the order is newest first.
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(a.service.notifications()),
                                  (QStringList{QStringLiteral("saved while away"), QStringLiteral("kept")}),
                                  EventTimeout);
        // The set of ids equals the list size only if no row appears twice, for example once from
        // the reload and again from an event.
        QSet<QString> ids;
        for (const auto &notification : a.service.notifications())
            ids.insert(notification->objectId());
        QCOMPARE(ids.size(), a.service.notifications().size());
        // The reloaded row carries its review with the title filled in, not just a pointer.
        QCOMPARE(a.service.notifications().first()->review()->title(), QStringLiteral("Reconnect"));
        // The row that came while away alerts like one that came live; the others do not.
        QCOMPARE(a.notifier.alerts.size(), 1);
        QCOMPARE(a.notifier.alerts.first().body, QStringLiteral("saved while away"));

        // Live events go on after the reload.
        QVERIFY(notifyA(QStringLiteral("after")));
        // A third row arriving live and going to the front shows the subscription works again
        // after the reconnection.
        QTRY_COMPARE_WITH_TIMEOUT(a.service.notifications().size(), 3, EventTimeout);
        QCOMPARE(a.service.notifications().first()->message(), QStringLiteral("after"));

        // A is unsubscribed before its rows, the review and both users are deleted, so the service
        // no longer listens while they go.
        waitForTask(a.service.unsubscribe());
        BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"targetUser", userPointerJson(a.userId())}});
        waitForTask(b.parse.deleteReview(review));
        BackendAdmin::request("DELETE", QStringLiteral("users/") + a.userId());
        BackendAdmin::request("DELETE", QStringLiteral("users/") + b.userId());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(NotificationReconnectTest)
#include "notification_reconnect_test.moc"
