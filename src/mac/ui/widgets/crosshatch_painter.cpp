/*
 * Paints the hatch of empty cells by tiling one cached, cell-sized pixmap over the area. paint
 * rebuilds the tile when there is none yet, or when the canvas colour, separator colour or device
 * pixel ratio has changed. It offsets the tiling so that tiles line up with the grid whatever part
 * of it is repainted.
 */
#include "mac/ui/widgets/crosshatch_painter.h"

#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/matrix_table.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPainter>
#include <QtMath>

namespace {

constexpr int kHatchSpacing = 12;
constexpr qreal kHatchStroke = 0.2;
constexpr qreal kHatchOpacity = 0.3;

} // namespace

void CrosshatchPainter::paint(QPainter *painter, const QRect &area, QPoint gridOrigin, const MacosThemeData &theme)
{
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (m_tile.isNull() || theme.separatorColor != m_color || theme.canvasColor != m_canvas || ratio != m_ratio)
        makeTile(theme.canvasColor, theme.separatorColor, ratio);
    const QSize cell(MatrixTable::kCommitColumnWidth, MatrixTable::kRowHeight);
    // The offset is how far the area starts inside a cell: an area starting 30 pixels right of the
    // grid origin, with cells 24 wide, starts 6 pixels into the tile.
    const QPoint into((area.x() - gridOrigin.x()) % cell.width(), (area.y() - gridOrigin.y()) % cell.height());
    painter->drawTiledPixmap(area, m_tile, into);
}

void CrosshatchPainter::makeTile(const QColor &canvas, const QColor &color, qreal ratio)
{
    m_canvas = canvas;
    m_color = color;
    m_ratio = ratio;
    const int w = MatrixTable::kCommitColumnWidth;
    const int h = MatrixTable::kRowHeight;
    m_tile = QPixmap(qCeil(w * ratio), qCeil(h * ratio));
    m_tile.setDevicePixelRatio(ratio);
    m_tile.fill(canvas);
    QPainter painter(&m_tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(0, 0, w, h));
    painter.setPen(QPen(withOpacity(color, kHatchOpacity), hairline(kHatchStroke, ratio)));
    // The lines run down and to the left. Letting x run up to w + h makes the later lines still
    // cross the bottom-left part of the clipped tile.
    for (int x = 0; x < w + h; x += kHatchSpacing)
        painter.drawLine(QPointF(x, 0), QPointF(x - h, h));
    drawEdges(&painter, QRectF(0, 0, w, h), Qt::RightEdge | Qt::BottomEdge, color,
              hairline(MatrixTable::kGridLine, ratio));
}
