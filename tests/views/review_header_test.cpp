#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/review/review_header.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header across the top of a window, with a marker under it where the tab row starts.
struct HeaderWindow {
    HeaderWindow()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new ReviewHeader;
        column->addWidget(header);
        below = new QWidget;
        below->setFixedHeight(30);
        column->addWidget(below);
        column->addStretch(1);
    }
    QWidget window;
    ReviewHeader *header;
    QWidget *below;
};

} // namespace

// The header of the selected review measured on the offscreen platform.
class TestReviewHeader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    // The "…" pull-down at the right end of the header opens inside the window, under its
    // button.
    void menuOpensInsideTheWindow()
    {
        HeaderWindow shown;
        shown.header->setContent(
            QStringLiteral("Parser fix"),
            ReviewActionArea::compute(ReviewState::draft, ReviewUserRole::author, std::nullopt, true));
        shown.window.resize(460, 300);
        shown.window.move(100, 50);
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QToolButton *button = shown.header->menuButton();
        QMenu *menu = shown.header->menu();
        QVERIFY(button && menu);

        // Measured while it is open, however the button opens it.
        QRect opened;
        QTimer poll;
        connect(&poll, &QTimer::timeout, menu, [&] {
            if (menu->isVisible()) {
                opened = menu->geometry();
                menu->hide();
            }
        });
        poll.start(10);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(opened.isValid());

        const QRect frame(shown.window.mapToGlobal(QPoint(0, 0)), shown.window.size());
        QVERIFY2(opened.right() <= frame.right() && opened.left() >= frame.left(),
                 qPrintable(QStringLiteral("menu %1..%2 in window %3..%4")
                                .arg(opened.left())
                                .arg(opened.right())
                                .arg(frame.left())
                                .arg(frame.right())));
        QCOMPARE(opened.top(), button->mapToGlobal(QPoint(0, button->height())).y());
    }

    // The header keeps its height whatever the area shows, so the tab row under it stays put
    // when, say, a review becomes approved and its button gives way to a badge.
    void heightStaysAcrossStates()
    {
        HeaderWindow shown;
        shown.window.resize(700, 300);
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        struct Case {
            ReviewState state;
            std::optional<ReviewUserRole> role;
            std::optional<ReviewerStatus> status;
            bool deletable;
        };
        const QList<Case> cases{
            {ReviewState::reviewing, ReviewUserRole::owner, std::nullopt, false},               // button and menu
            {ReviewState::reviewing, ReviewUserRole::reviewer, ReviewerStatus::pending, false}, // button
            {ReviewState::approved, ReviewUserRole::owner, std::nullopt, false},                // badge
            {ReviewState::approved, ReviewUserRole::author, std::nullopt, true},                // badge and delete icon
            {ReviewState::reviewing, ReviewUserRole::reviewer, ReviewerStatus::approved, false}, // status badge
        };
        std::optional<int> tabRowTop;
        for (const Case &c : cases) {
            shown.header->setContent(QStringLiteral("Parser fix"),
                                     ReviewActionArea::compute(c.state, c.role, c.status, c.deletable));
            shown.window.layout()->activate();
            QCoreApplication::processEvents();
            const int top = shown.below->y();
            if (!tabRowTop)
                tabRowTop = top;
            QCOMPARE(top, *tabRowTop);
        }
        QVERIFY(shown.header->badge());
    }
};

QTEST_MAIN(TestReviewHeader)
#include "review_header_test.moc"
