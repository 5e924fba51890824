#pragma once

#include "core/services/analytics_service.h"

#include <QList>

// Stands in for the analytics service that sends events: it keeps every call in memory and
// sends nothing anywhere.
class RecordingAnalyticsService : public AnalyticsService {
public:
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
    QCoro::Task<> identify(QString distinctId, std::optional<QString> email, std::optional<QString> name) override;

    int initializeCount() const { return m_initializeCount; }
    const QList<TrackedEvent> &events() const { return m_events; }
    const QList<Identity> &identities() const { return m_identities; }

private:
    int m_initializeCount = 0;
    QList<TrackedEvent> m_events;
    QList<Identity> m_identities;
};
