/*
 * Paints a vertical list of rows, each a line-drawn glyph and an elided title, with the current
 * row on a rounded highlight. While the list has focus, that row also wears the focus ring. Row
 * positions come only from rowRect, which painting, hit testing and the size hint all share.
 * Clicks and the Up and Down keys never change m_current: they emit itemChosen with the wanted
 * index, and the owner moves the highlight by calling setCurrentIndex.
 */
#include "mac/ui/widgets/sidebar_list.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int kTopMargin = 12;
constexpr int kSideMargin = 8;
constexpr int kGlyphSize = 16;

// Glyph coordinates are fractions of the box width s, so one drawing scales to any box; the box is
// taken to be square. save and restore keep this pen, brush and antialiasing out of the text drawn
// next.
void drawGlyph(QPainter &painter, SidebarList::Glyph glyph, const QRectF &box, const QColor &ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal x = box.left();
    const qreal y = box.top();
    const qreal s = box.width();
    switch (glyph) {
    case SidebarList::Glyph::house: {
        QPainterPath roof;
        roof.moveTo(x + s * 0.1, y + s * 0.5);
        roof.lineTo(x + s * 0.5, y + s * 0.12);
        roof.lineTo(x + s * 0.9, y + s * 0.5);
        painter.drawPath(roof);
        painter.drawRect(QRectF(x + s * 0.22, y + s * 0.45, s * 0.56, s * 0.45));
        break;
    }
    case SidebarList::Glyph::person:
        painter.drawEllipse(QPointF(x + s * 0.5, y + s * 0.32), s * 0.18, s * 0.18);
        // Arc angles are in sixteenths of a degree: 0 to 180·16 is the upper half of the ellipse,
        // the shoulders.
        painter.drawArc(QRectF(x + s * 0.15, y + s * 0.58, s * 0.7, s * 0.6), 0, 180 * 16);
        break;
    case SidebarList::Glyph::gear: {
        const QPointF c(x + s / 2, y + s / 2);
        painter.drawEllipse(c, s * 0.16, s * 0.16);
        painter.drawEllipse(c, s * 0.32, s * 0.32);
        // Eight teeth, 45 degrees apart, each running from the outer ring (0.32) out to 0.46 of
        // the box.
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            painter.drawLine(c + QPointF(qCos(a), qSin(a)) * s * 0.32, c + QPointF(qCos(a), qSin(a)) * s * 0.46);
        }
        break;
    }
    case SidebarList::Glyph::commit:
        painter.drawEllipse(QPointF(x + s / 2, y + s / 2), s * 0.2, s * 0.2);
        painter.drawLine(QPointF(x, y + s / 2), QPointF(x + s * 0.3, y + s / 2));
        painter.drawLine(QPointF(x + s * 0.7, y + s / 2), QPointF(x + s, y + s / 2));
        break;
    case SidebarList::Glyph::merge: {
        painter.drawEllipse(QPointF(x + s * 0.25, y + s * 0.18), s * 0.12, s * 0.12);
        painter.drawEllipse(QPointF(x + s * 0.25, y + s * 0.82), s * 0.12, s * 0.12);
        painter.drawEllipse(QPointF(x + s * 0.75, y + s * 0.5), s * 0.12, s * 0.12);
        // The stem joins the two left circles at their edges (0.18 + 0.12 = 0.3 and 0.82 − 0.12 =
        // 0.7). The branch curves from the stem's top to the right circle's left edge (0.75 − 0.12
        // = 0.63).
        painter.drawLine(QPointF(x + s * 0.25, y + s * 0.3), QPointF(x + s * 0.25, y + s * 0.7));
        QPainterPath branch;
        branch.moveTo(x + s * 0.25, y + s * 0.3);
        branch.quadTo(x + s * 0.25, y + s * 0.5, x + s * 0.63, y + s * 0.5);
        painter.drawPath(branch);
        break;
    }
    case SidebarList::Glyph::star: {
        QPainterPath star;
        const QPointF c(x + s / 2, y + s * 0.54);
        // Ten points 36° apart alternate between outer radius 0.48 and inner radius 0.2. Starting
        // at −90° puts the first point straight up, since y grows downward.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 == 0) ? s * 0.48 : s * 0.2;
            const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
            const QPointF p = c + QPointF(qCos(a), qSin(a)) * r;
            if (i == 0)
                star.moveTo(p);
            else
                star.lineTo(p);
        }
        star.closeSubpath();
        painter.drawPath(star);
        break;
    }
    }
    painter.restore();
}

} // namespace

