#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

using FakeHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as it arrived: the request line's method and target exactly as sent (the
// raw path with its query), the headers in their order and the body.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    FakeHeaders headers;
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.contains('?') ? target.mid(target.indexOf('?') + 1) : QByteArray(); }
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // the first of that name, any letter case
};

// A scripted answer.
struct FakeResponse {
    int status = 200;
    FakeHeaders headers;
    QByteArray body;
    bool dropConnection = false; // close the connection without answering
    int delayMs = 0;             // answer this much later, as a slow host does
    // Holds the answer until a request for this path has arrived (delayMs, or 5 s, at most):
    // shows whether a client sends that request without waiting for this answer.
    QByteArray answerAfter{};

    static FakeResponse json(const QByteArray &body, int status = 200);
    static FakeResponse text(const QByteArray &body, int status = 200,
                             const QByteArray &contentType = "text/plain; charset=utf-8");
    static FakeResponse noReply();
};
Q_DECLARE_METATYPE(FakeResponse)

// An in-process HTTP/1.1 server on 127.0.0.1 for peers outside the product (Git hosts,
// OAuth, analytics, the IP echo service, the model call). It answers each request from a
// route for its path, else from the queue, else with the default answer (404), keeps
// connections alive and records everything it received.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // "http://127.0.0.1:<port>"
    QString url() const;

    // Every request whose path (without the query) is `path`.
    void route(const QByteArray &path, FakeResponse response);
    // The next request that no route answers.
    void enqueue(FakeResponse response);
    // Answers what no route answers, when it gives an answer, before the queue: for hosts whose
    // answer depends on the request (who is asking, which commit).
    using Responder = std::function<std::optional<FakeResponse>(const RecordedRequest &request)>;
    void setResponder(Responder responder);
    void setDefaultResponse(FakeResponse response);
    // Forgets the requests, routes and queue; the default answer becomes 404 again.
    void reset();

    const QList<RecordedRequest> &requests() const { return m_requests; }
    RecordedRequest lastRequest() const { return m_requests.isEmpty() ? RecordedRequest() : m_requests.last(); }
    // Waits (running the event loop) until `count` requests have arrived.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000);
    // The most requests that had arrived and were not answered yet at one time.
    int maxRequestsInFlight() const { return m_maxInFlight; }
    // Sends now the answers held until a request for `path` (answerAfter), as if it had come.
    void releaseHeld(const QByteArray &path);
    // What happened in order: "> <path>" when a request arrived, "< <path>" when its answer went.
    const QList<QByteArray> &timeline() const { return m_timeline; }

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void processBuffer(QTcpSocket *socket);
    FakeResponse answerFor(const RecordedRequest &request);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QByteArray, FakeResponse>> m_routes;
    QList<FakeResponse> m_queue;
    Responder m_responder;
    FakeResponse m_default;
    QList<RecordedRequest> m_requests;
    QList<QByteArray> m_timeline;
    // Answers waiting for a request of a path (answerAfter); each runs once.
    QList<std::pair<QByteArray, std::function<void()>>> m_held;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};
