#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/header_facts.h"
#include "mac/ui/widgets/host_comment_card.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/macos_list_tile.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString kLongTitle = QStringLiteral("Lazy matrix drawing for reviews with many commits, a title long enough "
                                          "to need far more than the two lines a row of the list has room for");
const QChar kEllipsis(0x2026);

// The label as the test's own window shows it, `width` wide.
struct Shown {
    explicit Shown(QWidget *content, int width)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        column->addStretch(1);
        window.resize(width, 600);
        window.show();
    }
    QWidget window;
};

// A drawn line is never wider than its label, so no character is clipped at the edge.
void verifyNothingClipped(const ElidedTextLabel *label)
{
    const QFontMetrics metrics(label->font());
    for (const QString &line : label->visibleLines())
        QVERIFY2(metrics.horizontalAdvance(line) <= label->width(), qPrintable(line));
    QVERIFY(label->height() >= int(label->visibleLines().size()) * metrics.lineSpacing());
    // The whole text is at hand whenever some of it is left out.
    QCOMPARE(label->toolTip(), label->isElided() ? label->text() : QString());
}

} // namespace

// Text that does not fit is cut with "…" at a word (inside one only when it alone is too
// wide), never clipped mid-letter or mid-line, and the whole of it is the tooltip.
class TestTextFitting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    void labelCutsWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<bool>("keepBreaks");
        QTest::addColumn<double>("widthPerText"); // the label's width over the text's on one line
        QTest::addColumn<QStringList>("lines");   // expected lines; empty: only count and cut checked
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("elided");
        const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        QTest::newRow("fits") << QStringLiteral("Parser fix") << 2 << false << 1.5 << QStringList{"Parser fix"} << 1
                              << false;
        QTest::newRow("wraps at words") << words << 2 << false << 0.7 << QStringList() << 2 << false;
        QTest::newRow("cut on the last line") << words << 2 << false << 0.3 << QStringList() << 2 << true;
        QTest::newRow("one word wider than the line") << QStringLiteral("README-with-a-generated-name-that-goes-on.md")
                                                      << 1 << false << 0.5 << QStringList() << 1 << true;
        QTest::newRow("line breaks kept, the rest joined on the last line")
            << QStringLiteral("First line\nSecond line\nThird\nFourth") << 3 << true << 1.5
            << QStringList{"First line", "Second line", "Third Fourth"} << 3 << false;
        QTest::newRow("line breaks read as spaces") << QStringLiteral("First line\nSecond line") << 2 << false << 1.5
                                                    << QStringList{"First line Second line"} << 1 << false;
        QTest::newRow("line breaks kept, cut")
            << QStringLiteral("a\nb\nc\nd\n") + words << 2 << true << 0.2 << QStringList() << 2 << true;
    }

    void labelCutsWithAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(bool, keepBreaks);
        QFETCH(double, widthPerText);
        QFETCH(QStringList, lines);
        QFETCH(int, lineCount);
        QFETCH(bool, elided);
        auto *label = new ElidedTextLabel(
            text, maxLines, keepBreaks ? ElidedTextLabel::LineBreaks::keep : ElidedTextLabel::LineBreaks::flatten);
        QString flat = text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const int width = int(QFontMetrics(label->font()).horizontalAdvance(flat) * widthPerText);
        Shown shown(label, width);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QCOMPARE(label->width(), width);

        if (!lines.isEmpty())
            QCOMPARE(label->visibleLines(), lines);
        QCOMPARE(label->visibleLines().size(), lineCount);
        QCOMPARE(label->isElided(), elided);
        QCOMPARE(label->visibleLines().constLast().endsWith(kEllipsis), elided);
        verifyNothingClipped(label);
    }

    // The titles of the review list and of the host lists take at most two whole lines.
    void listTitlesTakeTwoWholeLines()
    {
        auto *reviews = new ReviewListPanel;
        ReviewListPanel::Content content;
        content.rows.append({QStringLiteral("r1"), kLongTitle, QStringLiteral("5 Mar 2025 14:00"),
                             ReviewBadges::forState(ReviewState::reviewing), 4.0, false});
        reviews->setContent(content);
        auto *hosts = new HostListPanel(QStringLiteral("Commits"), QStringLiteral("Failed"), QStringLiteral("None"),
                                        DiffIconShape::commit);
        HostListPanel::Row row;
        row.key = QStringLiteral("c1");
        row.title = kLongTitle;
        row.subtitle = QStringLiteral("5 Mar 2025 14:00");
        hosts->showRows({row}, false, false);
        QWidget window;
        auto *panes = new QHBoxLayout(&window);
        panes->addWidget(reviews);
        panes->addWidget(hosts);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QList<QWidget *> tiles{reviews->rowWidgets().constFirst(), hosts->tiles().constFirst()};
        for (QWidget *widget : tiles) {
            auto *tile = qobject_cast<MacosListTile *>(widget);
            QVERIFY(tile);
            auto *title = dynamic_cast<ElidedTextLabel *>(tile->title());
            QVERIFY2(title, "the title is cut with an ellipsis");
            QCOMPARE(title->visibleLines().size(), 2);
            QVERIFY(title->isElided());
            verifyNothingClipped(title);
            // Inside its row, above the subtitle.
            QVERIFY(tile->rect().contains(title->geometry()));
            QVERIFY(title->geometry().bottom() < tile->subtitle()->geometry().top());
        }
    }

    // A narrow pane puts the date and the code on further lines rather than cutting words;
    // an author wider than the whole row is cut with "…".
    void headerFactsWrap_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("authorCut");
        QTest::newRow("short author") << QStringLiteral("Ada Lovelace") << false;
        QTest::newRow("author wider than the row")
            << QStringLiteral("Augusta Ada King, Countess of Lovelace, née Byron, of the Analytical Engine") << true;
    }

    void headerFactsWrap()
    {
        QFETCH(QString, author);
        QFETCH(bool, authorCut);
        auto *facts = new HeaderFacts;
        facts->setFacts(author, QStringLiteral("5 Mar 2025 at 14:00"), QStringLiteral("abc1234"));
        Shown shown(facts, 170);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

        for (ElidedTextLabel *label : {facts->authorLabel(), facts->dateLabel(), facts->codeLabel()}) {
            const QRect box(label->mapTo(facts, QPoint(0, 0)), label->size());
            QVERIFY2(facts->rect().contains(box), qPrintable(label->text()));
            verifyNothingClipped(label);
            QCOMPARE(label->isElided(), authorCut && label == facts->authorLabel());
        }
        // The code went on to a line of its own below the author's.
        QVERIFY(facts->codeLabel()->mapTo(facts, QPoint(0, 0)).y()
                > facts->authorLabel()->mapTo(facts, QPoint(0, 0)).y());
    }

    // Reaction chips go on to further lines inside a narrow card.
    void reactionChipsWrap()
    {
        Comment comment;
        comment.body = QStringLiteral("Looks good");
        comment.author = QStringLiteral("octo");
        comment.reactions = Reactions{3, 1, 2, 5, 1, 4, 2, 7};
        auto *card = new HostCommentCard(comment, HostCommentCard::Look::commit);
        Shown shown(card, 220);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));

        const QList<QLabel *> chips = card->findChildren<QLabel *>(QStringLiteral("reactionChip"));
        QCOMPARE(chips.size(), 8);
        for (QLabel *chip : chips) {
            const QRect box(chip->mapTo(card, QPoint(0, 0)), chip->size());
            QVERIFY2(card->rect().contains(box), qPrintable(chip->text()));
            QVERIFY(chip->width() >= chip->sizeHint().width());
        }
        QVERIFY(chips.constLast()->mapTo(card, QPoint(0, 0)).y() > chips.constFirst()->mapTo(card, QPoint(0, 0)).y());
    }
};

QTEST_MAIN(TestTextFitting)
#include "text_fitting_test.moc"
