#include "core/services/recording_analytics_service.h"

QCoro::Task<> RecordingAnalyticsService::initialize()
{
    ++m_initializeCount;
    co_return;
}

void RecordingAnalyticsService::track(const QString &event, const std::optional<QJsonObject> &properties)
{
    m_events.append({event, properties});
}

QCoro::Task<> RecordingAnalyticsService::identify(QString distinctId, std::optional<QString> email,
                                                  std::optional<QString> name)
{
    m_identities.append({std::move(distinctId), std::move(email), std::move(name)});
    co_return;
}
