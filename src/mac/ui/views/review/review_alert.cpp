/*
 * Builds a card dialog for a ReviewAlert and waits for it without blocking. The icon is orange for
 * a notice and red otherwise, above a centred title and a wrapped message, then a row of buttons.
 * A notice gets one plain default button. A question gets a cancel button that rejects and a
 * destructive default button that accepts. The coroutine returns the dialog's result and schedules
 * the dialog for deletion.
 */
#include "mac/ui/views/review/review_alert.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/macos_card_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 320;
constexpr int kIconSize = 48;
} // namespace

QCoro::Task<bool> showReviewAlert(QWidget *parent, ReviewAlert alert)
{
    const MacosThemeData &theme = MacosTheme::of(parent);
    // Held by QPointer because the dialog, owned by parent, may be destroyed while the coroutine
    // is suspended; the pointer then reads null and the deletion is skipped.
    QPointer<MacosCardDialog> dialog = new MacosCardDialog(kWidth, parent);
    dialog->setObjectName(QStringLiteral("reviewAlert"));
    QVBoxLayout *layout = dialog->cardLayout();
    layout->setSpacing(10);
    auto *icon = new QLabel;
    const QColor iconColor = alert.isNotice ? theme.systemOrange : theme.systemRed;
    icon->setPixmap(DiffIcon::pixmap(alert.icon, kIconSize, iconColor, dialog->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QFont titleFont = theme.typography.headline;
    auto *title = DialogParts::label(alert.title, titleFont);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto *message = DialogParts::label(alert.message, theme.typography.body, &MacosThemeData::secondaryLabelColor);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!alert.isNotice) {
        auto *cancel = new QPushButton(alert.cancel);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        buttons->addWidget(cancel);
    }
    QPushButton *primary =
        alert.isNotice ? new QPushButton(alert.primary) : DialogParts::destructiveButton(alert.primary);
    primary->setObjectName(QStringLiteral("confirmButton"));
    primary->setDefault(true);
    QObject::connect(primary, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(primary);
    layout->addLayout(buttons);
    const bool accepted = co_await MacosCardDialog::openAndWait(dialog.data());
    if (dialog)
        dialog->deleteLater();
    co_return accepted;
}
