/*
 * A one-pixel strip, fixed in its thin direction and free to stretch along the other, filled with
 * the theme's separator colour.
 */
#include "mac/ui/widgets/separator_line.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>

SeparatorLine::SeparatorLine(Qt::Orientation orientation)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void SeparatorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), MacosTheme::of(this).separatorColor);
}
