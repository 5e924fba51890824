/*
 * Painting helpers shared by item views that draw their own content: hairline widths, alpha
 * scaling, edge strips, banded fills and scrolling a span into view. The edges are filled strips
 * inside the cell rather than stroked lines.
 */
#include "mac/ui/widgets/painted_view.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScrollBar>

qreal hairline(qreal width, qreal devicePixelRatio)
{
    // At least one device pixel: a width of 0.5 stays 0.5 on a 2x screen but becomes 1.0 on a 1x
    // screen.
    return qMax(width, 1.0 / devicePixelRatio);
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the colour's existing alpha, so a half-opaque colour at opacity 0.5 ends at a
    // quarter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void drawEdges(QPainter *painter, const QRectF &cell, Qt::Edges edges, const QColor &color, qreal width)
{
    if (edges & Qt::LeftEdge)
        painter->fillRect(QRectF(cell.left(), cell.top(), width, cell.height()), color);
    if (edges & Qt::RightEdge)
        painter->fillRect(QRectF(cell.right() - width, cell.top(), width, cell.height()), color);
    if (edges & Qt::TopEdge)
        painter->fillRect(QRectF(cell.left(), cell.top(), cell.width(), width), color);
    if (edges & Qt::BottomEdge)
        painter->fillRect(QRectF(cell.left(), cell.bottom() - width, cell.width(), width), color);
}

void fillInBands(QPainter *painter, const QRect &area, const QColor &color)
{
    constexpr int kBand = 64;
    // Example: rows 0 to 149 are filled as bands of 64, 64 and 22 px.
    for (int y = area.top(); y <= area.bottom(); y += kBand)
        painter->fillRect(QRect(area.left(), y, area.width(), qMin(kBand, area.bottom() - y + 1)), color);
}

void preparePaintedView(QAbstractItemView *view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAutoScroll(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->viewport()->setAutoFillBackground(false);
    // With no automatic background and an opaque viewport, the view's own painting must cover the
    // whole viewport.
    view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void revealSpan(QScrollBar *bar, int start, int length, int visible)
{
    // Scrolls by the least amount: with the value at 100 and 200 px visible, a span at 280 of
    // length 40 moves the value to 120.
    if (start < bar->value())
        bar->setValue(start);
    else if (start + length > bar->value() + visible)
        bar->setValue(start + length - visible);
}
