/*
 * Paints the comments pill: a rounded outline in the system blue, filled faintly while active,
 * with a chat icon and the "Comments (N)" label after it. setCount rewrites the label and asks for
 * new geometry, because the width follows the text. setActive repaints only on a real change.
 * sizeHint and paintEvent place things with the same padding, icon and gap constants, so the label
 * fits the hinted width.
 */
#include "mac/ui/widgets/comment_pill_button.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kFillOpacity = 0.15;
constexpr qreal kBorderOpacity = 0.3;

} // namespace

CommentPillButton::CommentPillButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Sets the first "Comments (0)" text through the same path as later counts.
    setCount(0);
}

void CommentPillButton::setCount(int count)
{
    m_count = count;
    setText(QStringLiteral("Comments (") + QString::number(count) + QLatin1Char(')'));
    updateGeometry();
    update();
}

void CommentPillButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QFont CommentPillButton::labelFont() const
{
    return MacosTheme::of(this).typography.callout;
}

QSize CommentPillButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // With kPaddingX 8, icon 16 and gap 4, a label 80 wide gives 8 + 16 + 4 + 80 + 8 = 116.
    return {kPaddingX + kIconSize + kIconGap + metrics.horizontalAdvance(text()) + kPaddingX,
            kPaddingY + qMax(kIconSize, metrics.height()) + kPaddingY};
}

void CommentPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacosThemeData &theme = MacosTheme::of(this);
    // The half-pixel inset lets the 1-pixel antialiased stroke cover whole pixels instead of
    // straddling the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    if (m_active)
        painter.fillPath(path, withOpacity(theme.systemBlue, kFillOpacity));
    painter.strokePath(path, QPen(withOpacity(theme.systemBlue, kBorderOpacity), 1));
    const DiffIconShape shape = m_active ? DiffIconShape::chatBubble : DiffIconShape::chatBubbles;
    const QPoint icon(kPaddingX, (height() - kIconSize) / 2);
    painter.drawPixmap(icon, DiffIcon::pixmap(shape, kIconSize, theme.systemBlue, devicePixelRatioF()));
    painter.setFont(labelFont());
    painter.setPen(theme.labelColor);
    const QRect label(kPaddingX + kIconSize + kIconGap, 0, width() - kPaddingX - kIconSize - kIconGap, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
