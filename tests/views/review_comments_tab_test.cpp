// The comments tab offscreen over the annotation rows of a review, updated as live comments
// come, go and are edited: the cards shown are always the rows in view, an unchanged card stays
// the same widget (and so keeps its hover), and a long list makes cards only for what is on
// screen.
#include "core/models/backend_classes.h"
#include "core/viewmodels/annotation_list_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/review/annotation_card.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/markdown_view.h"

#include <QAbstractItemModelTester>
#include <QEnterEvent>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// "a" is the comment with id a; "a*" the same comment with its body edited.
ParseReviewAnnotationPtr row(const QString &spec)
{
    const bool edited = spec.endsWith(u'*');
    const QString id = spec.chopped(edited ? 1 : 0);
    const QJsonObject json{
        {"objectId", id},
        {"createdAt", "2025-03-05T14:07:00.000Z"},
        {"body", QStringLiteral("Comment ") + id + (edited ? QStringLiteral(", edited") : QString())}};
    return std::dynamic_pointer_cast<ParseReviewAnnotation>(
        parse::ParseObject::fromJson(ParseReviewAnnotation::ClassName, json));
}

QList<ParseReviewAnnotationPtr> rowsOf(const QStringList &specs)
{
    QList<ParseReviewAnnotationPtr> rows;
    for (const QString &spec : specs)
        rows.append(row(spec));
    return rows;
}

void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

// A tab over a model of annotations, counting the cards it has described.
struct Screen {
    AnnotationListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    ReviewCommentsTab tab;
    int described = 0;

    Screen()
    {
        tab.setList(&model, [this](int index) {
            ++described;
            const ParseReviewAnnotationPtr &annotation = model.annotationAt(index);
            AnnotationCard::Content content;
            content.id = annotation->objectId();
            content.author = QStringLiteral("Bob");
            content.body = annotation->body();
            content.canDelete = true;
            return content;
        });
        ReviewCommentsTab::Content state;
        state.canAdd = true;
        tab.setContent(state);
        tab.resize(600, 800);
        tab.show();
    }

    // The ids and bodies the cards in view show, each the model's row at its place.
    bool cardsAreTheRows() const
    {
        const QList<AnnotationCard *> cards = tab.cards();
        int before = -1;
        for (AnnotationCard *card : cards) {
            const int index = tab.list()->rowOf(card);
            if (index <= before || card->content().id != model.annotationAt(index)->objectId()
                || card->content().body != model.annotationAt(index)->body())
                return false;
            before = index;
        }
        // Top to bottom, each in view.
        for (int i = 1; i < cards.size(); ++i)
            if (cards.at(i)->y() <= cards.at(i - 1)->geometry().bottom())
                return false;
        return true;
    }
};

bool isEmptyPage(const ReviewCommentsTab &tab)
{
    return tab.currentPage() == tab.emptyPage();
}

QString idOf(const AnnotationCard *card)
{
    return card->content().id;
}

} // namespace

class ReviewCommentsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerParseSubClasses();
        MacosTheme::instance().install();
    }
    void updateKeepsUnchangedCards_data();
    void updateKeepsUnchangedCards();
    void hoverSurvivesAnArrival();
    void changesInTheMiddleOfALongList();
    void aBurstIsLaidOutOnce();
    void scrollsToTheEnd();
};

void ReviewCommentsTabTest::updateKeepsUnchangedCards_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // The comments that keep their card widget and are not described again.
    QTest::addColumn<QStringList>("kept");
    const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("the first comment") << QStringList() << QStringList{QStringLiteral("a")} << QStringList();
    QTest::newRow("one arrives") << ab << abc << ab;
    QTest::newRow("one goes from the middle") << abc << QStringList{QStringLiteral("a"), QStringLiteral("c")}
                                              << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("one is edited") << abc << QStringList{QStringLiteral("a"), QStringLiteral("b*"), QStringLiteral("c")}
                                   << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("an older one appears") << QStringList{QStringLiteral("b"), QStringLiteral("c")} << abc
                                          << QStringList{QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("a new order") << abc << QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}
                                 << QStringList();
    QTest::newRow("all go") << ab << QStringList() << QStringList();
}

// Each list arrives as a reload does, as new objects of the same rows.
void ReviewCommentsTabTest::updateKeepsUnchangedCards()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, kept);
    Screen screen;
    screen.model.sync(rowsOf(before));
    QHash<QString, QPointer<AnnotationCard>> old;
    for (AnnotationCard *card : screen.tab.cards())
        old.insert(idOf(card), card);
    QCOMPARE(old.size(), before.size());
    QCOMPARE(isEmptyPage(screen.tab), before.isEmpty());

    screen.described = 0;
    screen.model.sync(rowsOf(after));
    const QList<AnnotationCard *> cards = screen.tab.cards();
    QCOMPARE(cards.size(), after.size());
    QVERIFY(screen.cardsAreTheRows());
    for (const QString &id : std::as_const(kept)) {
        const auto card = std::find_if(cards.cbegin(), cards.cend(), [&](auto *c) { return idOf(c) == id; });
        QVERIFY(card != cards.cend());
        QCOMPARE(*card, old.value(id).data());
    }
    QCOMPARE(screen.described, after.size() - kept.size());
    QCOMPARE(isEmptyPage(screen.tab), after.isEmpty());
}

