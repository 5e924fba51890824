/*
 * Draws a badge as a rounded capsule filled with its tone's fill colour, with its text centred in
 * the tone's text colour. The light or dark pair of fixed RGB values is picked by the theme's
 * brightness. Its size hint is the text's advance and line height plus padding, in a semi-bold
 * body font of 12 or 11 px by size.
 */
#include "mac/ui/views/review/review_badge_view.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Text and fill colours of one tone for the light appearance and for the others.
struct ToneColors {
    QRgb lightText, lightFill, darkText, darkFill;
};

ToneColors colorsOf(BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::grey:
        return {0x484644, 0xE1DFDD, 0xE1DFDD, 0x3A3836};
    case BadgeTone::blue:
        return {0x004A83, 0x60ABE4, 0x60ABE4, 0x0A3666};
    case BadgeTone::orange:
        return {0x993D07, 0xFA9E68, 0xFA9E68, 0x662800};
    case BadgeTone::green:
        return {0x094C09, 0x6AAD6A, 0x6AAD6A, 0x1A4A1A};
    case BadgeTone::red:
        return {0x8F0A15, 0xF06B76, 0xF06B76, 0x5A0A10};
    case BadgeTone::purple:
        return {0x472F68, 0xA890C9, 0xA890C9, 0x2A1A44};
    }
    // Reached only for a value outside the enumerators, which then falls back to grey.
    return colorsOf(BadgeTone::grey);
}

constexpr int kPaddingX = 8;
constexpr int kPaddingY = 3;

} // namespace

ReviewBadgeView::ReviewBadgeView(Badge badge, Size size, QWidget *parent)
    : QWidget(parent)
    , m_badge(std::move(badge))
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor ReviewBadgeView::textColor(BadgeTone tone, Brightness brightness)
{
    const ToneColors c = colorsOf(tone);
    return QColor(brightness == Brightness::light ? c.lightText : c.darkText);
}

QColor ReviewBadgeView::fillColor(BadgeTone tone, Brightness brightness)
{
    const ToneColors c = colorsOf(tone);
    return QColor(brightness == Brightness::light ? c.lightFill : c.darkFill);
}

QFont ReviewBadgeView::font() const
{
    QFont font = MacosTheme::of(this).typography.body;
    font.setPixelSize(m_size == Size::large ? 12 : 11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize ReviewBadgeView::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Eight pixels of padding on each side and three above and below the font's line height.
    return QSize(metrics.horizontalAdvance(m_badge.text) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY);
}

void ReviewBadgeView::paintEvent(QPaintEvent *)
{
    const Brightness brightness = MacosTheme::of(this).brightness;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clamping to half the height keeps the ends round on a short badge: at height 18 a large
    // badge's radius 12 becomes 9.
    const qreal radius = qMin<qreal>(m_size == Size::large ? 12 : 10, height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fillColor(m_badge.tone, brightness));
    painter.setFont(font());
    painter.setPen(textColor(m_badge.tone, brightness));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_badge.text);
}
