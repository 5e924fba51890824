/*
 * Keeps tracked events and identify calls in in-memory lists, counts calls to initialize, and
 * holds an opt-in flag that is kept in storage under OptInKey as the text "true" or "false".
 * Without storage, initialize opts in and later choices last only for the run. track records every
 * event whatever the flag says; only optOut empties the list.
 */
#include "core/services/recording_analytics_service.h"

#include "core/services/storage_service.h"

QCoro::Task<> RecordingAnalyticsService::initialize()
{
    // The count rises on every call, whether or not storage is present or readable.
    ++m_initializeCount;
    if (!m_storage) {
        m_optedIn = true;
        co_return;
    }
    try {
        const std::optional<QString> stored = co_await m_storage->getString(OptInKey);
        // Only the stored text "false" opts out; no stored value or any other text opts in.
        m_optedIn = stored.value_or(QString()) != QLatin1String("false");
    } catch (...) {
        // An unreadable choice leaves the flag as it was.
    }
}

QCoro::Task<> RecordingAnalyticsService::storeChoice(bool optedIn)
{
    m_optedIn = optedIn;
    if (!m_storage)
        co_return;
    try {
        co_await m_storage->saveString(OptInKey, optedIn ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (...) {
        // The choice holds for this run even when it could not be kept.
    }
}

QCoro::Task<> RecordingAnalyticsService::optIn()
{
    co_await storeChoice(true);
}

QCoro::Task<> RecordingAnalyticsService::optOut()
{
    // Events recorded so far are dropped before the choice is stored.
    m_events.clear();
    co_await storeChoice(false);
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
