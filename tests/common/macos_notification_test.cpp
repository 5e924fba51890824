/*
 * Tests the toast banners that showMacosNotification puts over a window: where they sit, their
 * severity colours, dismissal by click, expiry, stacking, wrapping and staying above later
 * content. Each test gets a fresh, shown 800×600 window from init, and cleanup deletes it and
 * restores the default lifetime, so a lifetime set in one test does not leak into the next. Tests
 * that use ToastClock swap the expiry scheduler, so a toast's lifetime ends only when the test
 * calls advance, never by wall-clock time.
 */
#include "mac/ui/common/macos_notification.h"
#include "mac/ui/common/macos_theme.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Only visible toasts count, so a toast that a click has hidden but not yet deleted is left out;
// the tests take index 0 as the earlier toast and index 1 as the later one.
QList<MacosNotification *> toastsOf(QWidget *window)
{
    QList<MacosNotification *> shown;
    for (MacosNotification *toast : window->findChildren<MacosNotification *>())
        if (toast->isVisible())
            shown << toast;
    return shown;
}

// A clock of the test's own for the toasts' lifetimes: it records each toast's expiry and
// runs the due ones when the test moves time on.
class ToastClock {
public:
    ToastClock()
    {
        // Each toast's expiry is stored as due at the clock's current time plus its lifetime; a
        // toast shown at 300 ms with an 800 ms lifetime comes due at 1100 ms.
        MacosNotification::setExpiryScheduler(
            [this](std::chrono::milliseconds lifetime, QObject *context, std::function<void()> expire) {
                // Holding the context through a QPointer lets advance skip an expiry whose context
                // has already been deleted.
                m_pending.push_back({m_now + lifetime, QPointer<QObject>(context), std::move(expire)});
            });
    }
    // Clears the scheduler this clock installed, because the lambda captures this and must not
    // outlive it.
    ~ToastClock() { MacosNotification::setExpiryScheduler({}); }

    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        // A stable sort keeps entries with equal due times in the order they were scheduled, so
        // the toast shown first also expires first.
        std::stable_sort(m_pending.begin(), m_pending.end(),
                         [](const auto &a, const auto &b) { return a.due < b.due; });
        // Runs every entry that is due by now; at 800 ms in the stacking test, the first toast
        // (due 800) runs and the second (due 1100) waits.
        while (!m_pending.empty() && m_pending.front().due <= m_now) {
            Expiry due = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
            if (due.context)
                due.expire();
        }
        // Flushes deferred deletions so that a toast removed through deleteLater is already gone,
        // and its QPointer is null, when advance returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    struct Expiry {
        std::chrono::milliseconds due;
        QPointer<QObject> context;
        std::function<void()> expire;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Expiry> m_pending;
};

} // namespace

