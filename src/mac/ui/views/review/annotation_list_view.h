#pragma once

#include "mac/ui/views/review/annotation_card.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

class QAbstractItemModel;

// The comment cards of a review over the rows of a model, made only for the rows in view: a
// card scrolled out of view shows the next row scrolled in, and a row that was never shown
// has an estimated height until it is. So a review of 10,000 comments costs what the dozen on
// screen cost, and a change to one row touches only that row's card. Changes of the model are
// laid out once per frame, however many arrive.
class AnnotationListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The card content of a model row; asked only for rows that are shown.
    using Describe = std::function<AnnotationCard::Content(int row)>;

    explicit AnnotationListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model, Describe describe);
    QAbstractItemModel *model() const { return m_model; }

    // The cards in view, top to bottom, after the pending layout.
    QList<AnnotationCard *> cards();
    // The model row a card shows, -1 for none.
    int rowOf(const AnnotationCard *card) const;
    void scrollToRow(int row);
    void scrollToEnd();
    // Lays out what changed now rather than at the next frame.
    void layoutNow();

Q_SIGNALS:
    void deleteRequested(const QString &annotationId);
    // A card was made; it may be shown for other rows later.
    void cardMade(AnnotationCard *card);
    // The cards in view show the model's rows.
    void cardsUpdated();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Row {
        QPointer<AnnotationCard> card;
        int height = -1;   // at m_width; -1 not measured
        bool stale = true; // the card shows an older content
    };

    void connectModel();
    void schedule();
    // Lays out the rows in view: the width adopted, changed heights measured again, the rows
    // in view measured and placed, the others' cards released.
    void layoutCards();
    void adoptWidth();
    void remeasureShown();
    void measureInView();
    // The first row in view when the view begins at `value`.
    int firstRowAt(int value);
    // The first and last row in view, each measured.
    std::pair<int, int> placeInView();
    void showCards(int first, int last);
    int estimate() const;
    int offsetOf(int row);
    void release(Row &row);
    AnnotationCard *cardFor(int row);
    int measure(int row);
    void applyRange();

    QPointer<QAbstractItemModel> m_model;
    Describe m_describe;
    QList<Row> m_rows;
    QList<int> m_offsets; // the top of each row, and the end of the last one
    bool m_offsetsValid = false;
    QList<AnnotationCard *> m_spare;
    int m_width = -1;
    qint64 m_measuredSum = 0;
    int m_measuredCount = 0;
    // The row at the top of the view and how far the view is into it, kept while rows above
    // it are measured or change.
    int m_anchorRow = 0;
    int m_anchorDelta = 0;
    bool m_atEnd = false;
    bool m_inLayout = false;
    bool m_remeasure = false;
    QTimer m_frame;
};
