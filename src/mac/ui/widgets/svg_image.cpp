/*
 * Renders an SVG file into a widget fixed at the given size, scaled to fit with its proportions
 * kept; isValid reports whether the renderer holds a valid SVG.
 */
#include "mac/ui/widgets/svg_image.h"

#include <QPainter>

SvgImage::SvgImage(const QString &path, QSize size, QWidget *parent) : QWidget(parent), m_renderer(path), m_size(size)
{
    m_renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    setFixedSize(size);
}

void SvgImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer.render(&painter, QRectF(rect()));
}
