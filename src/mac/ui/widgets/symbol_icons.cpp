/*
 * Each symbol is a drawing on a 16×16 grid, handed to the helper drawn. The helper paints it into
 * transparent pixmaps at 1× and 2× and gathers both in one QIcon, so the icon can use the one that
 * suits the screen. Every symbol gets the same 1.5-px round-capped, round-joined pen in the given
 * colour and no fill, so each function supplies only coordinates.
 */
#include "mac/ui/widgets/symbol_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSide = 16;

QIcon drawn(const QColor &color, const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    // The pixmaps are 16 and 32 physical pixels. Setting the device pixel ratio keeps the
    // painter's coordinates at 16 logical units in both, so one drawing serves both sizes.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        draw(painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

namespace symbolIcons {

QIcon arrowRightCircle(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        // The 13-px circle starts at 1.5, so the pen's 0.75-px half-width stays inside the 16-px
        // grid.
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawLine(QPointF(5, 8), QPointF(11, 8));
        // The arrowhead's tip at (11, 8) meets the end of the shaft.
        painter.drawPolyline(QPolygonF({QPointF(8.5, 5.5), QPointF(11, 8), QPointF(8.5, 10.5)}));
    });
}

QIcon personAdd(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        painter.drawEllipse(QRectF(3, 2, 5, 5));
        QPainterPath body;
        body.moveTo(1, 14);
        // The control points rise to y 9, giving rounded shoulders that meet the bottom edge at x
        // 1 and 10.
        body.cubicTo(1, 9, 10, 9, 10, 14);
        painter.drawPath(body);
        // A plus centred on (13, 7), 6 units tall and 6 wide; its horizontal bar reaches the
        // grid's right edge.
        painter.drawLine(QPointF(13, 4), QPointF(13, 10));
        painter.drawLine(QPointF(10, 7), QPointF(16, 7));
    });
}

QIcon book(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        QPainterPath left;
        left.moveTo(8, 4);
        // Each page curves up from the spine at x 8 to its outer edge and back down along the
        // bottom, so the two pages meet at the spine.
        left.cubicTo(6, 2.5, 3.5, 2.5, 1.5, 3.5);
        left.lineTo(1.5, 13);
        left.cubicTo(3.5, 12, 6, 12, 8, 13.5);
        QPainterPath right;
        right.moveTo(8, 4);
        right.cubicTo(10, 2.5, 12.5, 2.5, 14.5, 3.5);
        right.lineTo(14.5, 13);
        right.cubicTo(12.5, 12, 10, 12, 8, 13.5);
        painter.drawPath(left);
        painter.drawPath(right);
        painter.drawLine(QPointF(8, 4), QPointF(8, 13.5));
    });
}

QIcon folder(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        // The outline rises into a tab between x 1.5 and 7.5, and the line at y 7 marks the
        // folder's front flap.
        painter.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5),
                                       QPointF(14.5, 13), QPointF(1.5, 13)}));
        painter.drawLine(QPointF(1.5, 7), QPointF(14.5, 7));
    });
}

QIcon padlock(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        painter.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
        QPainterPath shackle;
        shackle.moveTo(5, 7);
        shackle.lineTo(5, 5);
        // Starting at the circle's left point (5, 5) and sweeping −180° traces the top half of the
        // 6×6 circle to (11, 5), forming the shackle's bend.
        shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
        shackle.lineTo(11, 7);
        painter.drawPath(shackle);
    });
}

QIcon exclamationCircle(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawLine(QPointF(8, 4.5), QPointF(8, 9));
        // With the round-capped 1.5-px pen, the point shows as a dot below the bar.
        painter.drawPoint(QPointF(8, 11.5));
    });
}

QIcon arrowLeft(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
        // The head's two strokes meet the shaft at its left end, (3, 8).
        painter.drawPolyline(QPolygonF({QPointF(7, 4), QPointF(3, 8), QPointF(7, 12)}));
    });
}

} // namespace symbolIcons
