#pragma once

#include "mac/ui/widgets/matrix_table.h"

#include <QAbstractItemDelegate>

// Paints a cell that has a file: its tint when selected, the screen's content or the status
// symbol, and its grid lines.
class MatrixTable::CellDelegate : public QAbstractItemDelegate {
public:
    explicit CellDelegate(MatrixTable *owner);

    // The grid has drawn the hatch of the cells without a file already.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paintFile(QPainter *painter, const QStyleOptionViewItem &option, int row, int column,
                   const CommitFile &file) const;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override;

private:
    MatrixTable *m_owner;
};
