/*
 * Draws an indeterminate spinner of twelve spokes around the widget's centre, advancing one step
 * every 80 ms. The timer set up in the constructor advances m_step and asks for a repaint.
 * showEvent starts the timer and hideEvent stops it, so a hidden circle does no timer work.
 * paintEvent reads m_step to choose which spoke is darkest.
 */
#include "mac/ui/widgets/progress_circle.h"

#include "mac/ui/common/macos_theme.h"

#include <QPainter>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMs = 80;

} // namespace

ProgressCircle::ProgressCircle(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The modulo keeps the step in [0, 11], so after spoke 11 the dark spoke wraps back to
        // spoke 0.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize ProgressCircle::sizeHint() const
{
    // A radius of 10 gives a 20×20 widget. A fractional radius rounds up, so the spokes are not
    // clipped.
    const int side = qCeil(2 * m_radius);
    return {side, side};
}

void ProgressCircle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressCircle::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // All spokes are drawn from the centre, so each rotation below turns them about the middle of
    // the widget.
    painter.translate(m_radius, m_radius);
    const QColor base = MacosTheme::of(this).secondaryLabelColor;
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    // The pen is a fifth of the radius but never under 1.5: radius 10 gives 2, and radius 5 gives
    // 1.5.
    pen.setWidthF(qMax(1.5, m_radius / 5));
    for (int i = 0; i < kSpokes; ++i) {
        // The newest spoke is darkest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor color = base;
        // Age 0 keeps the theme colour's full alpha; age 11 keeps a quarter of it (1 − 0.75·11/11
        // = 0.25).
        color.setAlphaF(float(base.alphaF() * (1.0 - 0.75 * age / (kSpokes - 1))));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -m_radius * 0.5), QPointF(0, -m_radius * 0.92));
        painter.restore();
    }
}
