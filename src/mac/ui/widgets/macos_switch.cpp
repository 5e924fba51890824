/*
 * Draws a checkable button as a pill-shaped track, filled with the primary colour when checked or
 * translucent grey when not, with a white knob at the right or left end. Disabled drawing runs at
 * half opacity. Focus draws the ring at full opacity.
 */
#include "mac/ui/widgets/macos_switch.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QPainter>

MacosSwitch::MacosSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MacosSwitch::sizeHint() const
{
    return {38, 22};
}

void MacosSwitch::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor off = theme.systemGray;
    off.setAlphaF(0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? theme.primaryColor : off);
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the 38 x 22 hint the track is 36 x 20 from (1, 1), so the knob is 16 px. Checked puts it
    // at x = 37 - 2 - 16 = 19; unchecked puts it at x = 3.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setOpacity(1);
        paintFocusRing(&painter, rect(), height() / 2.0, theme);
    }
}
