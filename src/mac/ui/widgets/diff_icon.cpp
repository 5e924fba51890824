/*
 * Draws the small symbols of the diff views. For the shapes that svgFile maps, paint renders the
 * SVG resource in the requested colour. For all other shapes it draws with the painter on a
 * 24-unit grid, scaled and centred into the largest square that fits the box, using round-capped
 * strokes of one width unless a case changes it. pixmap wraps paint with a QPixmapCache lookup, so
 * each combination of shape, size, colour and pixel ratio is drawn once and then reused.
 */
#include "mac/ui/widgets/diff_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Shapes are drawn on a 24-unit grid scaled to the box.
constexpr qreal kGrid = 24;
// The stroke width is in grid units, so it scales with the icon: at 12 pixels it is 0.85 pixels.
constexpr qreal kStroke = 1.7;

void circle(QPainter *p)
{
    // The ring shared by the circled symbols sits 2.5 units in from the grid's edge.
    p->drawEllipse(QPointF(12, 12), 9.5, 9.5);
}

void pencilAt(QPainter *p, qreal scale)
{
    // Scales the pencil about the grid centre, so a smaller pencil stays centred inside a circle.
    p->save();
    p->translate(12, 12);
    p->scale(scale, scale);
    p->translate(-12, -12);
    p->drawPolygon(QPolygonF({{4.5, 19.5}, {6, 14.5}, {15.5, 5}, {19, 8.5}, {9.5, 18}}));
    p->drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
    p->drawLine(QPointF(6, 14.5), QPointF(9.5, 18));
    p->restore();
}

// A speech bubble with its tail at the lower left, or mirrored to the lower right.
QPainterPath bubble(const QRectF &box, bool tailRight)
{
    QPainterPath path;
    // The corner radius is 35% of the height. The tail is a triangle 30% in from one side, and it
    // starts 1 unit above the bottom so it overlaps the body.
    path.addRoundedRect(box, box.height() * 0.35, box.height() * 0.35);
    const qreal x = tailRight ? box.right() - box.width() * 0.3 : box.left() + box.width() * 0.3;
    const qreal dx = tailRight ? box.width() * 0.22 : -box.width() * 0.22;
    QPainterPath tail;
    tail.moveTo(x - dx * 0.3, box.bottom() - 1);
    tail.lineTo(x + dx, box.bottom() + box.height() * 0.35);
    tail.lineTo(x + dx * 0.9, box.bottom() - 1);
    tail.closeSubpath();
    // The union makes a single outline, so a stroked bubble shows no line between the body and the
    // tail.
    return path.united(tail);
}

QPolygonF starPolygon()
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Ten points alternate between an outer radius of 10 and an inner radius of 4.2, 36
        // degrees apart, starting straight up. This gives five points, centred slightly below the
        // middle at 12.8.
        const qreal radius = i % 2 == 0 ? 10 : 4.2;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        points.append(QPointF(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle)));
    }
    return points;
}

// A four-pointed sparkle centred on (x, y).
QPainterPath sparkle(qreal x, qreal y, qreal r)
{
    QPainterPath path;
    // Each quarter curve uses the centre as its control point, which pinches the sides inward into
    // four points.
    path.moveTo(x, y - r);
    path.quadTo(x, y, x + r, y);
    path.quadTo(x, y, x, y + r);
    path.quadTo(x, y, x - r, y);
    path.quadTo(x, y, x, y - r);
    return path;
}

void arrowAt(QPainter *p, qreal left, qreal right, qreal head)
{
    p->drawLine(QPointF(left, 12), QPointF(right, 12));
    p->drawPolyline(QPolygonF({{right - head, 12 - head}, {right, 12}, {right - head, 12 + head}}));
}

// The file of a symbol drawn from the resources; none for a symbol drawn here.
QString svgFile(DiffIconShape shape)
{
    switch (shape) {
    case DiffIconShape::commit:
        return QStringLiteral(":/korvalen/symbols/commit.svg");
    case DiffIconShape::branch:
        return QStringLiteral(":/korvalen/symbols/branch.svg");
    case DiffIconShape::documentSearch:
        return QStringLiteral(":/korvalen/symbols/document_search.svg");
    default:
        return {};
    }
}

// The files are drawn in black; the colour replaces the black, keeping the edges' coverage.
void paintSvg(QPainter *painter, const QString &file, const QRectF &square, const QColor &color)
{
    // Without a device, the image is made at one pixel per unit.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int pixels = qCeil(square.width() * ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter inked(&image);
        // The SVG is rendered at full pixel size so it stays sharp on high-density screens.
        // SourceIn then keeps each pixel's alpha and replaces its colour.
        QSvgRenderer(file).render(&inked, QRectF(0, 0, pixels, pixels));
        inked.setCompositionMode(QPainter::CompositionMode_SourceIn);
        inked.fillRect(image.rect(), color);
    }
    // With the ratio set, drawing into the square maps the image's pixels one to one onto the
    // device.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(square, image);
}

} // namespace