// The trash button of the card under the pointer stays while another participant's comment
// arrives.
void ReviewCommentsTabTest::hoverSurvivesAnArrival()
{
    Screen screen;
    QVERIFY(QTest::qWaitForWindowExposed(&screen.tab));
    screen.model.sync(rowsOf({QStringLiteral("a")}));
    AnnotationCard *first = screen.tab.cards().first();
    hover(first);
    QVERIFY(first->isHovered());
    QVERIFY(first->deleteButton()->isVisible());

    screen.model.sync(rowsOf({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(screen.tab.cards().size(), 2);
    QCOMPARE(screen.tab.cards().first(), first);
    QVERIFY(first->deleteButton()->isVisible());
    QVERIFY(!screen.tab.cards().last()->deleteButton()->isVisible());
}

// A list of 2,000 comments scrolled to its middle: cards exist only for what is in view; an
// edit, arrivals and a removal in view change their own cards, the other cards stay the same
// widgets at the same places, and a change out of view describes no card at all.
void ReviewCommentsTabTest::changesInTheMiddleOfALongList()
{
    Screen screen;
    QStringList specs;
    for (int i = 0; i < 2000; ++i)
        specs.append(QStringLiteral("n%1").arg(i));
    QList<ParseReviewAnnotationPtr> rows = rowsOf(specs);
    screen.model.sync(rows);
    screen.tab.list()->scrollToRow(1000);
    QList<AnnotationCard *> cards = screen.tab.cards();
    QVERIFY(cards.size() > 3);
    QCOMPARE(idOf(cards.first()), QStringLiteral("n1000"));
    QVERIFY(screen.cardsAreTheRows());
    QVERIFY2(screen.tab.findChildren<AnnotationCard *>().size() < 60,
             qPrintable(QString::number(screen.tab.findChildren<AnnotationCard *>().size())));
    QVERIFY2(screen.described < 100, qPrintable(QString::number(screen.described)));

    // An edit far above the view, in place as a live event makes it: no card is touched.
    screen.described = 0;
    rows[10]->setBody(QStringLiteral("Edited out of view"));
    screen.model.markChanged(QStringLiteral("n10"));
    screen.model.sync(rows);
    QCOMPARE(screen.tab.cards(), cards);
    QCOMPARE(screen.described, 0);

    // In view: the second card edited, one arriving after it, the fourth going.
    QHash<QString, AnnotationCard *> before;
    QHash<QString, int> topOf;
    for (AnnotationCard *card : cards) {
        before.insert(idOf(card), card);
        topOf.insert(idOf(card), card->y());
    }
    rows[1001]->setBody(QStringLiteral("Comment n1001, **edited**"));
    screen.model.markChanged(QStringLiteral("n1001"));
    rows.insert(1002, row(QStringLiteral("late")));
    rows.removeAt(1004); // n1003
    screen.model.sync(rows);

    cards = screen.tab.cards();
    QVERIFY(screen.cardsAreTheRows());
    QCOMPARE(idOf(cards.at(0)), QStringLiteral("n1000"));
    QCOMPARE(cards.at(0)->y(), topOf.value(QStringLiteral("n1000")));
    QCOMPARE(idOf(cards.at(1)), QStringLiteral("n1001"));
    QCOMPARE(cards.at(1), before.value(QStringLiteral("n1001")));
    QCOMPARE(cards.at(1)->bodyView()->toPlainText(), QStringLiteral("Comment n1001, edited"));
    QCOMPARE(idOf(cards.at(2)), QStringLiteral("late"));
    QCOMPARE(idOf(cards.at(3)), QStringLiteral("n1002"));
    QCOMPARE(idOf(cards.at(4)), QStringLiteral("n1004"));
    for (AnnotationCard *card : std::as_const(cards))
        if (before.contains(idOf(card)))
            QCOMPARE(card, before.value(idOf(card)));
    // The edited and the new card only; a card may be reused for a row scrolled in at the foot.
    QVERIFY2(screen.described <= 3, qPrintable(QString::number(screen.described)));
}

// Many changes before the next frame are laid out once.
void ReviewCommentsTabTest::aBurstIsLaidOutOnce()
{
    Screen screen;
    QList<ParseReviewAnnotationPtr> rows = rowsOf({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    screen.model.sync(rows);
    QCOMPARE(screen.tab.cards().size(), 3);
    QSignalSpy laidOut(screen.tab.list(), &AnnotationListView::cardsUpdated);
    screen.described = 0;
    for (int i = 0; i < 200; ++i) {
        rows[i % 3]->setBody(QStringLiteral("Edit %1").arg(i));
        screen.model.markChanged(rows[i % 3]->objectId());
        screen.model.sync(rows);
    }
    QTRY_COMPARE(laidOut.count(), 1);
    QVERIFY(screen.cardsAreTheRows());
    QCOMPARE(screen.described, 3);
    QCOMPARE(screen.tab.cards().at(1)->content().body, QStringLiteral("Edit 199"));
}

// After a post the list shows its end: the last card whole, at the foot of the view.
void ReviewCommentsTabTest::scrollsToTheEnd()
{
    Screen screen;
    QStringList specs;
    for (int i = 0; i < 300; ++i)
        specs.append(QStringLiteral("n%1").arg(i));
    screen.model.sync(rowsOf(specs));
    QCOMPARE(idOf(screen.tab.cards().first()), QStringLiteral("n0"));
    screen.tab.scrollToEnd();
    QScrollBar *bar = screen.tab.list()->verticalScrollBar();
    QTRY_COMPARE(idOf(screen.tab.cards().last()), QStringLiteral("n299"));
    QCOMPARE(bar->value(), bar->maximum());
    const AnnotationCard *last = screen.tab.cards().last();
    QVERIFY(last->geometry().bottom() < screen.tab.list()->viewport()->height());
    QVERIFY(last->geometry().bottom() > screen.tab.list()->viewport()->height() - 40);
    QVERIFY(screen.cardsAreTheRows());
}

QTEST_MAIN(ReviewCommentsTabTest)
#include "review_comments_tab_test.moc"
