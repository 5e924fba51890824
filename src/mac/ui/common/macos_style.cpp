/*
 * Restyles Fusion through a proxy. Framed text inputs and framed text edits get the theme's
 * text-field box, push buttons are painted as rounded boxes with a shadow, check boxes and radio
 * buttons get their own indicators, and scroll bars shrink to a thin rounded handle with no
 * arrows. scrollBarRect serves both subControlRect and the drawing, so clicks land where the
 * handle is shown. The focus ring is laid on top of Fusion's painting: by drawControl for buttons,
 * check boxes and radio buttons, by drawComplexControl for the other complex controls, and by
 * PE_FrameFocusRect for the rest. Colours are read from MacosTheme::of at paint time.
 */
#include "mac/ui/common/macos_style.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace {

// The inner room of a text input between its box and its text.
constexpr int kTextFieldPaddingX = 7;
constexpr int kTextFieldPaddingY = 4;
constexpr int kTextEditFrame = 3;
constexpr qreal kButtonRadius = 6;
constexpr int kScrollBarExtent = 11;
constexpr int kScrollBarMinSlider = 24;
constexpr qreal kFocusRadius = 5;

// The outline of a push button's box (paintButton keeps its shadow below it).
QRectF buttonBox(const QRectF &rect)
{
    // The half-pixel insets put the 0.6 stroke on pixel centres. The extra pixel at the bottom
    // leaves room for the shadow drawn one pixel lower.
    return rect.adjusted(0.5, 0.5, -0.5, -1.5);
}

bool isTextEdit(const QWidget *widget)
{
    return qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

bool isFramedTextEdit(const QWidget *widget)
{
    const auto *frame = qobject_cast<const QFrame *>(widget);
    // StyledPanel is what separates a boxed text edit from one set frameless; only the boxed one
    // gets the decoration in drawControl.
    return isTextEdit(widget) && frame->frameShape() == QFrame::StyledPanel;
}

QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    // Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.2
    // keeps 80% of a.
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t), float(a.alphaF() * (1 - t) + b.alphaF() * t));
}

void paintButton(QPainter *painter, const QRectF &rect, const MacosThemeData &theme, bool isDefault, bool pressed,
                 bool enabled)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so shadow, fill and edge all fade together.
    if (!enabled)
        painter->setOpacity(0.5);
    const QRectF box = buttonBox(rect);
    QPainterPath path;
    path.addRoundedRect(box, kButtonRadius, kButtonRadius);

    // A soft edge below, as the platform's raised buttons have.
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 1), kButtonRadius, kButtonRadius);
    // Drawn first, so the fill covers all of it except the bottom row.
    painter->fillPath(shadow, QColor(0, 0, 0, theme.isDark() ? 90 : 28));

    QColor fill = isDefault ? theme.primaryColor : theme.controlColor;
    // A press darkens the fill in light mode and lightens it in dark mode. The accent-filled
    // default button shifts twice as far (0.2 against 0.1).
    if (pressed)
        fill = mixed(fill, theme.isDark() ? QColor(Qt::white) : QColor(Qt::black), isDefault ? 0.2 : 0.1);
    painter->fillPath(path, fill);
    if (isDefault) {
        QLinearGradient sheen(box.topLeft(), box.bottomLeft());
        sheen.setColorAt(0, QColor(255, 255, 255, 40));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        painter->fillPath(path, sheen);
    }
    const QColor edge =
        theme.isDark() ? QColor(255, 255, 255, isDefault ? 30 : 22) : QColor(0, 0, 0, isDefault ? 20 : 38);
    painter->strokePath(path, QPen(edge, 0.6));
    painter->restore();
}

// The groove of a scroll bar is its whole length: there are no arrow buttons.
QRect scrollBarRect(const QStyleOptionSlider *bar, QStyle::SubControl part)
{
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // qint64 keeps maximum - minimum from overflowing int when the bar spans most of the int
    // range.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // With no range, the handle fills the whole groove.
    int sliderLength = length;
    if (range > 0) {
        // The handle's share of the groove matches the page's share of the content. With length
        // 200, range 800 and pageStep 200: 200*200/1000 = 40. A tiny page is raised to 24, but
        // never beyond a groove shorter than that.
        sliderLength = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        sliderLength = qBound(qMin(kScrollBarMinSlider, length), sliderLength, length);
    }
    // Maps sliderPosition into the room the handle can travel. In the example, position 400 of
    // 0..800 over 160 pixels gives start 80.
    const int start = QStyle::sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                      length - sliderLength, bar->upsideDown);
    auto span = [&](int from, int size) {
        return horizontal ? QRect(groove.x() + from, groove.y(), size, groove.height())
                          : QRect(groove.x(), groove.y() + from, groove.width(), size);
    };
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        return groove;
    case QStyle::SC_ScrollBarSlider:
        return span(start, sliderLength);
    case QStyle::SC_ScrollBarSubPage:
        return span(0, start);
    case QStyle::SC_ScrollBarAddPage:
        // The page areas are the groove on either side of the handle, here 0..80 and 120..200;
        // page clicks are tested against them.
        return span(start + sliderLength, length - start - sliderLength);
    default:
        return {};
    }
}

