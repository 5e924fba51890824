#pragma once

#include "fake_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The analytics host and the public IP echo service on one fake server. "/track" takes a JSON
// array of events and "/engage" one of profile updates, each answered "1" as text; "/ip"
// answers with the address it is given. Every request is kept as it arrived, so a test reads
// both the raw bodies and the parsed events.
class FakeAnalyticsEndpoint {
public:
    static inline const QByteArray ipPath = "/ip";

    FakeAnalyticsEndpoint();

    // The analytics API host.
    QString url() const { return m_server.url(); }
    // The IP echo service.
    QString ipEchoUrl() const { return m_server.url() + QString::fromLatin1(ipPath); }
    void setIpAnswer(FakeResponse answer);

    // The next track or engage request, in the order these are called, answers with this
    // status, at once or that much later.
    void failNext(int status = 503);
    void failNextAfter(int delayMs, int status = 503);

    FakeHttpServer &server() { return m_server; }
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    // The events of each track request, in the order they arrived.
    QList<QJsonArray> trackBatches() const;
    // The events of all track requests, one after another.
    QList<QJsonObject> trackedEvents() const;
    QStringList trackedEventNames() const;
    // The elements of each engage request, in the order they arrived.
    QList<QJsonObject> profileUpdates() const;
    qsizetype ipRequestCount() const { return requestsTo(ipPath).size(); }

    // Waits until `count` requests have arrived at the path.
    bool waitForRequestsTo(const QByteArray &path, qsizetype count, int timeoutMs = 5000);

private:
    FakeHttpServer m_server;
};
