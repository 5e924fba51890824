#pragma once

#include "core/services/dialog_service.h"

#include <QList>
#include <QString>

// Alerts that close as soon as they open; each one shown is kept in order.
class RecordingDialogs : public DialogService {
public:
    struct Alert {
        QString title;
        QString message;
        bool error = false;
    };

    QCoro::Task<> showAlert(const QString &title, const QString &message) override
    {
        alerts.append({title, message, false});
        co_return;
    }
    QCoro::Task<> showErrorAlert(const QString &title, const QString &message) override
    {
        alerts.append({title, message, true});
        co_return;
    }

    QList<Alert> alerts;
};