// A check box or radio button drawn so that an empty one stands out from its ground in both
// appearances: outlined when empty, the accent when on, with a white tick (a dash when partly
// ticked) in a box or a white dot in a circle.
enum class Indicator { tickBox, radio };

void paintIndicator(QPainter *painter, const QStyleOption *option, const MacosThemeData &theme, Indicator shape)
{
    const bool on = option->state & QStyle::State_On;
    // The dash is shown only on a tick box; a radio button in NoChange state draws as empty.
    const bool partly = shape == Indicator::tickBox && (option->state & QStyle::State_NoChange);
    const bool filled = on || partly;
    // Takes the largest centred square one pixel in from each side: a 16x20 rect gives side 14,
    // offset 1 across and 3 down.
    const qreal side = qMin(option->rect.width(), option->rect.height()) - 2;
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                     option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & QStyle::State_Enabled))
        painter->setOpacity(0.5);
    // Only an empty indicator gets an outline; a filled one is the accent alone.
    painter->setPen(filled ? Qt::NoPen : QPen(theme.secondaryLabelColor, 1));
    painter->setBrush(filled ? theme.primaryColor : theme.controlColor);
    if (shape == Indicator::radio) {
        // The half-pixel inset keeps the 1-pixel pen on pixel centres and inside box.
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            // The dot is 40% of the side: 5.6 for a side of 14.
            const qreal dot = side * 0.4;
            painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        }
        painter->restore();
        return;
    }
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The stroke grows with the box but is never thinner than 1.5; a side of 14 gives 1.75.
    painter->setPen(QPen(Qt::white, qMax(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    if (on) {
        // The points are fractions of the side, so the tick scales with the box.
        painter->drawPolyline(QPolygonF{box.topLeft() + QPointF(side * 0.24, side * 0.52),
                                        box.topLeft() + QPointF(side * 0.43, side * 0.71),
                                        box.topLeft() + QPointF(side * 0.77, side * 0.30)});
    } else if (partly) {
        painter->drawLine(box.topLeft() + QPointF(side * 0.28, side * 0.5),
                          box.topLeft() + QPointF(side * 0.72, side * 0.5));
    }
    painter->restore();
}

// A control that has the keyboard focus and takes input, so it wears the focus ring.
bool hasKeyboardFocus(const QStyleOption *option)
{
    // A disabled control that still holds the focus gets no ring.
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled);
}

} // namespace

MacosStyle::MacosStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MacosStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const MacosThemeData &theme = MacosTheme::of(widget);
    switch (element) {
    case PE_PanelLineEdit: {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // lineWidth > 0 marks a framed input. subElementRect and sizeFromContents use the same
        // test for padding and height, so the three must stay in step.
        if (frame && frame->lineWidth > 0) {
            // The decoration receives the focus state and the accent, so a framed input shows its
            // focus through the decoration rather than through paintFocusRing.
            theme.textFieldDecoration.paint(painter, option->rect, option->state & State_HasFocus, theme.primaryColor);
            return;
        }
        // A frameless input (inside a spin box or a combo box) only fills its ground.
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        return;
    }
    case PE_FrameLineEdit:
        return; // drawn with the panel
    case PE_PanelButtonCommand: {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        // State_On counts as pressed, so a checked toggle button keeps its pressed look.
        const bool pressed = option->state & (State_Sunken | State_On);
        paintButton(painter, option->rect, theme, isDefault, pressed, option->state & State_Enabled);
        return;
    }
    case PE_FrameDefaultButton:
        // Nothing is drawn here; the default button is marked by its accent fill.
        return;
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorCheckBox:
        paintIndicator(painter, option, theme, Indicator::tickBox);
        return;
    case PE_IndicatorRadioButton:
        paintIndicator(painter, option, theme, Indicator::radio);
        return;
    case PE_FrameFocusRect:
        // Buttons, boxes and pop-ups ring themselves whole (drawControl, drawComplexControl),
        // unless a style sheet draws them: then this frame is their only one, and it goes round
        // the whole control. Else it is for what has no ring of its own: a list's current row.
        if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)) {
            if (widget->testAttribute(Qt::WA_StyleSheetTarget) && (option->state & State_HasFocus))
                paintFocusRing(painter, widget->rect(), kFocusRadius, theme);
            return;
        }
        // Reached for any widget that is not a button or combo box, and for a null widget.
        if (option->state & State_HasFocus)
            paintFocusRing(painter, option->rect, kFocusRadius, theme);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void MacosStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // Every complex control except the scroll bar, and any scroll bar whose option has the wrong
    // type, is painted by Fusion.
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (hasKeyboardFocus(option) && control != CC_ScrollBar)
            paintFocusRing(painter, option->rect, kFocusRadius, MacosTheme::of(widget));
        return;
    }
    const MacosThemeData &theme = MacosTheme::of(widget);
    // Insets the handle 3 pixels on each side; with the 11-pixel extent it ends up 5 thick. The
    // radius of half the thinner side gives it round ends.
    const QRectF slider = QRectF(scrollBarRect(bar, SC_ScrollBarSlider)).adjusted(3, 3, -3, -3);
    // When there is nothing to scroll, no handle is drawn; the groove is never painted at all.
    if (bar->maximum <= bar->minimum || slider.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor handle = theme.isDark() ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // The handle darkens while dragged or hovered: alpha 0.5 against 0.3.
    const bool active = bar->state & (State_Sunken | State_MouseOver);
    handle.setAlphaF(active ? 0.5f : 0.3f);
    const qreal radius = qMin(slider.width(), slider.height()) / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    painter->drawRoundedRect(slider, radius, radius);
    painter->restore();
}

