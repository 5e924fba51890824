#include "mac/ui/widgets/matrix_grid_view.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/matrix_cell_delegate.h"
#include "mac/ui/widgets/matrix_header_view.h"
#include "mac/ui/widgets/painted_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegion>

namespace {

constexpr qreal kSelectionBorder = 1.5;

} // namespace

MatrixTable::GridView::GridView(MatrixTable *owner) : QTableView(owner), m_owner(owner)
{
    setVerticalHeader(new HeaderView(Qt::Vertical, owner));
    setHorizontalHeader(new HeaderView(Qt::Horizontal, owner));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    preparePaintedView(this);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // The vertical bar keeps its room, so the grid's width does not depend on its height; the
    // horizontal one shows whenever there is something to scroll to. Neither fades.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCornerWidget(new QWidget);
}

void MatrixTable::GridView::keyPressEvent(QKeyEvent *event)
{
    if (m_owner->handleKeyEvent(event))
        event->accept();
    else
        event->ignore();
}

void MatrixTable::GridView::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

void MatrixTable::GridView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    event->accept();
}

void MatrixTable::GridView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool tapped = event->button() == Qt::LeftButton && m_pressed.isValid() && at == m_pressed;
    m_pressed = QPersistentModelIndex();
    event->accept();
    if (tapped)
        m_owner->tapCell(at.row(), at.column());
}

void MatrixTable::GridView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MatrixTable::GridView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Only the first time: shown again after a reload, it leaves the focus where the user put it.
    if (!event->spontaneous() && !m_tookFirstFocus) {
        m_tookFirstFocus = true;
        setFocus(Qt::OtherFocusReason);
    }
}

// Our own pass over the cells in view instead of the table's. It goes row by row: the hatch of
// a row is one tiled copy, and only the cells that have a file are asked to paint. Keeping
// every fill to one row also keeps Qt from handing each large fill to its thread pool,
// which costs more than it gains at these sizes.
void MatrixTable::GridView::paintEvent(QPaintEvent *event)
{
    const MatrixTableModel &model = *m_owner->m_model;
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    if (rows == 0 || columns == 0) {
        fillInBands(&painter, dirty, theme.canvasColor);
        paintFocus(painter);
        return;
    }

    // Offsets start at the first cell, so a part of the view outside the cells lies below or
    // to the right of them: there only canvas is painted.
    const int firstRow = rowAt(dirty.top()) < 0 ? rows : rowAt(dirty.top());
    const int firstColumn = columnAt(dirty.left()) < 0 ? columns : columnAt(dirty.left());
    const int lastRow = rowAt(dirty.bottom()) < 0 ? rows - 1 : rowAt(dirty.bottom());
    const int lastColumn = columnAt(dirty.right()) < 0 ? columns - 1 : columnAt(dirty.right());
    const qreal line = hairline(kGridLine, devicePixelRatioF());
    const QPoint origin(columnViewportPosition(0), rowViewportPosition(0));
    const int commitsRight = origin.x() + model.commitCount() * kCommitColumnWidth;
    const int lastCommit = qMin(lastColumn, model.commitCount() - 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);

    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row);
        const QRect band = dirty & QRect(dirty.left(), y, dirty.width(), kRowHeight);
        const QRect hatched = band & QRect(origin.x(), y, commitsRight - origin.x(), kRowHeight);
        if (!hatched.isEmpty())
            m_hatch.paint(&painter, hatched, origin, theme);
        for (const QRect &rest : QRegion(band).subtracted(hatched))
            painter.fillRect(rest, theme.canvasColor);
        if (model.hasTrailingColumn() && lastColumn == model.commitCount()) {
            const QRect trailing(columnViewportPosition(lastColumn), y, kTrailingColumnWidth, kRowHeight);
            drawEdges(&painter, trailing, Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
        }
        for (int column = firstColumn; column <= lastCommit; ++column) {
            const CommitFile *file = model.fileAt(row, column);
            if (!file)
                continue;
            option.rect = QRect(columnViewportPosition(column), y, kCommitColumnWidth, kRowHeight);
            m_owner->m_delegate->paintFile(&painter, option, row, column, *file);
        }
    }
    const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);
    if (dirty.bottom() >= bottom)
        fillInBands(&painter, QRect(dirty.left(), bottom, dirty.width(), dirty.bottom() - bottom + 1),
                    theme.canvasColor);
    paintSelection(painter, firstRow, lastRow, firstColumn, lastColumn);
    paintFocus(painter);
}

void MatrixTable::GridView::paintFocus(QPainter &painter)
{
    if (hasFocus())
        paintFocusRing(&painter, viewport()->rect(), 0, MacosTheme::of(this));
}

void MatrixTable::GridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update(focusRingBand(viewport()->rect()));
}

void MatrixTable::GridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update(focusRingBand(viewport()->rect()));
}

void MatrixTable::GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The ring stays at the edges: where scrolling carried it along with the cells, paint again.
    if (hasFocus()) {
        const QRegion band = focusRingBand(viewport()->rect());
        viewport()->update(band.united(band.translated(dx, dy)));
    }
}

void MatrixTable::GridView::paintSelection(QPainter &painter, int firstRow, int lastRow, int firstColumn,
                                           int lastColumn)
{
    const MatrixTableModel &model = *m_owner->m_model;
    const MacosThemeData &theme = MacosTheme::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme.systemBlue, kSelectionBorder);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kSelectionBorder / 2;
    for (int row : model.selectedRows()) {
        if (row < firstRow || row > lastRow)
            continue;
        for (int column : model.selectedColumns()) {
            if (column < firstColumn || column > lastColumn || !model.fileAt(row, column))
                continue;
            const QRectF cell(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column),
                              rowHeight(row));
            painter.drawRect(cell.adjusted(inset, inset, -inset, -inset));
        }
    }
}
