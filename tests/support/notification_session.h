// The fixture of the notification suites: one user's application with its own stores,
// backend client and notification service, and an alert recorder.
#pragma once

#include "core/models/backend_classes.h"
#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "support/backend_client_settings.h"
#include "support/task_wait.h"

#include <parse/session_store.h>

#include <QJsonObject>

namespace notificationtest {

inline constexpr int EventTimeout = 15000;
inline const QString Password = QStringLiteral("Notify-Pass1");

// Records the alerts instead of showing them.
class RecordingNotifier : public DesktopNotifier {
public:
    struct Alert {
        QString body;
        QString title;
    };
    int initialized = 0;
    QList<Alert> alerts;

    QCoro::Task<> initialize() override
    {
        ++initialized;
        co_return;
    }
    QCoro::Task<> showNotification(QString body, QString title) override
    {
        alerts.append({body, title});
        co_return;
    }
};

// One user's application: its own stores, backend client and notification service, a
// lifecycle the test reports to and a clock the test can move forward.
struct Session {
    explicit Session(const parse::ClientSettings &settings = backendClientSettings())
        : parse(storage, sessionStore, settings)
        , service(parse, notifier, lifecycle,
                  [this] { return QDateTime::currentDateTimeUtc().addDays(clockOffsetDays); })
    {
        testsupport::waitForTask(parse.initialize());
    }

    bool signIn(const QString &email) { return testsupport::waitForTask(parse.login(email, Password)); }
    QString userId() const { return parse.currentUser() ? parse.currentUser()->objectId() : QString(); }

    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessionStore;
    ParseService parse;
    AppLifecycle lifecycle;
    RecordingNotifier notifier;
    int clockOffsetDays = 0;
    NotificationService service;
};

inline KorvalenUserPtr userPointer(const QString &objectId)
{
    return std::dynamic_pointer_cast<KorvalenUser>(
        parse::ParseObject::withoutData(parse::ParseUser::ClassName, objectId));
}

inline QJsonObject userPointerJson(const QString &objectId)
{
    return QJsonObject{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", objectId}};
}

inline KorvalenNotificationPtr findIn(const QList<KorvalenNotificationPtr> &list, const QString &objectId)
{
    for (const auto &notification : list) {
        if (notification->objectId() == objectId)
            return notification;
    }
    return nullptr;
}

} // namespace notificationtest
