/*
 * A fixed-size widget that paints one symbol with DiffIcon::paint, reading its colour from the
 * theme in force at every paint, so a theme change shows on the next repaint.
 */
#include "mac/ui/widgets/diff_icon_view.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>

DiffIconView::DiffIconView(DiffIconShape shape, int size, QColor MacosThemeData::*color, QWidget *parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(size, size);
}

QColor DiffIconView::color() const
{
    return MacosTheme::of(this).*m_color;
}

void DiffIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DiffIcon::paint(&painter, m_shape, QRectF(rect()), color());
}
