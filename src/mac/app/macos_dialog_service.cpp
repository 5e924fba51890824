/*
 * Shows alerts over a parent window and lets callers await their closing: both alert methods build
 * a dialog for open(), which suspends until it closes.
 */
#include "mac/app/macos_dialog_service.h"

#include "mac/ui/dialogs/dialog_closed_watcher.h"
#include "mac/ui/dialogs/macos_alert_dialog.h"

#include <QApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>

MacosDialogService::MacosDialogService(std::function<QWidget *()> window) : m_window(std::move(window)) {}

// A window function that returns a window wins; otherwise the active window is the parent.
QWidget *MacosDialogService::parentWindow() const
{
    if (m_window) {
        if (QWidget *window = m_window())
            return window;
    }
    return QApplication::activeWindow();
}

QCoro::Task<> MacosDialogService::showAlert(const QString &title, const QString &message)
{
    auto *dialog = new MacosAlertDialog(title, message, QStringLiteral("Ok"), parentWindow());
    co_await open(dialog);
}

QCoro::Task<> MacosDialogService::showErrorAlert(const QString &title, const QString &message)
{
    auto *dialog =
        new MacosAlertDialog(title, message, QStringLiteral("OK"), parentWindow(), MacosAlertDialog::Symbol::error);
    co_await open(dialog);
}

QCoro::Task<> MacosDialogService::open(MacosAlertDialog *dialog)
{
    // The dialog deletes itself once closed, so no one here frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogClosedWatcher watcher(dialog);
    dialog->open();
    co_await qCoro(&watcher, &DialogClosedWatcher::closed);
}
