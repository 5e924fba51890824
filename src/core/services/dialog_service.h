#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// Alerts that view models show without a view of their own.
class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows an alert with the title, the message and one button "Ok"; completes when the
    // alert is closed, by its button or otherwise.
    virtual QCoro::Task<> showAlert(const QString &title, const QString &message) = 0;
    // The same with an error symbol in place of the application's icon and one button "OK".
    virtual QCoro::Task<> showErrorAlert(const QString &title, const QString &message) = 0;
};
