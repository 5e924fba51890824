// The bell and its panel, drawn offscreen from notifications held in memory.
#include "support/fixed_notification_feed.h"

#include "core/models/backend_classes.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/notification_bell.h"
#include "mac/ui/widgets/notification_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A fixed clock for the view model, so age texts such as "about an hour ago" do not depend on when
// the test runs.
const QDateTime Now = QDateTime::fromString(QStringLiteral("2025-03-05T14:07:00Z"), Qt::ISODate);

// A window with the bell near its top left and a button under where the panel opens.
struct Window {
    // The view model reads from the feed, records each tapped notification in `tapped`, and takes
    // its time from Now.
    explicit Window(FixedNotificationFeed &feed)
        : viewModel(
            feed, [this](const KorvalenNotificationPtr &n) { tapped.append(n); }, [] { return Now; })
    {
        window.resize(800, 600);
        auto *layout = new QVBoxLayout(&window);
        bell = new NotificationBell(viewModel);
        layout->addWidget(bell, 0, Qt::AlignLeft | Qt::AlignTop);
        behind = new QPushButton(QStringLiteral("behind"));
        layout->addWidget(behind);
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the test window was not shown in time");
    }
    void openPanel()
    {
        // A click on the bell opens the panel; the panel exists only while open.
        QTest::mouseClick(bell->button(), Qt::LeftButton);
        QVERIFY(bell->panel());
        QVERIFY(bell->panel()->isVisible());
    }

    // Declared first, so it is built before the window and bell that use it and destroyed after
    // them.
    NotificationBellViewModel viewModel;
    QList<KorvalenNotificationPtr> tapped;
    QWidget window;
    NotificationBell *bell = nullptr;
    QPushButton *behind = nullptr;
    int behindClicks = 0;
};

} // namespace

