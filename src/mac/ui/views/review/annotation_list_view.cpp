/*
 * Shows a model's top-level rows as AnnotationCard widgets placed by hand in the viewport, and
 * only the rows in view hold a card. Model signals only edit m_rows (card, measured height, stale
 * flag) and the anchor. Then schedule() starts a 16 ms single-shot timer, so a burst of changes
 * leads to one layoutCards pass. That pass adopts the viewport width, measures the rows around the
 * anchor, sets the scroll range from the table of row tops in m_offsets, places the cards in view
 * and releases the rest to a pool of spare cards. The anchor (a row and the distance into it)
 * keeps the content steady while estimated heights above it become measured ones.
 */
#include "mac/ui/views/review/annotation_list_view.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
// These are the margins around the column of cards and the gap between two cards, in pixels.
// offsetOf counts the gap after every row, including the last.
constexpr int kLeft = 16;
constexpr int kRight = 16;
constexpr int kTop = 12;
constexpr int kBottom = 12;
constexpr int kSpacing = 8;
// The height of a card that was never measured, until some are.
constexpr int kEstimatedHeight = 88;
// About one 60 Hz frame: model changes that arrive within it share a single layout.
constexpr int kFrameMs = 16;
// Cards kept for rows that scroll into view, beyond those on screen.
constexpr qsizetype kSpareCards = 16;
} // namespace

AnnotationListView::AnnotationListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &AnnotationListView::layoutCards);
}

void AnnotationListView::setModel(QAbstractItemModel *model, Describe describe)
{
    // Every connection from the old model to this view is dropped, so its signals no longer edit
    // the new m_rows.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_describe = std::move(describe);
    connectModel();
}

void AnnotationListView::connectModel()
{
    // The old rows' cards go to the spare pool, or are deleted, before m_rows is replaced, since
    // the new rows start without cards.
    for (Row &row : m_rows)
        release(row);
    m_rows = QList<Row>(m_model ? m_model->rowCount() : 0);
    m_offsetsValid = false;
    m_anchorRow = 0;
    m_anchorDelta = 0;
    schedule();
    // With a null model the list stays empty and nothing is connected.
    if (!m_model)
        return;
    QAbstractItemModel *model = m_model;
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Only top-level rows are shown; changes under a parent index are ignored here and in the
        // removal handler.
        if (parent.isValid())
            return;
        const int count = last - first + 1;
        // The rows in view stay where they are, unless the list is at its very top.
        if (first <= m_anchorRow && !(m_anchorRow == 0 && m_anchorDelta <= 0))
            m_anchorRow += count;
        // Example: with the anchor at row 5, three rows inserted at 2 move the anchor to 8, which
        // is the same comment. New rows have no card and no measured height.
        m_rows.insert(first, count, Row());
        m_offsetsValid = false;
        schedule();
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid())
                    return;
                // This runs before the model drops the rows, so the indexes in m_rows still match
                // the model's.
                for (int row = first; row <= last; ++row)
                    release(m_rows[row]);
                m_rows.remove(first, last - first + 1);
                // Example: removing rows 3 to 5 moves an anchor at 7 to 4. An anchor at 4, itself
                // removed, becomes row 3 with its top at the view's top.
                if (m_anchorRow > last) {
                    m_anchorRow -= last - first + 1;
                } else if (m_anchorRow >= first) {
                    m_anchorRow = first;
                    m_anchorDelta = 0;
                }
                m_offsetsValid = false;
                schedule();
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // The card stays with the row but is marked stale, so the next cardFor gives it
                // the new content. Its height is measured again, and rows beyond m_rows are
                // skipped.
                for (int row = topLeft.row(); row <= bottomRight.row() && row < m_rows.size(); ++row) {
                    m_rows[row].stale = true;
                    m_rows[row].height = -1;
                }
                m_offsetsValid = false;
                schedule();
            });
    // A change that may move any row drops every card and height. m_anchorRow keeps its index
    // clamped to the new count; it is -1 for an empty model, which layoutCards clamps back to 0.
    const auto reset = [this] {
        for (Row &row : m_rows)
            release(row);
        m_rows = QList<Row>(m_model ? m_model->rowCount() : 0);
        m_anchorRow = std::min(m_anchorRow, int(m_rows.size()) - 1);
        m_offsetsValid = false;
        schedule();
    };
    connect(model, &QAbstractItemModel::modelReset, this, reset);
    connect(model, &QAbstractItemModel::layoutChanged, this, reset);
    connect(model, &QAbstractItemModel::rowsMoved, this, reset);
    // connectModel with a null model empties the list and connects nothing.
    connect(model, &QObject::destroyed, this, [this] {
        m_model = nullptr;
        connectModel();
    });
}

