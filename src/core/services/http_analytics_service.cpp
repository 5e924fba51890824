/*
 * Sends analytics events and profile updates over HTTP while the user has not opted out and a
 * project token is set. initialize reads the stored choice and distinct id, then starts the flush
 * timer and the lifecycle connection once. track builds event objects into m_queue, and flush
 * swaps the queue out, posts it as one JSON array to the track path and puts it back in front on
 * failure, unless an opt-out happened meanwhile. Each coroutine copies the shared m_alive flag
 * before awaiting and checks it afterwards, because the service may be destroyed while a request
 * or a store call is pending.
 */
#include "core/services/http_analytics_service.h"

#include "core/services/http_client.h"
#include "core/services/http_error.h"
#include "core/services/ip_address_service.h"
#include "core/services/storage_service.h"
#include "core/utils/detached_task.h"

#include <QDateTime>
#include <QUuid>
#include <exception>

namespace {

// The host's answer is not examined; a longer one is cut off rather than kept in memory.
constexpr qint64 maxAnswerBytes = 64 * 1024;

// Sent under both "$os" and "platform" in every event.
const QString operatingSystem = QStringLiteral("Mac OS X");

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

HttpHeaders requestHeaders()
{
    return {{"Content-Type", "application/json"}, {"Accept", "text/plain"}};
}

// Rethrows the captured failure only to choose its text: an HttpError gives its own message, any
// other std::exception goes through errorText, and anything else gets a fixed phrase.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The client gets the JSON headers and the request time-out once, and every POST from this service
// goes through it.
HttpAnalyticsService::HttpAnalyticsService(Settings settings, StorageService &storage, IpAddressService &ipAddress,
                                           AppLifecycle &lifecycle, Logger logger, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_storage(storage)
    , m_ipAddress(ipAddress)
    , m_lifecycle(lifecycle)
    , m_log(std::move(logger))
    , m_http(std::make_unique<HttpClient>(m_settings.apiUrl, requestHeaders(), m_settings.requestTimeout))
{
    // The timer is set up here but started only by the first initialize, so nothing is flushed
    // before the token and the choice are known.
    m_flushTimer.setInterval(m_settings.flushInterval);
    connect(&m_flushTimer, &QTimer::timeout, this, &HttpAnalyticsService::startFlush);
}

HttpAnalyticsService::~HttpAnalyticsService()
{
    *m_alive = false;
    // The flag is already false here, so any post coroutine that abortAll resumes with an
    // HttpError finds *alive false and returns without touching a member.
    m_http->abortAll();
}

QCoro::Task<> HttpAnalyticsService::initialize()
{
    // Until this copy the token is empty, so track drops events and flush does nothing before
    // initialize.
    m_token = m_settings.token;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        // Both entries are asked for at once, and both reads are awaited whatever the first
        // gives, so that neither outlives this call.
        QCoro::Task<std::optional<QString>> choosing = m_storage.getString(OptInKey);
        QCoro::Task<std::optional<QString>> storing = m_storage.getString(DistinctIdKey);
        std::exception_ptr failure;
        bool choiceRead = false;
        std::optional<QString> choice;
        std::optional<QString> stored;
        try {
            choice = co_await std::move(choosing);
            choiceRead = true;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            stored = co_await std::move(storing);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        // Both reads are over, so the service may have been destroyed meanwhile; the members are
        // touched only after this check.
        if (!*alive)
            co_return;
        // Missing means opted in; the choice holds even when the id cannot be read.
        if (choiceRead)
            m_optedIn = choice.value_or(QString()) != QLatin1String("false");
        // A failed read of either entry goes to the catch below and is only logged; the id then
        // stays as it was, and a still empty id is filled further down.
        if (failure)
            std::rethrow_exception(failure);
        // An empty stored id counts as missing. The new id is set before it is saved, so it is
        // used for this launch even if the save throws.
        if (stored && !stored->isEmpty()) {
            m_distinctId = *stored;
        } else {
            m_distinctId = newUuid();
            co_await m_storage.saveString(DistinctIdKey, m_distinctId);
        }
    } catch (const std::exception &error) {
        if (!*alive)
            co_return;
        m_log.warning(QStringLiteral("The analytics settings could not be read or stored: ") + errorText(error));
    }
    if (!*alive)
        co_return;
    // An unreadable store still gives this launch an id of its own, which is not kept.
    if (m_distinctId.isEmpty())
        m_distinctId = newUuid();
    startIpLookupIfAllowed();
    // The guard lets initialize run again, re-reading the settings, without starting the timer
    // twice or connecting the lifecycle signal a second time.
    if (!m_initialized) {
        m_initialized = true;
        m_flushTimer.start();
        connect(&m_lifecycle, &AppLifecycle::stateChanged, this, &HttpAnalyticsService::onLifecycleStateChanged);
    }
}

void HttpAnalyticsService::startIpLookupIfAllowed()
{
    // hasRequested keeps the lookup to one per service lifetime, even across opt-out and opt-in.
    if (m_optedIn && !m_token.isEmpty() && !m_ipAddress.hasRequested())
        startDetached(m_ipAddress.fetchIpAddress(), QStringLiteral("IP address lookup failed"), m_log);
}

// Each event gets a fresh $insert_id and the current time in whole seconds; the caller's
// properties are inserted after the fixed ones.
OrderedJsonObject HttpAnalyticsService::eventObject(const QString &event,
                                                    const std::optional<QJsonObject> &properties) const
{
    OrderedJsonObject props;
    props.insert(QStringLiteral("token"), m_token);
    props.insert(QStringLiteral("distinct_id"), m_distinctId);
    props.insert(QStringLiteral("$insert_id"), newUuid());
    props.insert(QStringLiteral("time"), QDateTime::currentSecsSinceEpoch());
    props.insert(QStringLiteral("$os"), operatingSystem);
    props.insert(QStringLiteral("platform"), operatingSystem);
    if (const std::optional<QString> &ip = m_ipAddress.ip())
        props.insert(QStringLiteral("ip"), *ip);
    if (properties) {
        for (auto it = properties->begin(); it != properties->end(); ++it)
            props.insert(it.key(), it.value());
    }
    OrderedJsonObject object;
    object.insert(QStringLiteral("event"), event);
    object.insert(QStringLiteral("properties"), props);
    return object;
}

void HttpAnalyticsService::track(const QString &event, const std::optional<QJsonObject> &properties)
{
    // Events are dropped, not queued, while opted out or without a token, so an opt-in later does
    // not send them.
    if (!m_optedIn || m_token.isEmpty())
        return;
    m_queue.append(eventObject(event, properties));
    // For example, with 49 events queued the next track makes 50, which reaches flushThreshold and
    // starts a flush at once.
    if (m_queue.size() >= flushThreshold)
        startFlush();
}

void HttpAnalyticsService::startFlush()
{
    // Shared by the timer, the threshold in track and the lifecycle handler; none of them waits
    // for the send.
    startDetached(flush(), QStringLiteral("Analytics flush failed"), m_log);
}

QCoro::Task<> HttpAnalyticsService::flush()
{
    if (m_queue.isEmpty() || m_token.isEmpty() || !m_optedIn)
        co_return;
    // The queue is emptied before the request, so events tracked meanwhile wait for the
    // next flush and a flush started meanwhile sends only those.
    QList<OrderedJsonObject> batch;
    batch.swap(m_queue);
    // The count catches an opt-out followed by an opt-in during the request, which m_optedIn alone
    // would miss because it is true again.
    const quint64 optOutsBefore = m_optOuts;
    const std::shared_ptr<bool> alive = m_alive;
    const QByteArray body = OrderedJsonObject::arrayOf(batch);
    const std::optional<QString> failure = co_await post(TrackPath, body);
    // On success the batch is simply dropped; after destruction nothing may be touched.
    if (!*alive || !failure)
        co_return;
    if (!m_optedIn || m_optOuts != optOutsBefore) {
        m_log.info(QStringLiteral("%1 analytics events were dropped after the opt-out").arg(batch.size()));
        co_return;
    }
    m_log.warning(QStringLiteral("%1 analytics events could not be sent and wait for the next try: %2")
                      .arg(batch.size())
                      .arg(*failure));
    // Back in front, in their order, ahead of whatever was tracked meanwhile.
    batch.append(m_queue);
    m_queue = std::move(batch);
}

QCoro::Task<> HttpAnalyticsService::identify(QString distinctId, std::optional<QString> email,
                                             std::optional<QString> name)
{
    // The id is set in memory before the store is awaited, so events tracked while it saves
    // already carry it.
    m_distinctId = distinctId;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await m_storage.saveString(DistinctIdKey, distinctId);
    } catch (const std::exception &error) {
        if (*alive)
            m_log.warning(QStringLiteral("The analytics id could not be stored: ") + errorText(error));
    }
    if (!*alive || !m_optedIn || m_token.isEmpty())
        co_return;
    OrderedJsonObject set;
    if (email)
        set.insert(QStringLiteral("$email"), *email);
    if (name)
        set.insert(QStringLiteral("$name"), *name);
    // With neither email nor name there is nothing to set, and no request is made.
    if (set.isEmpty())
        co_return;
    OrderedJsonObject update;
    update.insert(QStringLiteral("$token"), m_token);
    update.insert(QStringLiteral("$distinct_id"), m_distinctId);
    update.insert(QStringLiteral("$set"), set);
    // Not awaited: the splash and the sign-in go on whatever the analytics host does.
    startDetached(sendProfile(OrderedJsonObject::arrayOf({update})), QStringLiteral("Analytics profile update failed"),
                  m_log);
}

// Every failure of the request is caught here and turned into text, so callers never see an
// exception; the body of a successful answer is discarded.
QCoro::Task<std::optional<QString>> HttpAnalyticsService::post(QString path, QByteArray body)
{
    // No per-request headers, so only the client's defaults are sent.
    const HttpHeaders noHeaders;
    std::exception_ptr failure;
    try {
        const HttpResponse answer = co_await m_http->post(path, body, noHeaders, maxAnswerBytes);
        Q_UNUSED(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    co_return failureText(failure);
}

QCoro::Task<> HttpAnalyticsService::sendProfile(QByteArray body)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> failure = co_await post(EngagePath, body);
    // A failed profile update is logged and not retried.
    if (*alive && failure)
        m_log.info(QStringLiteral("The analytics profile was not updated: ") + *failure);
}

QCoro::Task<> HttpAnalyticsService::optIn()
{
    m_optedIn = true;
    // The IP lookup starts before the store is awaited, so a slow store does not delay it.
    startIpLookupIfAllowed();
    const QString value = QStringLiteral("true");
    co_await storeChoice(value);
}

QCoro::Task<> HttpAnalyticsService::optOut()
{
    // Before the store is awaited, so no flush in between sends what the user withdrew.
    m_optedIn = false;
    ++m_optOuts;
    m_queue.clear();
    const QString value = QStringLiteral("false");
    co_await storeChoice(value);
}

QCoro::Task<> HttpAnalyticsService::storeChoice(QString value)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        // The choice is already in effect in memory; this only keeps it for later launches.
        co_await m_storage.saveString(OptInKey, value);
    } catch (const std::exception &error) {
        // The choice holds for this launch even when it could not be kept.
        if (*alive)
            m_log.warning(QStringLiteral("The analytics choice could not be stored: ") + errorText(error));
    }
}

void HttpAnalyticsService::onLifecycleStateChanged(AppLifecycleState state)
{
    // Only these two states start a flush; any other state leaves the queue to the timer and the
    // threshold.
    if (state == AppLifecycleState::inactive || state == AppLifecycleState::detached)
        startFlush();
}
