/*
 * Lays out the panel's rows in an item view where every row has the delegate's fixed height. Row i
 * sits at i times rowHeight less the scroll offset, and a point maps back to a row by division, so
 * no per-row geometry is stored. Scroll ranges come from the row count and the model's content
 * width. Painting walks only the rows the dirty rect covers and has the delegate draw each.
 * Keyboard focus is off, and selection is left to the model.
 */
#include "mac/ui/widgets/file_tree_row_list.h"

#include "core/viewmodels/file_tree_row_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/file_tree_row_delegate.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

FileTreePanel::RowList::RowList(RowDelegate *delegate) : m_delegate(delegate)
{
    setItemDelegate(delegate);
    preparePaintedView(this);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int FileTreePanel::RowList::rowHeight() const
{
    return m_delegate->rowHeight();
}

QRect FileTreePanel::RowList::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    // Rows span rowWidth, so the tint reaches the far edge even past the widest name. With 24-px
    // rows scrolled by 30, row 3 gets top 42.
    return QRect(-horizontalOffset(), index.row() * rowHeight() - verticalOffset(), rowWidth(), rowHeight());
}

QModelIndex FileTreePanel::RowList::indexAt(const QPoint &point) const
{
    // Points above the rows or right of the widest row hit nothing.
    if (!model() || point.y() < 0 || point.x() + horizontalOffset() >= rowWidth())
        return {};
    // Integer division: with 24-px rows and 30 px scrolled, y 20 gives row (20+30)/24 = 2.
    const int row = (point.y() + verticalOffset()) / rowHeight();
    return row < model()->rowCount() ? model()->index(row, 0) : QModelIndex();
}

void FileTreePanel::RowList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int top = index.row() * rowHeight();
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // These hints set the value directly, and the scroll bar clamps it to its range, so rows near
    // either end stop short of the asked position.
    if (hint == PositionAtTop)
        bar->setValue(top);
    else if (hint == PositionAtBottom)
        bar->setValue(top + rowHeight() - height);
    else if (hint == PositionAtCenter)
        bar->setValue(top - (height - rowHeight()) / 2);
    else
        revealSpan(bar, top, rowHeight(), height);
}

int FileTreePanel::RowList::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int FileTreePanel::RowList::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void FileTreePanel::RowList::updateGeometries()
{
    const int rows = model() ? model()->rowCount() : 0;
    QScrollBar *vertical = verticalScrollBar();
    vertical->setSingleStep(rowHeight());
    vertical->setPageStep(viewport()->height());
    // The range is the content height less the view: 100 rows of 24 px in a 600-px view scroll
    // from 0 to 1800.
    vertical->setRange(0, qMax(0, rows * rowHeight() - viewport()->height()));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setSingleStep(FileTreeRowModel::kIndent);
    horizontal->setPageStep(viewport()->width());
    // Horizontal scrolling exists only when the widest row is wider than the viewport.
    horizontal->setRange(0, qMax(0, contentWidth() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void FileTreePanel::RowList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Inserted rows lengthen the content, so the ranges are worked out again and the view
    // repainted.
    updateGeometries();
    viewport()->update();
}

void FileTreePanel::RowList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    viewport()->update();
}

void FileTreePanel::RowList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const MacosThemeData &theme = MacosTheme::of(this);
    const QRect dirty = event->rect();
    const int rows = model() ? model()->rowCount() : 0;
    const int height = rowHeight();
    // First and last come from division and are clamped to existing rows; with no rows, last is -1
    // and the loop does nothing.
    const int first = qMax(0, (dirty.top() + verticalOffset()) / height);
    const int last = qMin(rows - 1, (dirty.bottom() + verticalOffset()) / height);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int paintedTo = dirty.top();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        option.rect = visualRect(index);
        // The canvas first, a row at a time, so that no fill is large.
        painter.fillRect(option.rect & dirty, theme.canvasColor);
        // Any part of the dirty rect to the right of the row also gets the canvas colour.
        if (option.rect.right() < dirty.right())
            painter.fillRect(
                QRect(option.rect.right() + 1, option.rect.top(), dirty.right() - option.rect.right(), height) & dirty,
                theme.canvasColor);
        m_delegate->paint(&painter, option, index);
        paintedTo = option.rect.bottom() + 1;
    }
    // Below the last painted row, or the whole rect when no row was painted, is filled with
    // canvas.
    const int restTop = qMax(paintedTo, dirty.top());
    if (restTop <= dirty.bottom())
        fillInBands(&painter, QRect(dirty.left(), restTop, dirty.width(), dirty.bottom() - restTop + 1),
                    theme.canvasColor);
}

int FileTreePanel::RowList::contentWidth() const
{
    // A model that is not a FileTreeRowModel gives width 0, so rows take the viewport's width.
    const auto *rows = qobject_cast<const FileTreeRowModel *>(model());
    return rows ? rows->contentWidth() : 0;
}
