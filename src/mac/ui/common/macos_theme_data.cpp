/*
 * Builds the fonts, the text-input box and the Qt palette that a MacosThemeData describes.
 * MacosTypography::create makes every text style from one family through the local font helper,
 * varying only pixel size and weight, while monospaced gives a fixed-pitch font with an ordered
 * list of fallback families. MacosTextFieldDecoration::paint draws the shadow, fill, border and
 * optional focus ring in that order, each over the one before. MacosThemeData::palette maps the
 * theme's colours onto Qt colour roles and picks fixed bevel greys by isDark(), then overrides the
 * disabled and inactive groups.
 */
#include "mac/ui/common/macos_theme_data.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Sizes are set in pixels, so the values in MacosTypography are pixel sizes; hinting is turned off
// so glyph outlines are not snapped to the pixel grid.
QFont font(const QString &family, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The colour is taken by value, so the caller's colour keeps its alpha; `alpha` runs from 0 to 1,
// so 0.75 gives about 191 of 255.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The families are tried in order; the style hint and fixed pitch still steer Qt to some
// monospaced face when none of the named ones is installed.
QFont MacosTypography::monospaced(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("Monaco"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

// footnote and caption1 come out identical (10 px, normal weight); caption2 differs from them only
// by its Medium weight.
MacosTypography MacosTypography::create(const QString &family)
{
    MacosTypography t;
    t.largeTitle = font(family, 26);
    t.title1 = font(family, 22);
    t.title2 = font(family, 17);
    t.title3 = font(family, 15);
    t.headline = font(family, 13, QFont::Bold);
    t.body = font(family, 13);
    t.callout = font(family, 12);
    t.subheadline = font(family, 11);
    t.footnote = font(family, 10);
    t.caption1 = font(family, 10);
    t.caption2 = font(family, 10, QFont::Medium);
    return t;
}

void MacosTextFieldDecoration::paint(QPainter *painter, const QRectF &rect, bool focused,
                                     const QColor &focusColor) const
{
    // save/restore keeps the antialiasing hint and pens from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The shadow sits under the box, shifted down; the box leaves room for it.
    const QRectF box = rect.adjusted(0, 0, -shadowOffset.x(), -shadowOffset.y());
    // With a 100x30 rect and offset (0,1), the box is 100x29 and the shadow is the same shape one
    // pixel lower; the box is filled over it, so only a 1 px strip shows below the bottom edge.
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(shadowOffset), radius, radius);
    painter->fillPath(shadow, shadowColor);

    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter->fillPath(path, fill);
    // A zero width skips the stroke entirely, because a QPen of width 0 would still draw a
    // one-pixel cosmetic line.
    if (borderWidth > 0) {
        QPen pen(borderColor, borderWidth);
        painter->strokePath(path, pen);
    }
    if (focused) {
        QPainterPath ring;
        // The 2 px pen is centred on the path, so insetting the ring by 1 px with a 1 px smaller
        // radius puts the stroke flush inside the box edge, over the border.
        ring.addRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        painter->strokePath(ring, QPen(withAlpha(focusColor, 0.75), 2));
    }
    painter->restore();
}

QPalette MacosThemeData::palette() const
{
    QPalette p;
    const QColor text = textFieldStyle.color;
    p.setColor(QPalette::Window, canvasColor);
    p.setColor(QPalette::WindowText, labelColor);
    p.setColor(QPalette::Base, textFieldDecoration.fill);
    // setColor with a role alone sets that role in every colour group; the per-group calls further
    // down must come after these, or these calls would overwrite them.
    p.setColor(QPalette::AlternateBase, isDark() ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF4, 0xF5, 0xF5));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, tertiaryLabelColor);
    p.setColor(QPalette::Button, controlColor);
    p.setColor(QPalette::ButtonText, labelColor);
    p.setColor(QPalette::BrightText, systemRed);
    p.setColor(QPalette::Highlight, primaryColor);
    // Selected text is white in both appearances, drawn over the accent colour.
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, primaryColor);
    p.setColor(QPalette::LinkVisited, systemPurple);
    p.setColor(QPalette::ToolTipBase, popoverColor);
    p.setColor(QPalette::ToolTipText, labelColor);
    // Frames and bevels of the Fusion style.
    p.setColor(QPalette::Light, isDark() ? QColor(0x5A, 0x5A, 0x5C) : Qt::white);
    p.setColor(QPalette::Midlight, isDark() ? QColor(0x48, 0x48, 0x4A) : QColor(0xE3, 0xE3, 0xE6));
    p.setColor(QPalette::Mid, isDark() ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xC7, 0xC7, 0xCC));
    p.setColor(QPalette::Dark, isDark() ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xA0, 0xA0, 0xA5));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, isDark() ? 160 : 60));

    // Disabled text in all three text roles falls back to the tertiary label colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, tertiaryLabelColor);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, systemGray);
    // In a window without focus, the selection turns grey and its text returns to the label
    // colour.
    p.setColor(QPalette::Inactive, QPalette::Highlight, isDark() ? QColor(0x46, 0x46, 0x46) : QColor(0xDC, 0xDC, 0xDC));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, labelColor);
    return p;
}