void AnnotationListView::schedule()
{
    // Starting an active timer would restart it. Leaving it running keeps the first change's
    // deadline, so a steady stream of changes still lays out once per frame.
    if (!m_frame.isActive())
        m_frame.start();
}

void AnnotationListView::layoutNow()
{
    if (m_frame.isActive())
        layoutCards();
}

QList<AnnotationCard *> AnnotationListView::cards()
{
    layoutNow();
    QList<AnnotationCard *> shown;
    // Released cards are hidden, whether pooled or waiting for deletion, so isVisibleTo leaves
    // them out.
    for (const Row &row : std::as_const(m_rows))
        if (row.card && row.card->isVisibleTo(viewport()))
            shown.append(row.card);
    return shown;
}

int AnnotationListView::rowOf(const AnnotationCard *card) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).card == card)
            return i;
    return -1;
}

void AnnotationListView::scrollToRow(int row)
{
    m_atEnd = false;
    // The view begins kSpacing above the row, so the gap over it shows too. Example: a row at
    // offset 300 puts the scroll value at 292. The layout runs now rather than at the next frame.
    m_anchorRow = std::clamp(row, 0, std::max(0, int(m_rows.size()) - 1));
    m_anchorDelta = -kSpacing;
    layoutCards();
}

void AnnotationListView::scrollToEnd()
{
    // While m_atEnd holds, applyRange pins the value to the maximum; any scroll by the user clears
    // it.
    m_atEnd = true;
    schedule();
}

int AnnotationListView::estimate() const
{
    // The mean of the heights measured at the current width, rounded down; it is 88 before the
    // first one.
    return m_measuredCount > 0 ? int(m_measuredSum / m_measuredCount) : kEstimatedHeight;
}

int AnnotationListView::offsetOf(int row)
{
    // The table is rebuilt in full after any height change. Example: heights 100 and unmeasured,
    // with 100 as the estimate, give 12, 120 and 228. The last entry includes the gap after the
    // last row, and row must lie in 0 to m_rows.size().
    if (!m_offsetsValid) {
        const int guess = estimate();
        m_offsets.resize(m_rows.size() + 1);
        int y = kTop;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            m_offsets[i] = y;
            y += (m_rows.at(i).height >= 0 ? m_rows.at(i).height : guess) + kSpacing;
        }
        m_offsets[m_rows.size()] = y;
        m_offsetsValid = true;
    }
    return m_offsets.at(row);
}

void AnnotationListView::release(Row &row)
{
    // The row keeps its measured height, so the offsets don't change when its card leaves. At most
    // 16 cards are pooled; any others are deleted once control returns to the event loop.
    if (AnnotationCard *card = row.card) {
        card->hide();
        if (m_spare.size() < kSpareCards)
            m_spare.append(card);
        else
            card->deleteLater();
    }
    row.card = nullptr;
    row.stale = true;
}

AnnotationCard *AnnotationListView::cardFor(int index)
{
    Row &row = m_rows[index];
    // A current card is returned as it is. A stale, pooled or new card gets the row's content from
    // m_describe, or an empty content when there is no m_describe.
    if (row.card && !row.stale)
        return row.card;
    AnnotationCard::Content content = m_describe ? m_describe(index) : AnnotationCard::Content();
    if (row.card) {
        row.card->setContent(std::move(content));
    } else if (!m_spare.isEmpty()) {
        row.card = m_spare.takeLast();
        row.card->setContent(std::move(content));
        // A pooled card was last shown for another row, and the pointer may have been over it.
        row.card->clearHover();
    } else {
        auto *card = new AnnotationCard(std::move(content), viewport());
        // Only a new card is connected here; pooled cards keep the connection they got when made.
        connect(card, &AnnotationCard::deleteRequested, this, &AnnotationListView::deleteRequested);
        // Polished now, so that heightForWidth in measure sees the style's fonts and margins.
        card->ensurePolished();
        row.card = card;
        Q_EMIT cardMade(card);
    }
    row.stale = false;
    return row.card;
}

