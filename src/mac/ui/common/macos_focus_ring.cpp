/*
 * Paints a focus ring inside an outline: an accent stroke at the edge with a thin canvas-coloured
 * line just inside it that separates the ring from the content. focusRingBand gives the outline's
 * frame the strokes cover, for repainting.
 */
#include "mac/ui/common/macos_focus_ring.h"

#include "mac/ui/common/macos_theme_data.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// As wide and as strong as the ring of a focused text input.
constexpr qreal kRingWidth = 2;
constexpr float kRingAlpha = 0.75f;
constexpr qreal kGapWidth = 1;

} // namespace

QRegion focusRingBand(const QRect &outline)
{
    // The band is 2 + 1 + 1 = 4 px: the ring, the gap and one pixel for antialiasing.
    const int band = int(kRingWidth + kGapWidth) + 1;
    return QRegion(outline).subtracted(QRegion(outline.adjusted(band, band, -band, -band)));
}

void paintFocusRing(QPainter *painter, const QRectF &outline, qreal radius, const MacosThemeData &theme)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const qreal half = kRingWidth / 2;
    // A pen is centred on its path, so insetting by half its width keeps the stroke inside the
    // outline. Shrinking the radius by the same amount keeps the curve concentric.
    const QRectF ring = outline.adjusted(half, half, -half, -half);
    const qreal ringRadius = qMax<qreal>(0, radius - half);
    QColor accent = theme.primaryColor;
    accent.setAlphaF(kRingAlpha);
    // With the defaults this is 2.5, so the 1 px gap line spans 2 to 3 px, just inside the ring.
    const qreal gapInset = kRingWidth + kGapWidth / 2;
    const QRectF gap = outline.adjusted(gapInset, gapInset, -gapInset, -gapInset);
    // An outline 5 px wide or narrower has no room for the gap, so only the ring is drawn.
    if (gap.width() > 0 && gap.height() > 0) {
        painter->setPen(QPen(theme.canvasColor, kGapWidth));
        painter->drawRoundedRect(gap, qMax<qreal>(0, radius - gapInset), qMax<qreal>(0, radius - gapInset));
    }
    painter->setPen(QPen(accent, kRingWidth));
    painter->drawRoundedRect(ring, ringRadius, ringRadius);
    painter->restore();
}
