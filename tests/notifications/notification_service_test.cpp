// NotificationService against the real backend and its LiveQuery server: two signed-in users,
// each with its own client and store; B acts on a review that A takes part in.
#include "support/notification_session.h"

#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/session_expiry.h"

#include "core/models/backend_classes.h"
#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <parse/live_query_subscription.h>
#include <parse/session_store.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using testsupport::waitForTask;

using namespace notificationtest;

// Each test starts from init with two fresh signed-in users and a review B created with A as
// reviewer. Cleanup removes all of it, so no test sees another's rows.
class NotificationServiceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Session> m_a; // the one notified
    std::unique_ptr<Session> m_b; // the one acting
    ParseReviewPtr m_review;      // B's review, with A as a reviewer
    // The ids are kept apart from the sessions so cleanup can still delete rows by target user. An
    // empty id means that sign-in never happened.
    QString m_aId;
    QString m_bId;
    // Replaced in init by the URL the backend stores, so comparisons use the stored form rather
    // than the one sent.
    QString m_repositoryUrl;
    // Holds markup, an ampersand and quotes, to show the title travels through saves and live
    // events unchanged.
    QString m_title;

    // Counts rows in the backend through the admin, bypassing A's list. Any extra constraints are
    // merged in, and targetUser always overrides a same-named key in them.
    qint64 rowsFor(const QString &userId, const QJsonObject &extra = {})
    {
        QJsonObject where = extra;
        where.insert("targetUser", userPointerJson(userId));
        return BackendAdmin::countRows(KorvalenNotification::ClassName, where);
    }

    // B notifies A about the review.
    KorvalenNotificationPtr notifyA(const QString &message)
    {
        return waitForTask(
            m_b->service.createNotification(message, m_review, userPointer(m_aId), NotificationType::reviewCreated));
    }

    // Subscribes A and waits for the clean-up that subscribing starts: it notifies at its end.
    void subscribeA()
    {
        // The spy is attached before subscribing so both changes are counted, the last one sent
        // when the clean-up ends. Waiting for that change keeps it out of any spy a test attaches
        // afterwards.
        QSignalSpy changed(&m_a->service, &NotificationService::changed);
        waitForTask(m_a->service.subscribe());
        QVERIFY(m_a->service.isSubscribed());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, EventTimeout);
    }

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }

    // Runs before every test function and every data row.
    void init()
    {
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString emailA = QStringLiteral("notify-a-%1@example.com").arg(tag);
        const QString emailB = QStringLiteral("notify-b-%1@example.com").arg(tag);
        QVERIFY2(BackendAdmin::createUser(emailA, Password), qPrintable(BackendAdmin::lastError()));
        QVERIFY2(BackendAdmin::createUser(emailB, Password), qPrintable(BackendAdmin::lastError()));
        m_a = std::make_unique<Session>();
        m_b = std::make_unique<Session>();
        QVERIFY(m_a->signIn(emailA));
        QVERIFY(m_b->signIn(emailB));
        m_aId = m_a->userId();
        m_bId = m_b->userId();

        m_repositoryUrl = QStringLiteral("https://github.com/korvalen-tests/notify-%1").arg(tag);
        const ParseRepositoryPtr repository = waitForTask(m_b->parse.createRepository(m_repositoryUrl));
        QVERIFY(repository);
        // A failed QVERIFY here leaves the test failed, and cleanup still runs.
        m_repositoryUrl = repository->url();
        m_title = QStringLiteral("Fix <b>bold</b> & \"quotes\" %1").arg(tag);
        const ParseService::ChosenUsers chosen{{userPointer(m_aId), ReviewUserRole::reviewer}};
        m_review = waitForTask(m_b->parse.createReview({}, {}, repository, chosen, m_title));
        QVERIFY(m_review);
    }

    // Cleanup runs even when init failed partway. Null sessions, empty ids and a null review each
    // mark a step that never happened, so only what exists gets deleted.
    void cleanup()
    {
        if (m_a && m_b) {
            waitForTask(m_a->service.unsubscribe());
            for (const QString &id : {m_aId, m_bId}) {
                if (!id.isEmpty())
                    BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"targetUser", userPointerJson(id)}});
            }
            if (m_review)
                waitForTask(m_b->parse.deleteReview(m_review));
        }
        // Everything is cleared so the next init starts from nothing and cleanup cannot act twice
        // on the same objects.
        m_aId.clear();
        m_bId.clear();
        m_review.reset();
        m_a.reset();
        m_b.reset();
    }

    void liveNotificationArrivesWithItsReviewAndRepository()
    {
        subscribeA();
        // Subscribing initialises the desktop notifier exactly once.
        QCOMPARE(m_a->notifier.initialized, 1);
        QCOMPARE(m_a->service.unreadCount(), 0);
        QSignalSpy changed(&m_a->service, &NotificationService::changed);

        const QString message = QStringLiteral("Bea requested your review \"%1\"").arg(m_title);
        const auto sent = notifyA(message);
        QVERIFY(sent);
        QVERIFY(!sent->objectId().isEmpty());

        // A subscribed before the row existed, so it can reach the list only through the live
        // create event.
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 1, EventTimeout);
        const auto received = m_a->service.notifications().first();
        QCOMPARE(received->objectId(), sent->objectId());
        QCOMPARE(received->message(), message);
        QCOMPARE(received->type(), NotificationType::reviewCreated);
        QVERIFY(!received->isRead());
        // The live row arrives with its creator, review and the review's repository filled in, not
        // as bare pointers.
        QCOMPARE(received->creator()->objectId(), m_bId);
        const auto review = received->review();
        QVERIFY(review);
        QCOMPARE(review->title(), m_title);
        QVERIFY(review->repository());
        QCOMPARE(review->repository()->url(), m_repositoryUrl);
        QCOMPARE(m_a->service.unreadCount(), 1);
        // At least one change is required. The exact number of changes for a live row is not fixed
        // here.
        QVERIFY(changed.count() >= 1);
        // The application is in front: no desktop alert.
        QVERIFY(m_a->notifier.alerts.isEmpty());
    }

    // Each row lists lifecycle states reported in order. Only the last one decides: hidden
    // followed by resumed means back in front, so no alert.
    void alertOnlyWhileNotInFront_data()
    {
        QTest::addColumn<QList<AppLifecycleState>>("states");
        QTest::addColumn<bool>("alerted");
        QTest::newRow("back in front") << QList{AppLifecycleState::hidden, AppLifecycleState::resumed} << false;
        QTest::newRow("inactive") << QList{AppLifecycleState::inactive} << true;
        QTest::newRow("hidden") << QList{AppLifecycleState::hidden} << true;
        QTest::newRow("paused") << QList{AppLifecycleState::paused} << true;
    }

    void alertOnlyWhileNotInFront()
    {
        QFETCH(QList<AppLifecycleState>, states);
        QFETCH(bool, alerted);
        subscribeA();
        // The states are reported after subscribing, so they apply when the live row comes in.
        for (const AppLifecycleState state : states)
            m_a->lifecycle.report(state);

        const QString message = QStringLiteral("Bea started the review \"%1\"").arg(m_title);
        QVERIFY(notifyA(message));
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 1, EventTimeout);
        // The alert is raised as the notification is listed.
        if (!alerted) {
            QVERIFY(m_a->notifier.alerts.isEmpty());
            return;
        }
        QCOMPARE(m_a->notifier.alerts.size(), 1);
        QCOMPARE(m_a->notifier.alerts.first().body, message);
        QCOMPARE(m_a->notifier.alerts.first().title, QStringLiteral("Korvalen"));
    }

    // A create event for a row the load already listed must add no entry, raise no alert and send
    // no change.
    void liveCreateForAListedRowAddsNothing()
    {
        const auto sent = notifyA(QStringLiteral("first"));
        QVERIFY(sent);
        subscribeA();
        QCOMPARE(m_a->service.notifications().size(), 1); // loaded
        m_a->lifecycle.report(AppLifecycleState::hidden);

        // The create event for the row the load already returned, as the server sends it.
        auto event = std::dynamic_pointer_cast<KorvalenNotification>(
            parse::ParseObject::fromJson(KorvalenNotification::ClassName, sent->toJson()));
        // The event is rebuilt from the sent row's JSON, so it has the same objectId as the listed
        // entry.
        QVERIFY(event);
        const auto subscription = m_a->service.findChild<parse::LiveQuerySubscription *>();
        QVERIFY(subscription);
        QSignalSpy changed(&m_a->service, &NotificationService::changed);
        // Emitted straight from the subscription, as if the server had sent it.
        Q_EMIT subscription->created(event);

        // A second, real notification shows the events are handled meanwhile.
        QVERIFY(notifyA(QStringLiteral("second")));
        // The real second row is queued behind the fake event, so once it is listed the fake one
        // has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 2, EventTimeout);
        QCOMPARE(m_a->service.notifications().first()->message(), QStringLiteral("second"));
        // One alert only, for "second", shows the duplicate event raised none.
        QCOMPARE(m_a->notifier.alerts.size(), 1);
        QCOMPARE(m_a->notifier.alerts.first().body, QStringLiteral("second"));
        // Exactly one change, the second row's, shows the duplicate event changed nothing.
        QCOMPARE(changed.count(), 1);
    }

    void markingReadKeepsTheReview()
    {
        subscribeA();
        const auto first = notifyA(QStringLiteral("one"));
        const auto second = notifyA(QStringLiteral("two"));
        QVERIFY(first && second);
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 2, EventTimeout);
        QCOMPARE(m_a->service.unreadCount(), 2);

        // The entry is taken from the list itself, so the live update that replaces it can be
        // noticed below.
        const auto listed = findIn(m_a->service.notifications(), first->objectId());
        QVERIFY(listed);
        // The unread count drops at once, before the save returns as a live update.
        QVERIFY(waitForTask(m_a->service.markAsRead(listed)));
        QCOMPARE(m_a->service.unreadCount(), 1);

        // The save comes back as a live update that replaces the entry; it still opens.
        QTRY_VERIFY_WITH_TIMEOUT(findIn(m_a->service.notifications(), first->objectId()) != listed, EventTimeout);
        // The replacing entry still has its review and repository, so it still opens.
        const auto updated = findIn(m_a->service.notifications(), first->objectId());
        QVERIFY(updated->isRead());
        QCOMPARE(updated->review()->title(), m_title);
        QCOMPARE(updated->review()->repository()->url(), m_repositoryUrl);
        QCOMPARE(m_a->service.unreadCount(), 1);

        waitForTask(m_a->service.markAllAsRead());
        QCOMPARE(m_a->service.unreadCount(), 0);
        // The backend rows confirm that both saves reached the server.
        QCOMPARE(rowsFor(m_aId, {{"isRead", false}}), 0);
        QCOMPARE(rowsFor(m_aId, {{"isRead", true}}), 2);

        // A deleted row leaves the list.
        QCOMPARE(BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"objectId", second->objectId()}}), 1);
        // The admin delete reaches A as a live delete event.
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 1, EventTimeout);
        QCOMPARE(m_a->service.notifications().first()->objectId(), first->objectId());
    }

    void markAllAsReadWhileNotificationsArrive()
    {
        for (int i = 0; i < 4; ++i)
            QVERIFY(notifyA(QStringLiteral("earlier %1").arg(i)));
        subscribeA();
        QCOMPARE(m_a->service.unreadCount(), 4);
        // The earlier entries are kept as pointers, so the checks below test that these same
        // objects were marked read.
        const QList<KorvalenNotificationPtr> earlier = m_a->service.notifications();

        // Both run at once: the new row arrives live while the saves are under way.
        auto marking = m_a->service.markAllAsRead();
        // The send starts while markAllAsRead is still saving. The send is awaited first, so the
        // row is created during the marking.
        auto sending = m_b->service.createNotification(QStringLiteral("meanwhile"), m_review, userPointer(m_aId),
                                                       NotificationType::annotationAdded);
        const auto meanwhile = waitForTask(std::move(sending));
        waitForTask(std::move(marking));
        QVERIFY(meanwhile);

        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 5, EventTimeout);
        // Only "meanwhile" stays unread, because the marking covered only the rows it started
        // with.
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.unreadCount(), 1, EventTimeout);
        QVERIFY(!findIn(m_a->service.notifications(), meanwhile->objectId())->isRead());
        for (const auto &notification : earlier)
            QVERIFY(notification->isRead());
        // Exactly the four earlier rows are read in the backend, so the row that arrived meanwhile
        // was not saved as read.
        QCOMPARE(rowsFor(m_aId, {{"isRead", true}}), 4);
    }

    // The backend's refusal reaches the log as the reason, through the one save path.
    void refusedNotificationSaysWhy()
    {
        // The expected warning must be registered before the call that logs it. The pattern
        // accepts any error code.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^Saving a Notification row failed \\(code \\d+\\): "
                                              "A notification goes only to a participant of its review$")));
        // A made-up user who is no participant of the review is refused, and the result is null.
        QVERIFY(!waitForTask(m_b->service.createNotification(QStringLiteral("stranger"), m_review,
                                                             userPointer(QStringLiteral("NoSuchUser1")),
                                                             NotificationType::annotationAdded)));
    }

    void nobodyIsNotifiedAboutTheirOwnAction()
    {
        // A notifying itself yields null, and no row for A exists afterwards.
        QVERIFY(!waitForTask(m_a->service.createNotification(QStringLiteral("self"), m_review, userPointer(m_aId),
                                                             NotificationType::annotationAdded)));
        QCOMPARE(rowsFor(m_aId), 0);

        // B is the one acting and also in the list, so only A's row is created, and it records B
        // as creator and reviewStarted as type.
        const QList<KorvalenUserPtr> users{userPointer(m_bId), userPointer(m_aId)};
        waitForTask(
            m_b->service.notifyUsers(QStringLiteral("to each"), m_review, NotificationType::reviewStarted, users));
        QCOMPARE(rowsFor(m_bId), 0);
        QCOMPARE(rowsFor(m_aId, {{"creator", userPointerJson(m_bId)}, {"type", "reviewStarted"}}), 1);
    }

    // A 0-day age keeps both rows, 8 days deletes only the read one, and 31 days deletes both. So
    // read rows expire sooner than unread ones.
    void cleanupDeletesOldNotifications_data()
    {
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("readKept");
        QTest::addColumn<bool>("unreadKept");
        QTest::newRow("new") << 0 << true << true;
        QTest::newRow("8 days") << 8 << false << true;
        QTest::newRow("31 days") << 31 << false << false;
    }

    void cleanupDeletesOldNotifications()
    {
        QFETCH(int, ageDays);
        QFETCH(bool, readKept);
        QFETCH(bool, unreadKept);
        const auto read = notifyA(QStringLiteral("read"));
        const auto unread = notifyA(QStringLiteral("unread"));
        QVERIFY(read && unread);
        // This loads the list without subscribing, so no live event changes it during the test.
        waitForTask(m_a->service._loadNotifications());
        QCOMPARE(m_a->service.notifications().size(), 2);
        QSignalSpy marked(&m_a->service, &NotificationService::changed);
        QVERIFY(waitForTask(m_a->service.markAsRead(findIn(m_a->service.notifications(), read->objectId()))));
        // Marking one row read sends exactly one change.
        QCOMPARE(marked.count(), 1);

        // The rows are as old as the moved clock makes them.
        m_a->clockOffsetDays = ageDays;
        // Each info line is expected only for a row the age removes, and the counts in it are one.
        if (!readKept)
            QTest::ignoreMessage(QtInfoMsg, "Cleaned up 1 old read notifications");
        if (!unreadKept)
            QTest::ignoreMessage(QtInfoMsg, "Cleaned up 1 old unread notifications");
        QSignalSpy changed(&m_a->service, &NotificationService::changed);
        // The clean-up sends exactly one change in every row, even for age 0 when it deletes
        // nothing.
        waitForTask(m_a->service._cleanupOldNotifications());
        QCOMPARE(changed.count(), 1);

        QCOMPARE(rowsFor(m_aId, {{"objectId", read->objectId()}}), readKept ? 1 : 0);
        QCOMPARE(rowsFor(m_aId, {{"objectId", unread->objectId()}}), unreadKept ? 1 : 0);
        // The list matches the backend after the clean-up.
        QCOMPARE(bool(findIn(m_a->service.notifications(), read->objectId())), readKept);
        QCOMPARE(bool(findIn(m_a->service.notifications(), unread->objectId())), unreadKept);
    }

    void secondSubscribeReplacesTheFirst()
    {
        subscribeA();
        subscribeA();
        // Waits in a loop, since the replaced subscription object may go away only after a delay.
        QTRY_COMPARE(m_a->service.findChildren<parse::LiveQuerySubscription *>().size(), 1);
        m_a->lifecycle.report(AppLifecycleState::hidden);

        QVERIFY(notifyA(QStringLiteral("once")));
        QTRY_COMPARE_WITH_TIMEOUT(m_a->service.notifications().size(), 1, EventTimeout);
        // One alert for one row shows only one subscription delivers events.
        QCOMPARE(m_a->notifier.alerts.size(), 1);
    }

    void unsubscribeEmptiesTheList()
    {
        QVERIFY(notifyA(QStringLiteral("loaded")));
        waitForTask(m_a->service._loadNotifications());
        QCOMPARE(m_a->service.notifications().size(), 1);

        // Never subscribed: the list still empties and the listeners hear of it.
        QSignalSpy changed(&m_a->service, &NotificationService::changed);
        // A was never subscribed, yet unsubscribing still empties the loaded list and sends one
        // change.
        waitForTask(m_a->service.unsubscribe());
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_a->service.notifications().isEmpty());

        subscribeA();
        // Subscribing again reloads the row, which is still in the backend.
        QCOMPARE(m_a->service.notifications().size(), 1);
        waitForTask(m_a->service.unsubscribe());
        QVERIFY(!m_a->service.isSubscribed());
        QVERIFY(m_a->service.notifications().isEmpty());
        // Waits in a loop, since the subscription object may be removed after unsubscribe returns.
        QTRY_VERIFY(m_a->service.findChildren<parse::LiveQuerySubscription *>().isEmpty());
    }

    void signingOutWhileSubscribingLeavesNothingBehind()
    {
        QVERIFY(notifyA(QStringLiteral("loading")));
        // Sign-out unsubscribes while the subscription is still loading.
        auto subscribing = m_a->service.subscribe();
        // The unsubscribe runs before the subscribe task ends. When that task ends afterwards, it
        // must leave no subscription, no list and no child behind.
        waitForTask(m_a->service.unsubscribe());
        waitForTask(std::move(subscribing));
        QVERIFY(!m_a->service.isSubscribed());
        QVERIFY(m_a->service.notifications().isEmpty());
        QVERIFY(m_a->service.findChildren<parse::LiveQuerySubscription *>().isEmpty());
    }

    // A session the backend no longer takes ends like a sign-out: notifications gone, the
    // sign-in route alone on the stack.
    void expiredSessionReturnsToSignIn()
    {
        subscribeA();
        NavigationService navigation;
        navigation.replaceWith(AppRoutes::home);
        // Links the client, the service and the navigation so that a rejected session
        // unsubscribes, signs out and routes to login.
        followSessionExpiry(m_a->parse, m_a->service, navigation);
        // Revokes A's token on the server only, so the client learns of it on its next request.
        QVERIFY2(BackendAdmin::revokeSession(m_a->parse.currentUser()->sessionToken()),
                 qPrintable(BackendAdmin::lastError()));

        // That next request fails and gives an empty list, and the failure starts the expiry
        // handling.
        QVERIFY(waitForTask(m_a->parse.getRecentUserRepositories()).isEmpty());
        QCOMPARE(navigation.currentRoute(), QString(AppRoutes::login));
        QCOMPARE(navigation.stack().size(), 1);
        // Waits in a loop, since the unsubscribe from expiry may end after the request returns.
        QTRY_VERIFY(!m_a->service.isSubscribed());
        QVERIFY(m_a->service.notifications().isEmpty());
        QVERIFY(!m_a->parse.currentUser());
    }

    void subscribeWithoutUserDoesNothing()
    {
        waitForTask(m_a->parse.logout());
        // The warning must be registered before subscribe logs it.
        QTest::ignoreMessage(QtWarningMsg, "subscribe: currentUser is null");
        waitForTask(m_a->service.subscribe());
        QVERIFY(!m_a->service.isSubscribed());
        // With no user, the notifier is never initialised.
        QCOMPARE(m_a->notifier.initialized, 0);
        // Sending fails while signed out as well.
        QVERIFY(!waitForTask(m_a->service.createNotification(QStringLiteral("signed out"), m_review, userPointer(m_bId),
                                                             NotificationType::reviewCreated)));
    }
};

// Runs the tests under a full application object.
QTEST_MAIN(NotificationServiceTest)
#include "notification_service_test.moc"