class TestNotificationBell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerParseSubClasses();
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void badgeAndMarkAllFollowTheUnreadCount_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("badge");
        // The badge is empty with nothing unread and caps at "99+" beyond 99.
        QTest::newRow("none") << 0 << "";
        QTest::newRow("seven") << 7 << "7";
        QTest::newRow("ninety-nine") << 99 << "99";
        QTest::newRow("a hundred") << 100 << "99+";
    }

    void badgeAndMarkAllFollowTheUnreadCount()
    {
        QFETCH(int, unread);
        QFETCH(QString, badge);
        FixedNotificationFeed feed;
        // One read notification is always present, so the panel lists unread + 1 rows, at most 20:
        // a hundred unread show 20 rows.
        feed.add(QStringLiteral("read before"), true, Now.addDays(-1));
        for (int i = 0; i < unread; ++i)
            feed.add(QStringLiteral("unread %1").arg(i), false, Now.addSecs(-60 * i));
        Window w(feed);
        QCOMPARE(w.bell->button()->badgeText(), badge);
        w.openPanel();
        QCOMPARE(w.bell->panel()->markAllReadButton()->isVisible(), unread > 0);
        QCOMPARE(w.bell->panel()->rows().size(), std::min(unread + 1, 20));
    }

    void liveArrivalsAndMarkAllReadWhileOpen()
    {
        FixedNotificationFeed feed;
        Window w(feed);
        w.openPanel();
        NotificationPanel *panel = w.bell->panel();
        QVERIFY(panel->emptyLabel()->isVisible());
        QCOMPARE(panel->emptyLabel()->text(), QStringLiteral("No notifications"));
        QVERIFY(!panel->markAllReadButton()->isVisible());

        // Added while the panel is open, it appears without reopening; 65 minutes before Now reads
        // "about an hour ago".
        feed.add(QStringLiteral("Bea requested your review"), false, Now.addSecs(-65 * 60));
        QVERIFY(!panel->emptyLabel()->isVisible());
        QCOMPARE(panel->rows().size(), 1);
        QCOMPARE(panel->rows().first()->ageLabel()->text(), QStringLiteral("about an hour ago"));
        QCOMPARE(w.bell->button()->badgeText(), QStringLiteral("1"));
        QVERIFY(panel->markAllReadButton()->isVisible());

        // Marking all read calls the feed once, keeps the panel open, hides the button and clears
        // the badge.
        QTest::mouseClick(panel->markAllReadButton(), Qt::LeftButton);
        QCOMPARE(feed.markAllAsReadCalls, 1);
        QCOMPARE(w.bell->panel(), panel); // stays open
        QVERIFY(!panel->markAllReadButton()->isVisible());
        QCOMPARE(w.bell->button()->badgeText(), QString());
    }

    void clickOnARow_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("marks");
        QTest::newRow("unread is marked") << false << 1;
        QTest::newRow("read is not marked again") << true << 0;
    }

    void clickOnARow()
    {
        QFETCH(bool, read);
        QFETCH(int, marks);
        FixedNotificationFeed feed;
        const auto notification = feed.add(QStringLiteral("Bea approved"), read, Now.addDays(-2));
        Window w(feed);
        w.openPanel();
        NotificationRow *row = w.bell->panel()->rows().first();
        // A row click marks the notification read only if it was unread, passes it to the tap
        // callback and closes the panel.
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(feed.markAsReadCalls, marks);
        QVERIFY(notification->isRead());
        QCOMPARE(w.tapped.size(), 1);
        QCOMPARE(w.tapped.first(), notification);
        QVERIFY(!w.bell->panel());
        QVERIFY(!w.viewModel.isOpen());
    }

    void clickOutsideClosesWithoutPassingOn()
    {
        FixedNotificationFeed feed;
        feed.add(QStringLiteral("Bea approved"), false, Now);
        Window w(feed);
        w.openPanel();
        // A point near the right end of the button behind, checked to lie outside the panel.
        const QPoint outside = w.behind->mapTo(&w.window, QPoint(w.behind->width() - 5, w.behind->height() / 2));
        QVERIFY(!w.bell->panel()->geometry().contains(outside));
        // The click lands on the overlay covering the window, which closes the panel and keeps the
        // click from the button below.
        QTest::mouseClick(w.bell->overlay(), Qt::LeftButton, {}, w.bell->overlay()->mapFrom(&w.window, outside));
        QVERIFY(!w.bell->panel());
        QCOMPARE(w.behindClicks, 0);
        QVERIFY(w.tapped.isEmpty());
        QCOMPARE(feed.markAsReadCalls, 0);

        // A second click on the bell closes an open panel too.
        w.openPanel();
        QTest::mouseClick(w.bell->button(), Qt::LeftButton);
        QVERIFY(!w.bell->panel());
    }

    void messagesArePlainTextOnTwoLines()
    {
        FixedNotificationFeed feed;
        const QString markup = QStringLiteral("<b>Bea</b> & <i>friends</i> ");
        // Twelve copies of the markup, with no creation time.
        feed.add(markup.repeated(12), false, {});
        Window w(feed);
        w.openPanel();
        NotificationRow *row = w.bell->panel()->rows().first();
        // Markup is shown as literal text, not rendered.
        QCOMPARE(row->messageLabel()->text(), markup.repeated(12));
        const QStringList lines = row->messageLabel()->visibleLines();
        // The long text is cut to two lines, the second ending in an ellipsis.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().startsWith(QStringLiteral("<b>Bea</b>")));
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(!row->ageLabel()->isVisible()); // no creation time, no age
        QVERIFY(w.bell->panel()->height() <= NotificationPanel::kMaxHeight);
    }

    void closingTheWindowRemovesThePanel()
    {
        FixedNotificationFeed feed;
        auto w = std::make_unique<Window>(feed);
        w->openPanel();
        QPointer<QWidget> overlay = w->bell->overlay();
        // Deleting the bell must not leave its overlay showing; the QPointer goes null if the
        // overlay was deleted.
        delete w->bell;
        QVERIFY(!overlay || !overlay->isVisible());
    }
};

QTEST_MAIN(TestNotificationBell)
#include "notification_bell_test.moc"
