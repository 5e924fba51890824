#include "mac/ui/widgets/tappable_row.h"

#include "mac/ui/common/macos_theme.h"

#include <QMouseEvent>
#include <QPainter>

TappableRow::TappableRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TappableRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    hoverChanged(hovered);
    update();
}

void TappableRow::enterEvent(QEnterEvent *event)
{
    setHovered(showsHover());
    QWidget::enterEvent(event);
}

void TappableRow::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void TappableRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void TappableRow::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor grey = MacosTheme::of(this).systemGray;
    grey.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
