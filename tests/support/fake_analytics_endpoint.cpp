/*
 * Puts the analytics host and the IP echo service on one FakeHttpServer. The constructor sets "1"
 * as the default answer and adds a fixed route for the IP path. Failures are queued, so they only
 * answer requests that no route covers. Each query filters the server's recorded requests by path
 * and parses their bodies as JSON arrays, reading the record afresh on every call.
 */
#include "fake_analytics_endpoint.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

namespace {

QJsonArray arrayBody(const RecordedRequest &request)
{
    // A body that is not a JSON array yields an empty array, so such a request adds no events or
    // updates.
    return QJsonDocument::fromJson(request.body).array();
}

} // namespace

FakeAnalyticsEndpoint::FakeAnalyticsEndpoint()
{
    // The host answers "1" for a request it took.
    m_server.setDefaultResponse(FakeResponse::text("1"));
    m_server.route(ipPath, FakeResponse::text("203.0.113.7"));
}

void FakeAnalyticsEndpoint::setIpAnswer(FakeResponse answer)
{
    m_server.route(ipPath, std::move(answer));
}

void FakeAnalyticsEndpoint::failNext(int status)
{
    failNextAfter(0, status);
}

void FakeAnalyticsEndpoint::failNextAfter(int delayMs, int status)
{
    // Queued rather than routed, so the IP route keeps answering. Each queued failure is used by
    // one later request that no route or responder answers, in the order they were queued.
    FakeResponse failure = FakeResponse::text("0", status);
    failure.delayMs = delayMs;
    m_server.enqueue(failure);
}

QList<RecordedRequest> FakeAnalyticsEndpoint::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_server.requests()) {
        if (request.path() == path)
            found.append(request);
    }
    return found;
}

QList<QJsonArray> FakeAnalyticsEndpoint::trackBatches() const
{
    QList<QJsonArray> batches;
    for (const RecordedRequest &request : requestsTo("/track"))
        batches.append(arrayBody(request));
    return batches;
}

QList<QJsonObject> FakeAnalyticsEndpoint::trackedEvents() const
{
    QList<QJsonObject> events;
    for (const QJsonArray &batch : trackBatches()) {
        for (const QJsonValue &event : batch)
            events.append(event.toObject());
    }
    return events;
}

QStringList FakeAnalyticsEndpoint::trackedEventNames() const
{
    QStringList names;
    for (const QJsonObject &event : trackedEvents())
        names.append(event.value(QStringLiteral("event")).toString());
    return names;
}

QList<QJsonObject> FakeAnalyticsEndpoint::profileUpdates() const
{
    QList<QJsonObject> updates;
    for (const RecordedRequest &request : requestsTo("/engage")) {
        for (const QJsonValue &update : arrayBody(request))
            updates.append(update.toObject());
    }
    return updates;
}

bool FakeAnalyticsEndpoint::waitForRequestsTo(const QByteArray &path, qsizetype count, int timeoutMs)
{
    // A count that has already been reached returns at once, without running a loop.
    if (requestsTo(path).size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Each new request re-counts this path, so requests to other paths do not end the wait. The
    // timeout also quits the loop; the final count decides the result.
    QObject::connect(&m_server, &FakeHttpServer::requestReceived, &loop, [&] {
        if (requestsTo(path).size() >= count)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return requestsTo(path).size() >= count;
}
