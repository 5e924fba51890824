/*
 * Paints a one-pixel rounded outline in the theme's separator colour. The frame's own drawing is
 * switched off, and the box repaints whenever the theme changes.
 */
#include "mac/ui/widgets/rounded_box.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>

RoundedBox::RoundedBox(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    MacosTheme::follow(this, [this](const MacosThemeData &) { update(); });
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MacosTheme::of(this).separatorColor, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-px pen on the outermost pixel row, instead of half
    // outside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
