#pragma once

#include "core/services/analytics_service.h"
#include "core/services/app_lifecycle.h"
#include "core/utils/logger.h"
#include "core/utils/ordered_json_object.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

class HttpClient;
class IpAddressService;
class StorageService;

// The analytics service that sends: events wait in a queue in memory and go in batches to
// the analytics host's track endpoint, profile updates to its engage endpoint, while the
// user has not opted out. The choice and the anonymous distinct id are kept in the store.
//
// Consent wins over delivery: after an opt-out nothing more is sent, not even a batch that
// was on its way and failed. No request is awaited on the way to a screen, and every one is
// bounded by the request time-out, so a host that never answers holds nothing up.
class HttpAnalyticsService : public QObject, public AnalyticsService {
    Q_OBJECT
public:
    static inline const QString OptInKey = QStringLiteral("analytics_opt_in");
    static inline const QString DistinctIdKey = QStringLiteral("analytics_distinct_id");
    static inline const QString TrackPath = QStringLiteral("/track");
    static inline const QString EngagePath = QStringLiteral("/engage");
    // A queue this long is sent at once.
    static constexpr qsizetype flushThreshold = 50;

    struct Settings {
        QString token;  // the project token; "" records nothing
        QString apiUrl; // the analytics API host
        std::chrono::milliseconds requestTimeout{10000};
        std::chrono::milliseconds flushInterval{30000};
    };

    HttpAnalyticsService(Settings settings, StorageService &storage, IpAddressService &ipAddress,
                         AppLifecycle &lifecycle, Logger logger = Logger("korvalen.analytics"),
                         QObject *parent = nullptr);
    ~HttpAnalyticsService() override;

    QCoro::Task<> initialize() override;
    void track(const QString &event, const std::optional<QJsonObject> &properties = std::nullopt) override;
    QCoro::Task<> flush() override;
    QCoro::Task<> identify(QString distinctId, std::optional<QString> email, std::optional<QString> name) override;
    bool isOptedIn() const override { return m_optedIn; }
    QCoro::Task<> optIn() override;
    QCoro::Task<> optOut() override;

    // "" until initialize has run.
    const QString &token() const { return m_token; }
    const QString &distinctId() const { return m_distinctId; }
    qsizetype queuedEventCount() const { return m_queue.size(); }

private:
    void onLifecycleStateChanged(AppLifecycleState state);
    void startFlush();
    // Asks for the public address once, and only while events may be sent.
    void startIpLookupIfAllowed();
    QCoro::Task<> sendProfile(QByteArray body);
    // Why the POST failed, or none when the host took it.
    QCoro::Task<std::optional<QString>> post(QString path, QByteArray body);
    QCoro::Task<> storeChoice(QString value);
    OrderedJsonObject eventObject(const QString &event, const std::optional<QJsonObject> &properties) const;

    Settings m_settings;
    StorageService &m_storage;
    IpAddressService &m_ipAddress;
    AppLifecycle &m_lifecycle;
    Logger m_log;

    QString m_token;
    QString m_distinctId;
    bool m_optedIn = false;
    bool m_initialized = false;
    QList<OrderedJsonObject> m_queue;
    // Counts the opt-outs, so a batch that fails after one is dropped, not queued again.
    quint64 m_optOuts = 0;
    QTimer m_flushTimer;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Its requests are aborted when the service goes, after it is marked gone.
    std::unique_ptr<HttpClient> m_http;
};