SidebarList::SidebarList(QList<Item> items, QWidget *parent) : QWidget(parent), m_items(std::move(items))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Sidebar"));
    MacosTheme::follow(this, [this](const MacosThemeData &) { update(); });
}

void SidebarList::setCurrentIndex(int index)
{
    // Choosing the row already current does not repaint.
    if (index == m_current)
        return;
    // The index is not range-checked. An index outside [0, count) matches no row in paintEvent, so
    // no row is highlighted and no ring is drawn.
    m_current = index;
    update();
}

QRect SidebarList::rowRect(int index) const
{
    // Rows stack from a 12-px top margin: index 2 covers y 72 to 101, and each row is 16 px
    // narrower than the widget.
    return QRect(kSideMargin, kTopMargin + index * kRowHeight, width() - 2 * kSideMargin, kRowHeight);
}

QSize SidebarList::sizeHint() const
{
    // Five items ask for a height of 12·2 + 30·5 = 174.
    return {200, kTopMargin * 2 + kRowHeight * count()};
}

void SidebarList::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    // The whole background is filled first, because the widget paints every pixel itself.
    painter.fillRect(rect(), theme.toolbarColor);
    painter.setFont(theme.typography.body);
    for (int i = 0; i < count(); ++i) {
        const QRect row = rowRect(i);
        if (i == m_current) {
            // Antialiasing, once turned on here, stays on for the rest of this paint.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.listTileSelectedColor);
            painter.drawRoundedRect(row, 6, 6);
        }
        const QColor ink = i == m_current ? theme.primaryColor : theme.secondaryLabelColor;
        // QRect::center() rounds down to top + 14 for a 30-px row. The 0.5 moves the glyph's
        // centre to top + 14.5, the true middle of pixels 0 to 29.
        const QRectF glyph(row.left() + 10, row.center().y() - kGlyphSize / 2.0 + 0.5, kGlyphSize, kGlyphSize);
        drawGlyph(painter, m_items.at(i).glyph, glyph, ink);
        painter.setPen(theme.labelColor);
        // The title starts 36 px into the row (10 inset + 16 glyph + 10 gap), ends 8 px short of
        // its right edge, and is cut with an ellipsis if too long.
        const QRect text = row.adjusted(10 + kGlyphSize + 10, 0, -8, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(m_items.at(i).title, Qt::ElideRight, text.width()));
    }
    // The arrows move the selection: the ring goes round the selected row.
    if (hasFocus() && m_current >= 0 && m_current < count())
        paintFocusRing(&painter, rowRect(m_current), 6, theme);
}

void SidebarList::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < count(); ++i) {
        // A click in the margins or below the last row matches no row and emits nothing. A click
        // on the current row still emits its index.
        if (rowRect(i).contains(event->position().toPoint())) {
            Q_EMIT itemChosen(i);
            return;
        }
    }
}

void SidebarList::keyPressEvent(QKeyEvent *event)
{
    // With m_current at -1, Down asks for row 0. Down on the last row and Up on the first go on to
    // QWidget.
    if (event->key() == Qt::Key_Down && m_current + 1 < count()) {
        Q_EMIT itemChosen(m_current + 1);
        return;
    }
    if (event->key() == Qt::Key_Up && m_current > 0) {
        Q_EMIT itemChosen(m_current - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}
