#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>

class QPainter;
class QRect;
struct MacosThemeData;

// The diagonal hatch of the cells without a file. Every such cell looks the same, so one opaque
// tile of a cell (the hatch on the canvas, with the cell's right and bottom grid lines) is made
// per colour and then copied row by row over the cells; cells that have a file paint over it.
class CrosshatchPainter {
public:
    void paint(QPainter *painter, const QRect &area, QPoint gridOrigin, const MacosThemeData &theme);

private:
    void makeTile(const QColor &canvas, const QColor &color, qreal ratio);

    QPixmap m_tile;
    QColor m_canvas;
    QColor m_color;
    qreal m_ratio = 0;
};