void DiffIcon::paint(QPainter *painter, DiffIconShape shape, const QRectF &box, const QColor &color)
{
    // Only the largest centred square of the box is used, so symbols never stretch: a 20 by 14 box
    // gives a 14 by 14 square.
    const qreal side = qMin(box.width(), box.height());
    if (const QString file = svgFile(shape); !file.isEmpty()) {
        paintSvg(painter, file, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), color);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // After these two steps, grid point (12, 12) lands on the box centre. At a side of 16 the
    // scale is 16/24.
    painter->translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter->scale(side / kGrid, side / kGrid);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    switch (shape) {
    case DiffIconShape::plusCircle:
        circle(painter);
        painter->drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        painter->drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case DiffIconShape::minusCircle:
        circle(painter);
        painter->drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case DiffIconShape::arrowCircle:
        circle(painter);
        arrowAt(painter, 7.5, 16.5, 4);
        break;
    case DiffIconShape::pencilCircle:
        circle(painter);
        // Scaling the pencil by 0.62 also scales its stroke. Dividing by 0.62 undoes that, and the
        // factor 0.8 leaves it a little thinner than the ring.
        pen.setWidthF(kStroke / 0.62 * 0.8);
        painter->setPen(pen);
        pencilAt(painter, 0.62);
        break;
    case DiffIconShape::pencil:
        pencilAt(painter, 1);
        break;
    case DiffIconShape::trash:
        painter->drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        painter->drawPolyline(QPolygonF({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
        painter->drawPolyline(QPolygonF({{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}}));
        painter->drawLine(QPointF(10.5, 10), QPointF(10.5, 16.5));
        painter->drawLine(QPointF(13.5, 10), QPointF(13.5, 16.5));
        break;
    case DiffIconShape::arrowRight:
        arrowAt(painter, 4, 20, 6);
        break;
    case DiffIconShape::document:
        painter->drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}));
        painter->drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
        painter->drawLine(QPointF(9, 12.5), QPointF(16, 12.5));
        painter->drawLine(QPointF(9, 16), QPointF(16, 16));
        break;
    case DiffIconShape::exclamationCircle:
        circle(painter);
        painter->drawLine(QPointF(12, 7), QPointF(12, 13.2));
        // The dot is filled rather than stroked, so its size does not depend on the pen width.
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(12, 16.6), 1.15, 1.15);
        break;
    case DiffIconShape::chevronRight:
        pen.setWidthF(2.4);
        painter->setPen(pen);
        painter->drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(15.5, 12), QPointF(9, 18.5)}));
        break;
    case DiffIconShape::chevronDown:
        pen.setWidthF(2.4);
        painter->setPen(pen);
        painter->drawPolyline(QPolygonF({QPointF(5.5, 9), QPointF(12, 15.5), QPointF(18.5, 9)}));
        break;
    case DiffIconShape::folder:
    case DiffIconShape::folderOpen: {
        // Filled: the back with its tab, and for an open folder the front flap tilted forward.
        painter->setPen(Qt::NoPen);
        // The back plate has its tab at the top left. A closed folder fills it and adds a lighter
        // strip as the flap's lip. An open folder darkens it and lays a slanted front over it.
        const QPolygonF back({{2.5, 4.5}, {9, 4.5}, {11, 6.5}, {21.5, 6.5}, {21.5, 20}, {2.5, 20}});
        if (shape == DiffIconShape::folder) {
            painter->setBrush(color);
            painter->drawPolygon(back);
            painter->fillRect(QRectF(2.5, 8.5, 19, 1.2), color.lighter(118)); // the flap's lip
            break;
        }
        painter->setBrush(color.darker(125));
        painter->drawPolygon(back);
        painter->setBrush(color);
        painter->drawPolygon(QPolygonF({{4.6, 10}, {23, 10}, {20.2, 20}, {2.5, 20}}));
        break;
    }
    case DiffIconShape::plus:
        pen.setWidthF(2.2);
        painter->setPen(pen);
        painter->drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        painter->drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case DiffIconShape::chatBubble:
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        // Filled, unlike chatBubbles below: two outlined bubbles, the second with its tail on the
        // right.
        painter->drawPath(bubble(QRectF(2.5, 3.5, 19, 14), false));
        break;
    case DiffIconShape::chatBubbles:
        painter->drawPath(bubble(QRectF(2.5, 3, 14, 10.5), false));
        painter->drawPath(bubble(QRectF(9, 9.5, 12.5, 9.5), true));
        break;
    case DiffIconShape::ant: {
        painter->drawLine(QPointF(10.5, 5.5), QPointF(8, 2));
        painter->drawLine(QPointF(13.5, 5.5), QPointF(16, 2));
        // Three legs on each side start at the body's middle. The term (y - 12.5) * 2.2 spreads
        // the outer pairs apart: the leg from y 10.5 ends at 6.1, the leg from y 14.5 at 18.9, and
        // the middle leg stays level.
        for (qreal y : {10.5, 12.5, 14.5}) {
            painter->drawLine(QPointF(12, y), QPointF(5, y + (y - 12.5) * 2.2));
            painter->drawLine(QPointF(12, y), QPointF(19, y + (y - 12.5) * 2.2));
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(12, 6.5), 2.4, 2.2);
        painter->drawEllipse(QPointF(12, 11.5), 2, 2.6);
        painter->drawEllipse(QPointF(12, 17.5), 3.3, 4);
        break;
    }
    case DiffIconShape::person:
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(12, 8), 4.2, 4.2);
        // Angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the ellipse,
        // which forms the shoulders.
        painter->drawChord(QRectF(4, 13.5, 16, 15), 0, 180 * 16);
        break;
    case DiffIconShape::star:
        painter->drawPolygon(starPolygon());
        break;
    case DiffIconShape::starFilled:
        painter->setBrush(color);
        painter->drawPolygon(starPolygon());
        break;
    case DiffIconShape::sparkles:
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawPath(sparkle(10, 13, 8));
        painter->drawPath(sparkle(18.5, 5.5, 3.5));
        break;
    case DiffIconShape::xmark:
        painter->drawLine(QPointF(6, 6), QPointF(18, 18));
        painter->drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case DiffIconShape::uturnLeft: {
        QPainterPath path;
        path.moveTo(17, 20);
        path.lineTo(17, 11);
        // From the right leg, the arc turns over the top to the left side. The path then runs down
        // toward the downward arrowhead that ends at (7, 15.5).
        path.arcTo(QRectF(7, 4, 10, 10), 0, 180);
        path.lineTo(7, 15);
        painter->drawPath(path);
        painter->drawPolyline(QPolygonF({{3.5, 11.5}, {7, 15.5}, {10.5, 11.5}}));
        break;
    }
    case DiffIconShape::checkmark:
        painter->drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 6.5}}));
        break;
    case DiffIconShape::ellipsisCircle:
        circle(painter);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        for (qreal x : {7.8, 12.0, 16.2})
            painter->drawEllipse(QPointF(x, 12), 1.4, 1.4);
        break;
    case DiffIconShape::arrowsCircular:
        // Two arcs of 150 degrees each leave 30-degree gaps at the upper right and the lower left,
        // where the arrowheads sit.
        painter->drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        painter->drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        painter->drawPolyline(QPolygonF({{15.5, 3}, {19.2, 7.2}, {20, 2.5}}));
        painter->drawPolyline(QPolygonF({{8.5, 21}, {4.8, 16.8}, {4, 21.5}}));
        break;
    case DiffIconShape::warningTriangle:
        painter->drawPolygon(QPolygonF({{12, 3.5}, {21.5, 20}, {2.5, 20}}));
        painter->drawLine(QPointF(12, 9.5), QPointF(12, 14.5));
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(12, 17.3), 1.1, 1.1);
        break;
    case DiffIconShape::paperPlane:
        painter->drawPolygon(QPolygonF({{3, 11}, {21, 3}, {13, 21}, {11, 13}}));
        painter->drawLine(QPointF(11, 13), QPointF(21, 3));
        break;
    case DiffIconShape::twoPeople:
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(9, 8.5), 3.6, 3.6);
        painter->drawChord(QRectF(2, 13.5, 14, 13), 0, 180 * 16);
        painter->drawEllipse(QPointF(16.5, 7), 3, 3);
        painter->drawChord(QRectF(13, 11.5, 10, 11), 0, 180 * 16);
        break;
    case DiffIconShape::commit:
    case DiffIconShape::branch:
    case DiffIconShape::documentSearch:
        break; // drawn from their files above
    }
    painter->restore();
}

