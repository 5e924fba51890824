#include "mac/app/macos_dialog_service.h"

#include "mac/ui/dialogs/macos_alert_dialog.h"

#include <QApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace {

// Fires once when the alert is finished or destroyed (its window may go first).
class AlertWatcher : public QObject {
    Q_OBJECT
public:
    explicit AlertWatcher(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, &AlertWatcher::closed);
        connect(dialog, &QObject::destroyed, this, &AlertWatcher::closed);
    }
Q_SIGNALS:
    void closed();
};

} // namespace

MacosDialogService::MacosDialogService(std::function<QWidget *()> window) : m_window(std::move(window)) {}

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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    AlertWatcher watcher(dialog);
    dialog->open();
    co_await qCoro(&watcher, &AlertWatcher::closed);
}

#include "macos_dialog_service.moc"
