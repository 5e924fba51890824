/*
 * Paints one grid cell that holds a file, either through the table's delegate path or when the
 * grid's own row pass calls paintFile directly. The cell gets the canvas first, then a light blue
 * tint when the model counts it as selected. Next comes either the owner's cell builder, clipped
 * to the cell, or a centred status icon. Its right and bottom hairlines go on last.
 */
#include "mac/ui/widgets/matrix_cell_delegate.h"

#include "core/utils/screen_callback.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPainter>

namespace {

constexpr qreal kSelectionOpacity = 0.1;

} // namespace

MatrixTable::CellDelegate::CellDelegate(MatrixTable *owner) : QAbstractItemDelegate(owner), m_owner(owner) {}

void MatrixTable::CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const MatrixTableModel &model = *m_owner->m_model;
    // fileAt gives null for a cell without a file, and then nothing is drawn here.
    const CommitFile *file = model.fileAt(index.row(), index.column());
    if (file)
        paintFile(painter, option, index.row(), index.column(), *file);
}

void MatrixTable::CellDelegate::paintFile(QPainter *painter, const QStyleOptionViewItem &option, int row, int column,
                                          const CommitFile &file) const
{
    const MatrixTableModel &model = *m_owner->m_model;
    const MacosThemeData &theme = MacosTheme::of(option.widget);
    painter->fillRect(option.rect, theme.canvasColor);
    if (model.isSelected(row, column, &file))
        painter->fillRect(option.rect, withOpacity(theme.systemBlue, kSelectionOpacity));
    if (m_owner->m_cellBuilder) {
        // The builder may change what the file points to; it gets its own copy.
        const CommitFile copy = file; // NOLINT(performance-unnecessary-copy-initialization): see above
        // Saving and restoring keeps the clip, and any pen or font the builder sets, from reaching
        // the next cell or the grid lines.
        painter->save();
        painter->setClipRect(option.rect);
        callScreen("The matrix's cell content", m_owner->m_cellBuilder, painter, option.rect,
                   model.columns().at(column).commitSha, copy);
        painter->restore();
    } else {
        paintStatusIcon(painter, option.rect, file.status, theme, painter->device()->devicePixelRatioF());
    }
    // Edges come after the content so the builder cannot cover them. Only right and bottom are
    // drawn, so a line shared by two neighbours is drawn once.
    drawEdges(painter, option.rect, Qt::RightEdge | Qt::BottomEdge, theme.separatorColor,
              hairline(kGridLine, painter->device()->devicePixelRatioF()));
}

QSize MatrixTable::CellDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Width depends only on whether the column is the trailing one; every row has the same height,
    // and the option is not read.
    return {m_owner->m_model->isTrailingColumn(index.column()) ? kTrailingColumnWidth : kCommitColumnWidth, kRowHeight};
}
