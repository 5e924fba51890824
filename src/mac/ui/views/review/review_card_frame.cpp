/*
 * Paints the card as a rounded rectangle inset by half the border, filled in the theme's grey and
 * stroked with a half-pixel separator-coloured line, and offers a helper that empties list
 * layouts.
 */
#include "mac/ui/views/review/review_card_frame.h"

#include "mac/ui/common/macos_theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRadius = 8;
constexpr qreal kBorder = 0.5;
} // namespace

ReviewCardFrame::ReviewCardFrame(QWidget *parent) : QWidget(parent) {}

void ReviewCardFrame::clearLayout(QBoxLayout *layout, int keep)
{
    // Takes items from the front, so the last keep items stay; their widgets are deleted later,
    // the layout items at once.
    while (layout->count() > keep) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void ReviewCardFrame::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2), kRadius,
                        kRadius);
    painter.fillPath(path, theme.systemGrey5);
    painter.setPen(QPen(theme.separatorColor, kBorder));
    painter.drawPath(path);
}