class TestMacosNotification : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    void init()
    {
        m_window = new QWidget;
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window;
        // Tests change the lifetime with setLifetime; restoring it here keeps
        // showsAWarningBannerNearTheTop's check of the 10 s default true.
        MacosNotification::setLifetime(MacosNotification::kDefaultLifetime);
    }

    void showsAWarningBannerNearTheTop()
    {
        QCOMPARE(MacosNotification::lifetime(), 10s);
        auto *child = new QWidget(m_window);
        showMacosNotification(child, QStringLiteral("Your token has expired."));

        const auto toasts = toastsOf(m_window);
        QCOMPARE(toasts.size(), 1);
        MacosNotification *toast = toasts.first();
        // The toast is given a child widget yet must be parented to its top-level window.
        QCOMPARE(toast->parentWidget(), m_window.data()); // over the window, not the child
        QCOMPARE(toast->severity(), MacosNotificationSeverity::warning);
        QCOMPARE(toast->message(), QStringLiteral("Your token has expired."));
        QCOMPARE(toast->y(), 50);
        // The toast is centred horizontally: its middle is at 400, half of the window's 800-pixel
        // width.
        QCOMPARE(toast->x() + toast->width() / 2, 400);
        // Filled with the warning colour (inside the padding, off the text).
        const QImage image = toast->grab().toImage();
        QCOMPARE(image.pixelColor(4, toast->height() / 2), QColor(0xE3, 0x62, 0x09));
    }

    void severitiesHaveTheirColours()
    {
        showMacosNotification(m_window, QStringLiteral("saved"), MacosNotificationSeverity::success);
        MacosNotification *toast = toastsOf(m_window).value(0);
        QVERIFY(toast);
        QVERIFY(toast);
        QCOMPARE(toast->grab().toImage().pixelColor(4, toast->height() / 2), QColor(0x28, 0xA7, 0x45));
        QCOMPARE(macosNotificationColor(MacosNotificationSeverity::info), QColor(0x03, 0x66, 0xD6));
        QCOMPARE(macosNotificationColor(MacosNotificationSeverity::error), QColor(0xCB, 0x24, 0x31));
    }

    // A click takes the toast away at once; when its lifetime ends later it must not touch a
    // toast shown after it.
    void clickDismissesAtOnceAndItsTimerThenDoesNothing()
    {
        ToastClock clock;
        MacosNotification::setLifetime(300ms);
        showMacosNotification(m_window, QStringLiteral("first"));
        QPointer<MacosNotification> first = toastsOf(m_window).value(0);
        QVERIFY(first);

        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
        // A click either hides the toast or deletes it at once; both are accepted here.
        QVERIFY(!first || !first->isVisible());
        QTRY_VERIFY(first.isNull());

        MacosNotification::setLifetime(60s);
        showMacosNotification(m_window, QStringLiteral("second"));
        QPointer<MacosNotification> second = toastsOf(m_window).value(0);
        QVERIFY(second);
        clock.advance(300ms); // the first toast's lifetime ends
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(toastsOf(m_window).size(), 1);
        // The clock goes from 300 ms to 60.3 s, past the second toast's 60 s due time.
        clock.advance(60s);
        QVERIFY(second.isNull());
    }

    // Shown one after another, toasts lie over each other at one place and leave one by one,
    // the first first.
    void toastsStackAndLeaveInOrder()
    {
        ToastClock clock;
        MacosNotification::setLifetime(800ms);
        showMacosNotification(m_window, QStringLiteral("Token expired"));
        QPointer<MacosNotification> first = toastsOf(m_window).value(0);
        QVERIFY(first);
        clock.advance(300ms);
        showMacosNotification(m_window, QStringLiteral("Token expired"));
        const auto both = toastsOf(m_window);
        QCOMPARE(both.size(), 2);
        QPointer<MacosNotification> second = both.at(1);
        QVERIFY(second);
        QCOMPARE(second->geometry(), first->geometry());
        // The newer one is on top: a click at the shared place reaches it.
        QCOMPARE(m_window->childAt(first->geometry().center()), second.data());

        clock.advance(500ms); // 800 ms after the first
        QVERIFY(first.isNull());
        QVERIFY(second);
        QVERIFY(second->isVisible());
        // The clock reaches 1100 ms, which is 300 ms plus 800 ms, the second toast's due time.
        clock.advance(300ms);
        QVERIFY(second.isNull());
        QVERIFY(toastsOf(m_window).isEmpty());
    }

    void clickOnTheTopToastLeavesTheOneBelow()
    {
        showMacosNotification(m_window, QStringLiteral("below"));
        showMacosNotification(m_window, QStringLiteral("above"));
        MacosNotification *top = toastsOf(m_window).value(1);
        QVERIFY(top);
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(5, 5));
        const auto left = toastsOf(m_window);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->message(), QStringLiteral("below"));
    }

    void longMessageWrapsWithin400Pixels()
    {
        showMacosNotification(m_window, QStringLiteral("The review could not be saved ").repeated(6));
        MacosNotification *toast = toastsOf(m_window).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->width(), 400);
        // A height above two text lines plus 20 pixels shows that the 400-pixel width forced the
        // message to wrap.
        QVERIFY(toast->height() > 2 * toast->fontMetrics().height() + 20);
        // It stays centred when the window changes size.
        m_window->resize(1000, 600);
        // QTRY waits for the toast to move after the resize event; the new centre is 1000 / 2 =
        // 500.
        QTRY_COMPARE(toast->x() + toast->width() / 2, 500);
    }

    void staysOverContentAddedLater()
    {
        showMacosNotification(m_window, QStringLiteral("on top"));
        MacosNotification *toast = toastsOf(m_window).value(0);
        QVERIFY(toast);
        auto *cover = new QWidget(m_window);
        cover->setGeometry(m_window->rect());
        cover->show();
        // The toast is expected to rise back above a sibling created after it, so the test waits
        // until the toast is again the widget at its own centre.
        QTRY_COMPARE(m_window->childAt(toast->geometry().center()), toast);
    }

private:
    QPointer<QWidget> m_window;
};

QTEST_MAIN(TestMacosNotification)
#include "macos_notification_test.moc"
