/*
 * Paints a flat push button as bare centred text with no bezel. The colour is read through a
 * member pointer into the theme, switches to the tertiary label colour while disabled and darkens
 * while pressed. The focus ring is drawn over the text when the button has focus.
 */
#include "mac/ui/widgets/link_button.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QPainter>

LinkButton::LinkButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(MacosTheme::of(nullptr).typography.body);
    setAutoDefault(false);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text's advance and line height, plus 8 px across and 6 px down.
    return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 6};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    // theme.*m_role reads whichever colour member setColorRole chose, looked up in the theme in
    // force at each paint.
    QColor color = isEnabled() ? theme.*m_role : theme.tertiaryLabelColor;
    if (isDown())
        color = color.darker(130);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus())
        paintFocusRing(&painter, rect(), 4, theme);
}