int AnnotationListView::measure(int index)
{
    AnnotationCard *card = cardFor(index);
    Row &row = m_rows[index];
    if (row.height < 0) {
        // Each row is measured once per width, and each measurement also feeds the estimate for
        // rows still unmeasured.
        row.height = std::max(1, card->heightForWidth(m_width));
        m_measuredSum += row.height;
        ++m_measuredCount;
        m_offsetsValid = false;
    }
    return row.height;
}

void AnnotationListView::applyRange()
{
    const int rows = int(m_rows.size());
    // The last offset includes a trailing gap, which the bottom margin replaces. Example: two rows
    // of 100 end at 228, so the content is 228 - 8 + 12 = 232 high. An empty list is 24 high.
    const int total = (rows > 0 ? offsetOf(rows) - kSpacing : kTop) + kBottom;
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(height);
    bar->setRange(0, std::max(0, total - height));
    // QScrollBar clamps the value to the range. Outside the end case, the value is the anchor
    // row's top plus the distance into it, so rows above that change height don't move what is on
    // screen.
    if (rows == 0)
        bar->setValue(0);
    else if (m_atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(offsetOf(std::min(m_anchorRow, rows - 1)) + m_anchorDelta);
}

void AnnotationListView::layoutCards()
{
    // setValue in applyRange calls scrollContentsBy, which would start another layout inside this
    // pass; the flag stops that.
    if (m_inLayout)
        return;
    m_inLayout = true;
    // The pending layout happens now, so the timer must not run it again.
    m_frame.stop();
    adoptWidth();
    if (m_remeasure)
        remeasureShown();
    const int rows = int(m_rows.size());
    m_anchorRow = std::clamp(m_anchorRow, 0, std::max(0, rows - 1));
    measureInView();
    applyRange();
    const std::pair<int, int> shown = placeInView();
    showCards(shown.first, shown.second);
    // The anchor moves to the first row shown, so the next pass keeps that row in place. At the
    // end, the maximum is kept instead.
    if (rows > 0 && !m_atEnd) {
        m_anchorRow = shown.first;
        m_anchorDelta = verticalScrollBar()->value() - offsetOf(shown.first);
    }
    m_inLayout = false;
    Q_EMIT cardsUpdated();
}

void AnnotationListView::adoptWidth()
{
    const int width = std::max(1, viewport()->width() - kLeft - kRight);
    // A new width changes every card's wrapping, so all heights and the running mean start over.
    if (width == m_width)
        return;
    m_width = width;
    for (Row &row : m_rows)
        row.height = -1;
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_offsetsValid = false;
}

void AnnotationListView::remeasureShown()
{
    // Only a height that really changed moves the cards under it.
    m_remeasure = false;
    // Rows without a card keep their old height until they are shown again.
    for (Row &row : m_rows) {
        if (!row.card || row.stale || row.height < 0)
            continue;
        const int measured = std::max(1, row.card->heightForWidth(m_width));
        if (measured != row.height) {
            row.height = measured;
            m_offsetsValid = false;
        }
    }
}

void AnnotationListView::measureInView()
{
    // Measured before the range is set, so that the range and the place are right at once.
    const int rows = int(m_rows.size());
    const int height = viewport()->height();
    if (m_atEnd) {
        // At the end, rows are measured from the last one upward until they fill the view height.
        for (int row = rows - 1, filled = 0; row >= 0 && filled < height; --row)
            filled += measure(row) + kSpacing;
        return;
    }
    if (rows == 0)
        return;
    // y is where the anchor row's top falls in the view, and rows are measured downward until the
    // view is full. Example: in a view 600 high and 20 px into the anchor row, y starts at -20.
    int y = -m_anchorDelta;
    for (int row = m_anchorRow; row < rows && y < height; ++row)
        y += measure(row) + kSpacing;
    // Scrolled past the end (rows went): the rows above fill the view.
    for (int row = m_anchorRow - 1; row >= 0 && y < height; --row)
        y += measure(row) + kSpacing;
}

int AnnotationListView::firstRowAt(int value)
{
    const int rows = int(m_rows.size());
    if (rows == 0)
        return 0;
    // Rebuilds m_offsets if it is out of date, since the table is read directly below.
    offsetOf(0);
    const auto begin = m_offsets.cbegin();
    // upper_bound finds the first row whose top lies past value, so the row before it starts at or
    // above it. Example: with tops 12 and 120 and a value of 115, this gives row 0. Row 0 ends at
    // 112, so row 1 is first.
    int first = std::max(int(std::upper_bound(begin, begin + rows, value) - begin) - 1, 0);
    // Not a row that ends where the view begins.
    while (first + 1 < rows && offsetOf(first + 1) - kSpacing <= value)
        ++first;
    return first;
}

std::pair<int, int> AnnotationListView::placeInView()
{
    // A row measured only now moves those under it, so place again until nothing moves (once
    // or twice).
    const int rows = int(m_rows.size());
    const int height = viewport()->height();
    int first = 0;
    int last = -1;
    // Each pass rereads the scroll value that the previous applyRange set.
    for (int pass = 0; pass < 4; ++pass) {
        const int value = verticalScrollBar()->value();
        first = firstRowAt(value);
        bool moved = false;
        last = first - 1;
        // A row counts while its top is above the view's bottom. measure may invalidate m_offsets,
        // and offsetOf then rebuilds it.
        for (int row = first; row < rows && offsetOf(row) < value + height; ++row) {
            const bool known = m_rows.at(row).height >= 0;
            measure(row);
            moved = moved || !known;
            last = row;
        }
        if (!moved)
            break;
        applyRange();
    }
    // last is first - 1 when no row is in view.
    return {first, last};
}

void AnnotationListView::showCards(int first, int last)
{
    const int value = verticalScrollBar()->value();
    for (int row = 0; row < int(m_rows.size()); ++row) {
        Row &entry = m_rows[row];
        // Cards of rows out of view are released; rows in view got a card from measure in
        // placeInView.
        if (row < first || row > last) {
            if (entry.card)
                release(entry);
            continue;
        }
        // In viewport coordinates, a card's top is its offset in the content minus the scroll
        // value.
        entry.card->setGeometry(kLeft, offsetOf(row) - value, m_width, entry.height);
        entry.card->show();
    }
}

void AnnotationListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Laid out at once, so the cards follow the new size in the same paint.
    layoutCards();
}

