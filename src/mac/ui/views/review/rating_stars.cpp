/*
 * Paints a fixed-size row of five stars in the theme's yellow. Each star is outlined, then
 * overlaid with a filled star clipped to its share of the value, so a fraction shows as a partly
 * filled star; setValue repaints only when the value changes.
 */
#include "mac/ui/views/review/rating_stars.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QPainter>

namespace {
constexpr int kStars = 5;
constexpr int kGap = 1;
} // namespace

RatingStars::RatingStars(double value, int starSize, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_starSize(starSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RatingStars::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QSize RatingStars::sizeHint() const
{
    // Five boxes with four one-pixel gaps; at starSize 12 this is 64 by 12.
    return QSize(kStars * m_starSize + (kStars - 1) * kGap, m_starSize);
}

void RatingStars::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    const double value = qBound(0.0, m_value, double(kStars));
    for (int i = 0; i < kStars; ++i) {
        const QRectF box(i * (m_starSize + kGap), 0, m_starSize, m_starSize);
        DiffIcon::paint(&painter, DiffIconShape::star, box, theme.systemYellow);
        // Share of star i that is filled, from 0 to 1: at value 3.4, stars 0 to 2 get 1, star 3
        // gets 0.4 and star 4 gets 0.
        const double filled = qBound(0.0, value - i, 1.0);
        if (filled <= 0)
            continue;
        painter.save();
        painter.setClipRect(QRectF(box.left(), box.top(), box.width() * filled, box.height()));
        DiffIcon::paint(&painter, DiffIconShape::starFilled, box, theme.systemYellow);
        painter.restore();
    }
}
