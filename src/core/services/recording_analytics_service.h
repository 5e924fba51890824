#pragma once

#include "core/services/analytics_service.h"

#include <QList>

class StorageService;

// Stands in for the analytics service that sends events: it keeps every call in memory and
// sends nothing anywhere. The opt-in choice is kept in the given store when there is one.
class RecordingAnalyticsService : public AnalyticsService {
public:
    static inline const QString OptInKey = QStringLiteral("analytics_opt_in");

    explicit RecordingAnalyticsService(StorageService *storage = nullptr) : m_storage(storage) {}

    struct TrackedEvent {
        QString name;
        std::optional<QJsonObject> properties;
    };
    struct Identity {
        QString distinctId;
        std::optional<QString> email;
        std::optional<QString> name;
    };

    QCoro::Task<> initialize() override;
    void track(const QString &event, const std::optional<QJsonObject> &properties = std::nullopt) override;
    QCoro::Task<> flush() override { co_return; }
    QCoro::Task<> identify(QString distinctId, std::optional<QString> email, std::optional<QString> name) override;
    bool isOptedIn() const override { return m_optedIn; }
    QCoro::Task<> optIn() override;
    QCoro::Task<> optOut() override;

    int initializeCount() const { return m_initializeCount; }
    const QList<TrackedEvent> &events() const { return m_events; }
    const QList<Identity> &identities() const { return m_identities; }

private:
    QCoro::Task<> storeChoice(bool optedIn);

    StorageService *m_storage;
    bool m_optedIn = false;
    int m_initializeCount = 0;
    QList<TrackedEvent> m_events;
    QList<Identity> m_identities;
};
