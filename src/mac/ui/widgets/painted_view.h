#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>

class QAbstractItemView;
class QPainter;
class QScrollBar;

// Helpers of the item views that paint every pixel of their rows and cells themselves (the
// commits-by-files matrix and the changed-files panel).

// A line as thin as asked where the screen has the pixels for it, never thinner than one.
qreal hairline(qreal width, qreal devicePixelRatio);

QColor withOpacity(QColor color, qreal opacity);

// The named edges of a cell, drawn inside it.
void drawEdges(QPainter *painter, const QRectF &cell, Qt::Edges edges, const QColor &color, qreal width);

// Qt's raster engine hands a fill of many scanlines to its thread pool, which costs more than
// it gains at the sizes of a view; a fill of a few dozen lines is done at once. Large areas are
// filled band by band.
void fillInBands(QPainter *painter, const QRect &area, const QColor &color);

// No selection, no editing, no frame, pixel scrolling, and a viewport that is all the view's
// own painting.
void preparePaintedView(QAbstractItemView *view);

// Moves the bar by the least that shows [start, start + length) in `visible` pixels.
void revealSpan(QScrollBar *bar, int start, int length, int visible);
