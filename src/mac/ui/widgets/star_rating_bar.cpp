/*
 * Paints m_count stars in a row, each in a square of m_starSize. The first m_rating stars are
 * filled and the rest outlined. setRating clamps the value and repaints only when it changes, and
 * the fixed size policy keeps the widget at its size hint.
 */
#include "mac/ui/widgets/star_rating_bar.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// A five-pointed star filling a square of `size` at `origin`.
QPainterPath starPath(const QPointF &origin, qreal size)
{
    // The centre sits 4% of the size low because the top tip reaches 0.46 of the size above it,
    // while the lower tips reach only about 0.37 below (0.46·sin 54°).
    const QPointF centre = origin + QPointF(size / 2, size / 2 + size * 0.04);
    const qreal outer = size * 0.46;
    const qreal inner = outer * 0.45;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        // Even steps are tips and odd steps the notches between them. Starting at −90° makes the
        // first tip point straight up.
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

StarRatingBar::StarRatingBar(int count, int starSize, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_starSize(starSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRatingBar::setRating(int rating)
{
    // With five stars, 7 becomes 5 and −1 becomes 0, so m_rating stays in [0, m_count].
    rating = qBound(0, rating, m_count);
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
}

QSize StarRatingBar::sizeHint() const
{
    // Five stars of 24 px ask for 120×24.
    return {m_count * m_starSize, m_starSize};
}

void StarRatingBar::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the stars vertically when the widget is given more height than one star.
    const qreal top = (height() - m_starSize) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        const QPainterPath star = starPath(QPointF(i * m_starSize, top), m_starSize);
        if (i < m_rating) {
            painter.fillPath(star, theme.systemYellow);
        } else {
            // The outline is a sixteenth of the star size but never under 1 px: 24-px stars get
            // 1.5.
            painter.setPen(QPen(theme.secondaryLabelColor, qMax(1.0, m_starSize / 16.0), Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(star);
        }
    }
}
