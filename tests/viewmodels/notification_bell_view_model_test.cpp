// The bell against the real backend and its LiveQuery server: B acts on a review that A takes
// part in, and A's bell follows.
#include "core/models/backend_classes.h"
#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <parse/session_store.h>

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using testsupport::waitForTask;

namespace {

// Upper bound in milliseconds for each QTRY wait, because notifications and read marks reach the
// other side asynchronously through the backend.
constexpr int EventTimeout = 15000;
const QString Password = QStringLiteral("Bell-Pass1");

// Notifier whose calls finish at once and do nothing, so the service runs without showing any
// desktop notification.
class SilentNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

struct Session {
    // Members are built in declaration order, so storage and sessionStore exist before parse uses
    // them, and parse, notifier and lifecycle exist before service takes them. Initialization is
    // awaited here, before any login.
    Session() : parse(storage, sessionStore, backendClientSettings()), service(parse, notifier, lifecycle)
    {
        waitForTask(parse.initialize());
    }
    // Empty while no user is logged in.
    QString userId() const { return parse.currentUser() ? parse.currentUser()->objectId() : QString(); }

    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessionStore;
    ParseService parse;
    AppLifecycle lifecycle;
    SilentNotifier notifier;
    NotificationService service;
};

// Parse pointer encoding for a user, used to match notification rows on their targetUser field
// when asking the backend directly.
QJsonObject userPointerJson(const QString &objectId)
{
    return QJsonObject{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", objectId}};
}

} // namespace

class NotificationBellViewModelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Session> m_a; // the one notified
    std::unique_ptr<Session> m_b; // the one acting
    ParseReviewPtr m_review;
    QString m_aId;
    QString m_bId;
    QDateTime m_now;
    QList<KorvalenNotificationPtr> m_tapped;
    std::unique_ptr<NotificationBellViewModel> m_bell;

    // B's service creates a reviewCreated notification on the shared review. It targets A through
    // a user object that holds nothing but A's id.
    void notifyA(const QString &message)
    {
        auto target = std::dynamic_pointer_cast<KorvalenUser>(
            parse::ParseObject::withoutData(parse::ParseUser::ClassName, m_aId));
        QVERIFY(
            waitForTask(m_b->service.createNotification(message, m_review, target, NotificationType::reviewCreated)));
    }

