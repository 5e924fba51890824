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
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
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
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawLine(QPointF(5, 8), QPointF(11, 8));
        painter.drawPolyline(QPolygonF({QPointF(8.5, 5.5), QPointF(11, 8), QPointF(8.5, 10.5)}));
    });
}

QIcon personAdd(const QColor &color)
{
    return drawn(color, [](QPainter &painter) {
        painter.drawEllipse(QRectF(3, 2, 5, 5));
        QPainterPath body;
        body.moveTo(1, 14);
        body.cubicTo(1, 9, 10, 9, 10, 14);
        painter.drawPath(body);
        painter.drawLine(QPointF(13, 4), QPointF(13, 10));
        painter.drawLine(QPointF(10, 7), QPointF(16, 7));
    });
}

} // namespace symbolIcons
