// The comments tab offscreen, updated as live comments come and go: which cards stay the same
// widgets (and so keep their hover), and that the cards shown are always the list given.
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/review/annotation_card.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/widgets/markdown_view.h"

#include <QEnterEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace {

// "a" is the comment with id a; "a*" the same comment with its body edited; "_" a card
// without an id.
AnnotationCard::Content card(const QString &spec)
{
    AnnotationCard::Content content;
    const bool edited = spec.endsWith(u'*');
    content.id = spec == QStringLiteral("_") ? QString() : spec.left(1);
    content.author = QStringLiteral("Bob");
    content.body = QStringLiteral("Comment ") + spec.left(1) + (edited ? QStringLiteral(", edited") : QString());
    content.canDelete = true;
    return content;
}

ReviewCommentsTab::Content contentOf(const QStringList &specs)
{
    ReviewCommentsTab::Content content;
    content.canAdd = true;
    for (const QString &spec : specs)
        content.cards.append(card(spec));
    return content;
}

void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

class ReviewCommentsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }
    void updateKeepsUnchangedCards_data();
    void updateKeepsUnchangedCards();
    void hoverSurvivesAnArrival();
    void changesInTheMiddleOfALongList();
};

void ReviewCommentsTabTest::updateKeepsUnchangedCards_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // For each card after the update, the card before it that is the same widget; -1 new.
    QTest::addColumn<QList<int>>("kept");
    const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("the first comment") << QStringList() << QStringList{QStringLiteral("a")} << QList<int>{-1};
    QTest::newRow("one arrives") << ab << abc << QList<int>{0, 1, -1};
    QTest::newRow("one goes from the middle")
        << abc << QStringList{QStringLiteral("a"), QStringLiteral("c")} << QList<int>{0, 2};
    QTest::newRow("one is edited") << abc << QStringList{QStringLiteral("a"), QStringLiteral("b*"), QStringLiteral("c")}
                                   << QList<int>{0, 1, 2};
    QTest::newRow("edited and moved") << abc
                                      << QStringList{QStringLiteral("b*"), QStringLiteral("c"), QStringLiteral("a")}
                                      << QList<int>{1, 2, 0};
    QTest::newRow("an older one appears")
        << QStringList{QStringLiteral("b"), QStringLiteral("c")} << abc << QList<int>{-1, 0, 1};
    QTest::newRow("a new order") << abc << QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}
                                 << QList<int>{2, 0, 1};
    QTest::newRow("equal cards without ids")
        << QStringList{QStringLiteral("_"), QStringLiteral("_")}
        << QStringList{QStringLiteral("_"), QStringLiteral("_"), QStringLiteral("_")} << QList<int>{0, 1, -1};
    QTest::newRow("all go") << ab << QStringList() << QList<int>{};
}

void ReviewCommentsTabTest::updateKeepsUnchangedCards()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, kept);
    ReviewCommentsTab tab;
    tab.resize(600, 800);
    tab.show();
    tab.setContent(contentOf(before));
    QList<QPointer<AnnotationCard>> old;
    for (AnnotationCard *card : tab.cards())
        old.append(card);
    QCOMPARE(old.size(), before.size());

    tab.setContent(contentOf(after));
    const QList<AnnotationCard *> cards = tab.cards();
    QCOMPARE(cards.size(), after.size());
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(cards.at(i)->content(), card(after.at(i)));
        if (kept.at(i) >= 0)
            QCOMPARE(cards.at(i), old.at(kept.at(i)).data());
        else
            QVERIFY(!old.contains(cards.at(i)));
    }
    // The cards no longer listed go; the list is laid out in its order, top to bottom.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < old.size(); ++i)
        QCOMPARE(old.at(i).isNull(), !kept.contains(i));
    QApplication::processEvents();
    for (int i = 1; i < cards.size(); ++i)
        QVERIFY(cards.at(i)->y() > cards.at(i - 1)->y());
}

// In a long list, comments edited, arriving and going in the middle: the cards shown are the
// list, top to bottom, and every other card is the same widget it was.
void ReviewCommentsTabTest::changesInTheMiddleOfALongList()
{
    const auto note = [](int id, const QString &body) {
        AnnotationCard::Content content;
        content.id = QStringLiteral("n%1").arg(id);
        content.author = QStringLiteral("Bob");
        content.body = body;
        return content;
    };
    ReviewCommentsTab::Content content;
    for (int i = 0; i < 400; ++i)
        content.cards.append(note(i, QStringLiteral("Comment %1").arg(i)));
    ReviewCommentsTab tab;
    tab.resize(600, 800);
    tab.show();
    tab.setContent(content);
    QHash<QString, AnnotationCard *> before;
    for (AnnotationCard *card : tab.cards())
        before.insert(card->content().id, card);
    QCOMPARE(before.size(), 400);

    const QString edited = QStringLiteral("n200");
    MarkdownView *editedBody = before.value(edited)->bodyView();
    content.cards[200].body = QStringLiteral("Comment 200, **edited**");
    content.cards[310].location = QStringLiteral("abc1234:a.c:3");
    content.cards.insert(150, note(1000, QStringLiteral("Arrived at 150")));
    content.cards.insert(40, note(1001, QStringLiteral("Arrived at 40")));
    content.cards.removeAt(10);
    tab.setContent(content);

    const QList<AnnotationCard *> cards = tab.cards();
    QCOMPARE(cards.size(), content.cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        const AnnotationCard::Content &wanted = content.cards.at(i);
        QCOMPARE(cards.at(i)->content(), wanted);
        if (const QString id = wanted.id; before.contains(id))
            QCOMPARE(cards.at(i), before.value(id));
        else
            QVERIFY(!before.values().contains(cards.at(i)));
    }
    // A new text lays out only the body again; the location line is there once it is set.
    QCOMPARE(before.value(edited)->bodyView(), editedBody);
    QCOMPARE(editedBody->toPlainText(), QStringLiteral("Comment 200, edited"));
    QCOMPARE(before.value(QStringLiteral("n310"))->findChild<QLabel *>(QStringLiteral("annotationLocation"))->text(),
             QStringLiteral("abc1234:a.c:3"));
    QPointer<AnnotationCard> gone = before.value(QStringLiteral("n10"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    QApplication::processEvents();
    for (int i = 1; i < cards.size(); ++i)
        QVERIFY(cards.at(i)->y() > cards.at(i - 1)->y());
}

// The trash button of the card under the pointer stays while another participant's comment
// arrives.
void ReviewCommentsTabTest::hoverSurvivesAnArrival()
{
    ReviewCommentsTab tab;
    tab.resize(600, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.setContent(contentOf({QStringLiteral("a")}));
    QApplication::processEvents();
    AnnotationCard *first = tab.cards().first();
    hover(first);
    QVERIFY(first->isHovered());
    QVERIFY(first->deleteButton()->isVisible());

    tab.setContent(contentOf({QStringLiteral("a"), QStringLiteral("b")}));
    QApplication::processEvents();
    QCOMPARE(tab.cards().size(), 2);
    QVERIFY(tab.cards().first()->isHovered());
    QVERIFY(tab.cards().first()->deleteButton()->isVisible());
    QVERIFY(!tab.cards().last()->deleteButton()->isVisible());
}

QTEST_MAIN(ReviewCommentsTabTest)
#include "review_comments_tab_test.moc"
