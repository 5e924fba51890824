/*
 * Builds the small themed widgets and the destructive confirmation card that the dialogs share. A
 * colour is passed as a pointer to a MacosThemeData member, and colourText registers it with
 * MacosTheme::follow so the colour is read again from each theme the widget follows.
 * confirmDestructive builds a TitledCardDialog from label and destructiveButton, awaits it as a
 * coroutine and schedules its deletion afterwards.
 */
#include "mac/ui/dialogs/dialog_parts.h"

#include "mac/ui/common/macos_theme.h"

#include "mac/ui/dialogs/titled_card_dialog.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace DialogParts {

void colourText(QWidget *widget, QColor MacosThemeData::*color)
{
    // The pointer to member is dereferenced on the theme passed in, so the colour changes with the
    // appearance.
    MacosTheme::follow(widget, [widget, color](const MacosThemeData &theme) {
        QPalette palette = widget->palette();
        // All three roles are set, so one call colours labels, push buttons and text fields alike.
        palette.setColor(QPalette::WindowText, theme.*color);
        palette.setColor(QPalette::ButtonText, theme.*color);
        palette.setColor(QPalette::Text, theme.*color);
        widget->setPalette(palette);
    });
}

QToolButton *trashButton(const QString &tooltip)
{
    constexpr int kSymbolSize = 16;
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    // The trash symbol is redrawn for each theme in its red, at the button's device pixel ratio so
    // it stays sharp on Retina screens.
    MacosTheme::follow(button, [button](const MacosThemeData &theme) {
        button->setIcon(
            QIcon(DiffIcon::pixmap(DiffIconShape::trash, kSymbolSize, theme.systemRed, button->devicePixelRatioF())));
    });
    return button;
}

QLabel *label(const QString &text, const QFont &font, QColor MacosThemeData::*color)
{
    auto *result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    // With no colour the label keeps the palette it inherits.
    if (color)
        colourText(result, color);
    return result;
}

QString buttonText(const QString &text)
{
    QString escaped = text;
    // Qt shows a doubled "&" as one literal ampersand, so "R&D" becomes "R&&D" and makes no
    // shortcut.
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel *fieldLabel(const QString &text)
{
    QFont font = MacosTheme::of(nullptr).typography.body;
    font.setWeight(QFont::Medium);
    return label(text, font, &MacosThemeData::labelColor);
}

QPushButton *destructiveButton(const QString &text)
{
    auto *button = new QPushButton(text);
    colourText(button, &MacosThemeData::systemRed);
    return button;
}

QIcon personIcon(const QColor &color)
{
    // On a 64 by 64 canvas the head is a 24-wide circle centred at x 32, and the shoulders are the
    // upper half of a 48-wide circle: the chord runs from 0 to 180 degrees, in sixteenths,
    // spanning y 36 to 60.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(20, 8, 24, 24));
    painter.drawChord(QRectF(8, 36, 48, 48), 0, 180 * 16);
    return QIcon(pixmap);
}

QCoro::Task<bool> confirmDestructive(QWidget *parent, const QString &title, const QString &message,
                                     const QString &confirmText, int width)
{
    // The QPointer turns null if the dialog is destroyed while the coroutine waits, and then
    // deleteLater is skipped.
    QPointer<TitledCardDialog> dialog = new TitledCardDialog(title, width, parent);
    auto *text = label(message, MacosTheme::of(parent).typography.body, &MacosThemeData::secondaryLabelColor);
    text->setWordWrap(true);
    dialog->content()->addWidget(text);
    dialog->content()->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *confirm = destructiveButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    dialog->content()->addLayout(buttons);
    // Cancel rejects and the red button accepts, so the awaited result is true only for the
    // confirming button.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    const bool accepted = co_await MacosCardDialog::openAndWait(dialog.data());
    if (dialog)
        dialog->deleteLater();
    co_return accepted;
}

} // namespace DialogParts
