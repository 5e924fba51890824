#include "mac/ui/widgets/tappable_row.h"

#include "mac/ui/common/macos_theme.h"

#include <QKeyEvent>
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

void TappableRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TappableRow::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void TappableRow::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TappableRow::paintEvent(QPaintEvent *)
{
    const bool focused = hasFocus();
    if (!m_hovered && !focused)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacosThemeData &theme = MacosTheme::of(this);
    const QRectF box(rect());
    if (m_hovered) {
        QColor grey = theme.systemGray;
        grey.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
    if (focused) {
        QColor ring = theme.primaryColor;
        ring.setAlphaF(0.75);
        painter.setPen(QPen(ring, kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kFocusRingWidth / 2;
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }
}