void AnnotationListView::scrollContentsBy(int, int)
{
    // Value changes made by applyRange during a layout are skipped.
    if (m_inLayout)
        return;
    // The user scrolled: the row now at the top is the one to keep there.
    const int rows = int(m_rows.size());
    const int value = verticalScrollBar()->value();
    // Any scroll by the user, even down to the bottom, ends the pinning to the end.
    m_atEnd = false;
    if (rows > 0) {
        offsetOf(0);
        const auto begin = m_offsets.cbegin();
        // The row whose top is at or above the value becomes the anchor, and the rest of the value
        // is the distance into it.
        m_anchorRow = std::max(0, int(std::upper_bound(begin, begin + rows, value) - begin) - 1);
        m_anchorDelta = value - offsetOf(m_anchorRow);
    }
    layoutCards();
}

bool AnnotationListView::viewportEvent(QEvent *event)
{
    // A card asked for another size (its avatar, font or theme changed): measure the shown again.
    if (event->type() == QEvent::LayoutRequest) {
        // The next layoutCards reads this flag and measures the shown cards again.
        m_remeasure = true;
        schedule();
    }
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // The list is a Tab stop (the arrow and page keys scroll it): its ring goes round the view,
    // in the margin beside the cards.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(viewport());
        paintFocusRing(&painter, QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 6, MacosTheme::of(this));
    }
    return handled;
}

void AnnotationListView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so that viewportEvent adds the ring.
    viewport()->update();
}

void AnnotationListView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repaints so that viewportEvent leaves the ring out.
    viewport()->update();
}
