/*
 * Serves scripted HTTP/1.1 answers on a local port. Each socket has a byte buffer in m_buffers;
 * readyRead appends to it, and processBuffer() cuts out each complete request (headers up to a
 * blank line, then Content-Length bytes of body). It records the request, picks its answer through
 * answerFor(), and writes the answer at once, after a delay, or once a request for another path
 * arrives. Held answers wait in m_held until releaseHeld() or their timer runs them. m_inFlight
 * counts answers chosen but not yet sent, and requestReceived, which waitForRequests() listens
 * for, fires once per recorded request.
 */
#include "fake_http_server.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

QByteArray reasonPhrase(int status)
{
    // Any status not listed gets the generic phrase "Status"; the number in the status line is
    // written unchanged either way.
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The answer when no route, responder or queue entry applies, and the one reset() restores.
FakeResponse notFound()
{
    return FakeResponse::text("no scripted answer", 404);
}

} // namespace

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FakeResponse FakeResponse::json(const QByteArray &body, int status)
{
    return text(body, status, "application/json; charset=utf-8");
}

FakeResponse FakeResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeResponse response;
    response.status = status;
    // Only Content-Type is set here; Content-Length and Connection are added when the answer is
    // written.
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

FakeResponse FakeResponse::noReply()
{
    FakeResponse response;
    // The status and body of this answer are never written, because processBuffer() aborts the
    // socket first.
    response.dropConnection = true;
    return response;
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this)), m_default(notFound())
{
    // Port 0 lets the system pick a free port, which url() reads back. A server that cannot listen
    // stops the test run through qFatal.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTP server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

QString FakeHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void FakeHttpServer::route(const QByteArray &path, FakeResponse response)
{
    // Replacing the old entry keeps at most one route per path, so the latest route() call for a
    // path wins.
    m_routes.removeIf([&](const auto &entry) { return entry.first == path; });
    m_routes.append({path, std::move(response)});
}

void FakeHttpServer::enqueue(FakeResponse response)
{
    m_queue.append(std::move(response));
}

void FakeHttpServer::setResponder(Responder responder)
{
    m_responder = std::move(responder);
}

void FakeHttpServer::setDefaultResponse(FakeResponse response)
{
    m_default = std::move(response);
}

void FakeHttpServer::reset()
{
    m_requests.clear();
    m_timeline.clear();
    m_held.clear();
    m_routes.clear();
    m_queue.clear();
    m_responder = {};
    m_default = notFound();
    // Answers still pending keep counting, so the peak restarts from the current in-flight count
    // rather than from zero.
    m_maxInFlight = m_inFlight;
}

bool FakeHttpServer::waitForRequests(qsizetype count, int timeoutMs)
{
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FakeHttpServer::requestReceived, &loop, [&] {
        if (m_requests.size() >= count)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return m_requests.size() >= count;
}

void FakeHttpServer::onNewConnection()
{
    // Loops because one newConnection signal can stand for several pending sockets.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Parented to the server, so sockets still open are deleted along with it.
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_buffers[socket].append(socket->readAll());
            processBuffer(socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Routes come first, then the responder, then the queue, then the default, so a routed request
// never uses up a queued answer. Example: with a route for "/ip" and one queued 503, a request to
// /ip gets the route and the next request to /track gets the 503.
FakeResponse FakeHttpServer::answerFor(const RecordedRequest &request)
{
    const QByteArray path = request.path();
    for (const auto &[routePath, response] : m_routes) {
        if (routePath == path)
            return response;
    }
    if (m_responder) {
        if (std::optional<FakeResponse> answer = m_responder(request))
            return *answer;
    }
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    return m_default;
}

void FakeHttpServer::releaseHeld(const QByteArray &path)
{
    QList<std::function<void()>> due;
    // The matching entries are taken out before any of them runs, because a release can call
    // processBuffer() and so change m_held again.
    m_held.removeIf([&](const auto &entry) {
        if (entry.first != path)
            return false;
        due.append(entry.second);
        return true;
    });
    for (const auto &release : due)
        release();
}

void FakeHttpServer::processBuffer(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Loops because several pipelined requests can already sit in one buffer.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // A request line without exactly three parts aborts the connection, and the request is not
        // recorded.
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        qsizetype contentLength = 0;
        // Starts after the request line. Lines were split on '\n' only, and trimming removes the
        // trailing '\r'; lines with no name before a colon are skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        const qsizetype bodyStart = headerEnd + 4;
        // Example: headers ending at offset 100 with Content-Length 20 need 124 bytes before the
        // request is taken.
        if (buffer.size() < bodyStart + contentLength)
            return; // the body is still coming
        request.body = buffer.mid(bodyStart, contentLength);
        buffer.remove(0, bodyStart + contentLength);

        const bool closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        // The answer is chosen before this request is recorded, so a responder never sees it in
        // requests().
        const FakeResponse response = answerFor(request);
        m_requests.append(request);
        m_timeline.append("> " + request.path());
        // An answer held for this path is released here, before this request's own answer is
        // written.
        releaseHeld(request.path());

        if (response.dropConnection) {
            // The buffer is dropped before the abort, so nothing left in it is parsed as another
            // request.
            m_buffers.remove(socket);
            socket->abort();
            Q_EMIT requestReceived();
            return;
        }

        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // Content-Length always gives the body size, even for HEAD, where the body itself is left
        // out.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        if (request.method != "HEAD")
            out += response.body;
        // Raised here and lowered when the answer runs, so delayed and held answers show in
        // maxRequestsInFlight().
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        Q_EMIT requestReceived();
        // The socket may be gone by the time a delayed answer runs; the answer is then still
        // counted and logged, but nothing is written.
        const QPointer<QTcpSocket> target(socket);
        auto answer = [this, target, out, closeAfter, path = request.path()] {
            --m_inFlight;
            m_timeline.append("< " + path);
            if (!target)
                return;
            target->write(out);
            if (closeAfter)
                target->disconnectFromHost();
        };
        // The loop returned while waiting, so parsing of whatever the buffer gathered meanwhile
        // resumes here.
        auto answerLater = [this, target, answer] {
            answer();
            if (target && !m_buffers.value(target).isEmpty())
                processBuffer(target);
        };
        // If a request for the answerAfter path is already recorded, the answer is not held.
        const bool seen = std::any_of(m_requests.cbegin(), m_requests.cend(),
                                      [&](const RecordedRequest &r) { return r.path() == response.answerAfter; });
        if (!response.answerAfter.isEmpty() && !seen) {
            // The flag is shared by the entry in m_held and by the timer, so whichever runs first
            // sends the answer and the other does nothing.
            auto once = std::make_shared<bool>(false);
            auto release = [once, answerLater] {
                if (std::exchange(*once, true))
                    return;
                answerLater();
            };
            m_held.append({response.answerAfter, release});
            // Without a delay the hold lasts at most 5000 ms; with one, delayMs is the limit.
            QTimer::singleShot(response.delayMs > 0 ? response.delayMs : 5000, this, release);
            return;
        }
        if (response.delayMs > 0) {
            // A client sends its next request on a connection only after the answer, so the
            // rest of the buffer (if any) waits for it too.
            QTimer::singleShot(response.delayMs, this, answerLater);
            return;
        }
        // After a close answer the loop stops and the rest of the buffer is not parsed.
        answer();
        if (closeAfter)
            return;
    }
}