    // Counts A's unread rows straight from the backend, without going through A's service, so a
    // read mark is seen only once it has been saved.
    qint64 unreadRowsOfA()
    {
        return BackendAdmin::countRows(KorvalenNotification::ClassName,
                                       {{"targetUser", userPointerJson(m_aId)}, {"isRead", false}});
    }

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }

    void init()
    {
        // A 12-character random tag keeps the users, repository and review of each test apart from
        // those of other tests and runs.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString emailA = QStringLiteral("bell-a-%1@example.com").arg(tag);
        const QString emailB = QStringLiteral("bell-b-%1@example.com").arg(tag);
        QVERIFY2(BackendAdmin::createUser(emailA, Password), qPrintable(BackendAdmin::lastError()));
        QVERIFY2(BackendAdmin::createUser(emailB, Password), qPrintable(BackendAdmin::lastError()));
        m_a = std::make_unique<Session>();
        m_b = std::make_unique<Session>();
        QVERIFY(waitForTask(m_a->parse.login(emailA, Password)));
        QVERIFY(waitForTask(m_b->parse.login(emailB, Password)));
        m_aId = m_a->userId();
        m_bId = m_b->userId();
        const auto repository = waitForTask(
            m_b->parse.createRepository(QStringLiteral("https://github.com/korvalen-tests/bell-%1").arg(tag)));
        QVERIFY(repository);
        // A joins B's review as reviewer, which makes A a participant who is notified about it.
        auto a = std::dynamic_pointer_cast<KorvalenUser>(
            parse::ParseObject::withoutData(parse::ParseUser::ClassName, m_aId));
        m_review = waitForTask(m_b->parse.createReview({}, {}, repository, {{a, ReviewUserRole::reviewer}},
                                                       QStringLiteral("Bell review %1").arg(tag)));
        QVERIFY(m_review);

        m_tapped.clear();
        m_now = QDateTime();
        // Taps are collected in m_tapped. The clock returns m_now once a test sets it, and until
        // then the current UTC time.
        m_bell = std::make_unique<NotificationBellViewModel>(
            m_a->service, [this](const KorvalenNotificationPtr &n) { m_tapped.append(n); },
            [this] { return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc(); });
        // The spy is attached before subscribing, so that both changed emissions are counted.
        QSignalSpy changed(&m_a->service, &NotificationService::changed);
        waitForTask(m_a->service.subscribe());
        QVERIFY(m_a->service.isSubscribed());
        // The load and the clean-up that subscribing starts each report once.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, EventTimeout);
    }

    void cleanup()
    {
        // The bell is released before the sessions whose service it was built on.
        m_bell.reset();
        // init can stop at a failed check, so each clean-up step runs only when its part was set
        // up: notifications are removed through the admin and the review through B.
        if (m_a && m_b) {
            waitForTask(m_a->service.unsubscribe());
            if (!m_aId.isEmpty())
                BackendAdmin::deleteRows(KorvalenNotification::ClassName, {{"targetUser", userPointerJson(m_aId)}});
            if (m_review)
                waitForTask(m_b->parse.deleteReview(m_review));
        }
        m_review.reset();
        m_a.reset();
        m_b.reset();
    }

    void unreadCountFollowsLiveNotifications()
    {
        // A fresh bell with no notifications shows no badge, no mark-all action and an empty
        // panel.
        QCOMPARE(m_bell->unreadCount(), 0);
        QCOMPARE(m_bell->badgeText(), QString());
        QVERIFY(!m_bell->showsMarkAllRead());
        QVERIFY(m_bell->panelNotifications().isEmpty());

        QSignalSpy changed(m_bell.get(), &BaseViewModel::changed);
        notifyA(QStringLiteral("Bea requested your review"));
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 1, EventTimeout);
        // Only at least one changed emission is required, not an exact count.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(m_bell->badgeText(), QStringLiteral("1"));
        QVERIFY(m_bell->showsMarkAllRead());
        notifyA(QStringLiteral("Bea approved"));
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 2, EventTimeout);
        const auto listed = m_bell->panelNotifications();
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first()->message(), QStringLiteral("Bea approved")); // newest first
    }

    void ageFollowsTheInjectedClock()
    {
        notifyA(QStringLiteral("Bea requested your review"));
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->panelNotifications().size(), 1, EventTimeout);
        const auto notification = m_bell->panelNotifications().first();
        QVERIFY(notification->createdAt());
        // 65 minutes after creation is worded as about an hour.
        m_now = notification->createdAt()->addSecs(65 * 60);
        QCOMPARE(m_bell->ageOf(*notification), QStringLiteral("about an hour ago"));
        m_now = notification->createdAt()->addDays(3);
        QCOMPARE(m_bell->ageOf(*notification), QStringLiteral("3 days ago"));
        // An object that was never saved has no creation time, so its age is an empty string.
        KorvalenNotification unsaved;
        QCOMPARE(m_bell->ageOf(unsaved), QString());
    }

    void tapMarksReadClosesAndHandsOn()
    {
        notifyA(QStringLiteral("Bea requested your review"));
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 1, EventTimeout);
        m_bell->toggle();
        QVERIFY(m_bell->isOpen());
        const auto notification = m_bell->panelNotifications().first();

        // Tapping closes the panel and hands the notification to the callback at once. The read
        // mark is then checked twice: in the bell's count and in the backend rows.
        m_bell->tap(notification);
        QVERIFY(!m_bell->isOpen());
        QCOMPARE(m_tapped.size(), 1);
        QCOMPARE(m_tapped.first()->objectId(), notification->objectId());
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 0, EventTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(unreadRowsOfA(), qint64(0), EventTimeout);

        // An already read one is handed on again.
        m_bell->toggle();
        // The panel is open again here, and the tap closes it once more.
        m_bell->tap(notification);
        QCOMPARE(m_tapped.size(), 2);
        QVERIFY(!m_bell->isOpen());
        QVERIFY(notification->isRead());
    }

    void markAllReadReachesTheBackend()
    {
        notifyA(QStringLiteral("one"));
        notifyA(QStringLiteral("two"));
        notifyA(QStringLiteral("three"));
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 3, EventTimeout);
        m_bell->toggle();
        m_bell->markAllAsRead();
        QTRY_COMPARE_WITH_TIMEOUT(m_bell->unreadCount(), 0, EventTimeout);
        QVERIFY(!m_bell->showsMarkAllRead());
        QVERIFY(m_bell->isOpen()); // marking all read leaves the panel open
        QCOMPARE(m_bell->panelNotifications().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(unreadRowsOfA(), qint64(0), EventTimeout);
        // Marking everything read never goes through the tap callback.
        QVERIFY(m_tapped.isEmpty());
    }
};

QTEST_MAIN(NotificationBellViewModelTest)
#include "notification_bell_view_model_test.moc"
