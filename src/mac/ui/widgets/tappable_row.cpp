/*
 * A row whose action runs on a left-button release inside it or, while it has focus, on Return,
 * Enter or Space with no modifiers. Entering and leaving set the hover flag, call hoverChanged and
 * repaint. The paint draws a grey rounded background while hovered and the focus ring while
 * focused.
 */
#include "mac/ui/widgets/tappable_row.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TappableRow::TappableRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Only rows with an action take focus, and only through Tab.
    if (m_onTap)
        setFocusPolicy(Qt::TabFocus);
}

void TappableRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    // hoverChanged runs on every enter and leave, even when the flag does not change.
    hoverChanged(hovered);
    update();
}

void TappableRow::enterEvent(QEnterEvent *event)
{
    // A row whose showsHover is false records false on enter, so it never draws the hover
    // background.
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
    // A press that is dragged out before release, or any button but the left one, does not tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void TappableRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_onTap && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // Accepting the key keeps it from reaching the parent widget after the tap.
        event->accept();
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TappableRow::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    if (m_hovered) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor grey = theme.systemGray;
        // The hover background is the theme's grey at 15% opacity.
        grey.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (hasFocus())
        paintFocusRing(&painter, rect(), 6, theme);
}
