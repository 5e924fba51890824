#pragma once

#include "mac/ui/widgets/crosshatch_painter.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QPersistentModelIndex>
#include <QTableView>

// The scrolling cells, with the file column and the commit labels as its headers. It takes
// taps and keys for the matrix and paints the cells in view itself.
class MatrixTable::GridView : public QTableView {
public:
    explicit GridView(MatrixTable *owner);

    // A wheel over the file column or the header row scrolls the cells, and so both.
    void forwardWheel(QWheelEvent *event) { wheelEvent(event); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // Only our own clicks: no current item, no selection by dragging.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyboardSearch(const QString &) override {}
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The focus ring along the edges of the cells in view, while the grid has the keyboard.
    void paintFocus(QPainter &painter);
    // The border of the selected cell, above the lines of its neighbours.
    void paintSelection(QPainter &painter, int firstRow, int lastRow, int firstColumn, int lastColumn);

    CrosshatchPainter m_hatch;
    MatrixTable *m_owner;
    QPersistentModelIndex m_pressed;
    bool m_tookFirstFocus = false;
};
