#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The operating system's desktop notifications. Implementations log their failures (no
// notification server, a refused call) and never throw.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // Prepares the notifications under the application's name.
    virtual QCoro::Task<> initialize() = 0;
    // Shows one notification with sound. The body is plain text.
    virtual QCoro::Task<> showNotification(QString body, QString title) = 0;
};