QPixmap DiffIcon::pixmap(DiffIconShape shape, int size, const QColor &color, qreal devicePixelRatio)
{
    // Few symbols, sizes and colours are ever asked for; each is made once. The key is built
    // without formatting text, as views ask for a symbol per row they paint.
    const quint64 code = quint64(color.rgba()) << 32 | quint64(qRound(devicePixelRatio * 100) & 0xFFFF) << 16
        | quint64(size & 0xFF) << 8 | quint64(shape);
    const QString key = QLatin1String("korvalen.diffIcon.") + QString::number(code, 36);
    QPixmap found;
    if (QPixmapCache::find(key, &found))
        return found;
    const int pixels = qCeil(size * devicePixelRatio);
    QPixmap made(pixels, pixels);
    made.setDevicePixelRatio(devicePixelRatio);
    // The pixmap starts transparent, so only the symbol's own pixels are opaque.
    made.fill(Qt::transparent);
    {
        QPainter painter(&made);
        // The box is in device-independent units. The pixmap's ratio makes the painter draw it at
        // full pixel density.
        paint(&painter, shape, QRectF(0, 0, size, size), color);
    }
    // The cache may drop entries when it is full. The next call for that key then simply draws the
    // symbol again.
    QPixmapCache::insert(key, made);
    return made;
}