QRect MacosStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                                 const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        // Hit testing and layout use the same geometry as the drawn handle.
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option))
            return scrollBarRect(bar, subControl);
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void MacosStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == CE_ShapedFrame && isFramedTextEdit(widget)) {
        const MacosThemeData &theme = MacosTheme::of(widget);
        theme.textFieldDecoration.paint(painter, option->rect, widget->hasFocus(), theme.primaryColor);
        return;
    }
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton) {
        QProxyStyle::drawControl(element, option, painter, widget);
        // Fusion has already drawn the control in full; the ring only goes on top.
        if (!hasKeyboardFocus(option))
            return;
        const MacosThemeData &theme = MacosTheme::of(widget);
        if (element != CE_PushButton) {
            // Round the label (the box alone without one), not the whole width a layout gave.
            const QRect label =
                subElementRect(element == CE_CheckBox ? SE_CheckBoxFocusRect : SE_RadioButtonFocusRect, option, widget);
            // Pads the label by 4 across and 2 down, then cuts it to option->rect so the ring
            // stays inside the widget.
            paintFocusRing(painter, QRectF(label.adjusted(-4, -2, 4, 2) & option->rect), kFocusRadius, theme);
            return;
        }
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const bool flat = button && (button->features & QStyleOptionButton::Flat);
        // A raised button's ring follows buttonBox and the button's radius, so it lies on the box.
        // A flat button has no box, so its ring takes the whole rect with the smaller focus
        // radius.
        paintFocusRing(painter, flat ? QRectF(option->rect) : buttonBox(option->rect),
                       flat ? kFocusRadius : kButtonRadius, theme);
        return;
    }
    if (element == CE_PushButtonLabel) {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (button && (button->features & QStyleOptionButton::DefaultButton)) {
            // The option is const, so a copy carries the white text for the label on the accent
            // fill.
            QStyleOptionButton copy(*button);
            copy.palette.setColor(QPalette::ButtonText, Qt::white);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int MacosStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_DefaultFrameWidth && isTextEdit(widget))
        return kTextEditFrame; // keeps the square viewport inside the rounded box
    // A zero shift keeps the label still while the button is pressed.
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical)
        return 0;
    if (metric == PM_ScrollBarExtent)
        return kScrollBarExtent;
    if (metric == PM_ScrollBarSliderMin)
        return kScrollBarMinSlider;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect MacosStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element == SE_LineEditContents) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (frame && frame->lineWidth > 0)
            return option->rect.adjusted(kTextFieldPaddingX, 1, -kTextFieldPaddingX, -2);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize MacosStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                   const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_LineEdit) {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (frame && frame->lineWidth > 0)
            result.setHeight(option->fontMetrics.height() + 2 * kTextFieldPaddingY + 3);
    } else if (type == CT_PushButton) {
        // Fusion's size is kept when it is larger; otherwise a button gets the font height plus 10
        // and at least 72 in width.
        result.setHeight(qMax(result.height(), option->fontMetrics.height() + 10));
        result.setWidth(qMax(result.width(), 72));
    }
    return result;
}

void MacosStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A scroll area of ours only holds controls: Tab goes from one of them to the next (the
    // area keeps the focused one in view) and never stops, unseen, on the area itself.
    if (qobject_cast<QScrollArea *>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
}

int MacosStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == SH_DialogButtonLayout)
        return QDialogButtonBox::MacLayout;
    if (hint == SH_Button_FocusPolicy)
        return Qt::TabFocus; // as on the platform: a click on a button leaves the focus where it was
    if (hint == SH_LineEdit_PasswordCharacter)
        return 0x2022; // the bullet of the platform's secure fields
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
