/*
 * Draws the amber sign-in prompt as three centred, wrapped, plain-text labels on a rounded yellow
 * panel. The colours are fixed constants, so the box looks the same in both appearances; only the
 * fonts come from the theme. setMessage changes only the middle label, and the constructor calls
 * it once so the default text shows.
 */
#include "mac/ui/widgets/auth_warning_box.h"

#include "mac/ui/common/macos_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Dark brown on pale yellow with a yellow border, in both appearances.
const QColor kText(0x5C, 0x3D, 0x00);
const QColor kFill(0xFF, 0xF8, 0xDB);
const QColor kBorder(0xF5, 0xC5, 0x18);

// WindowText in the label's own palette is the role QLabel draws its text with, so this overrides
// the theme colour for this label only.
QLabel *brownLabel(const QString &text, const QFont &font)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kText);
    label->setPalette(palette);
    return label;
}

} // namespace

AuthWarningBox::AuthWarningBox(QWidget *parent) : QWidget(parent)
{
    setMaximumWidth(kMaxWidth);
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *symbol = brownLabel(QStringLiteral("\u26A0"), type.title1);
    column->addWidget(symbol);
    m_message = brownLabel(QString(), type.headline);
    m_message->setObjectName(QStringLiteral("authMessage"));
    column->addWidget(m_message);
    column->addWidget(brownLabel(QStringLiteral("Sign in to access this repository."), type.callout));
    setMessage(std::nullopt);
}

void AuthWarningBox::setMessage(const std::optional<QString> &message)
{
    m_message->setText(message.value_or(QStringLiteral("Authentication required")));
}

void AuthWarningBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(kFill);
    // The half-pixel inset keeps the 1-pixel border inside the widget's rect, so its outer half is
    // not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
