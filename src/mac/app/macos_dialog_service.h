#pragma once

#include "core/services/dialog_service.h"

#include <functional>

class MacosAlertDialog;
class QWidget;

// Alerts over the application's window, opened without a nested event loop.
class MacosDialogService : public DialogService {
public:
    // `window` gives the window to show alerts over; by default the active one.
    explicit MacosDialogService(std::function<QWidget *()> window = {});

    QCoro::Task<> showAlert(const QString &title, const QString &message) override;
    QCoro::Task<> showErrorAlert(const QString &title, const QString &message) override;

private:
    QWidget *parentWindow() const;
    QCoro::Task<> open(MacosAlertDialog *dialog);

    std::function<QWidget *()> m_window;
};
