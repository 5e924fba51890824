/*
 * Builds a fixed-width alert with a symbol at the top, then the title, the wrapped message and a
 * single button that accepts. The error symbol is an exclamation circle drawn in the theme's red;
 * any other symbol shows the logo picture. The height is fixed last, from the layout's height at
 * the dialog's width.
 */
#include "mac/ui/dialogs/macos_alert_dialog.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/svg_image.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Side in pixels of the symbol or logo.
constexpr int kIconSide = 56;

// Plain text, so markup in a title or message is shown as typed; wrapped and centred.
QLabel *plainLabel(const QString &text, const QFont &font, const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    return label;
}

} // namespace

MacosAlertDialog::MacosAlertDialog(const QString &title, const QString &message, const QString &buttonText,
                                   QWidget *parent, Symbol symbol)
    : QDialog(parent)
    , m_symbol(symbol)
{
    setWindowTitle(title);
    // A fixed width gives the wrapped labels a known width, which the final height is computed
    // from.
    setFixedWidth(kWidth);
    const MacosTypography &type = MacosTheme::of(this).typography;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 16);
    layout->setSpacing(0);

    if (symbol == Symbol::error) {
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("alertErrorSymbol"));
        icon->setPixmap(DiffIcon::pixmap(DiffIconShape::exclamationCircle, kIconSide, MacosTheme::of(this).systemRed,
                                         devicePixelRatioF()));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    } else {
        auto *icon = new SvgImage(QStringLiteral(":/korvalen/korvalen_logo.svg"), QSize(kIconSide, kIconSide));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(12);
    layout->addWidget(plainLabel(title, type.headline, QStringLiteral("alertTitle")));
    layout->addSpacing(6);
    layout->addWidget(plainLabel(message, type.callout, QStringLiteral("alertMessage")));
    layout->addSpacing(18);

    m_button = new QPushButton(buttonText);
    m_button->setObjectName(QStringLiteral("alertButton"));
    m_button->setDefault(true);
    // As default and auto-default, the only button answers to Return.
    m_button->setAutoDefault(true);
    m_button->setMinimumHeight(28);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &QDialog::accept);
    // A window does not lay out wrapped text by itself: take the height the width needs.
    setFixedHeight(layout->totalHeightForWidth(kWidth));
}
