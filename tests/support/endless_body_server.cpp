/*
 * Serves HTTP on a loopback port from its own thread, using plain sockets. run() accepts one
 * connection at a time. serve() waits for the request headers, sends a 200 head, and then writes
 * megabyte chunks of spaces until the client goes or the server stops. m_stop is shared with the
 * owning thread, and every wait polls in 50 ms steps, so the destructor's join returns soon after
 * it sets m_stop. m_sent adds up the body bytes the socket accepted.
 */
#include "endless_body_server.h"

#include <QByteArray>
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int pollMs = 50;

// Waits for `events` on `fd` until it comes or the server stops.
bool waitFor(int fd, short events, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, pollMs);
        // An event other than the wanted one, such as a hang-up, returns false and ends the
        // caller's loop.
        if (ready > 0)
            return (entry.revents & events) != 0;
        // An interrupted poll is retried; any other poll error gives up.
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

EndlessBodyServer::EndlessBodyServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("endless-body server cannot listen");
    // bind used port 0, so getsockname reads back the port the system chose.
    m_port = ntohs(address.sin_port);
    // The thread starts only once the listener is bound, so url() is valid as soon as the
    // constructor returns.
    m_thread = std::thread([this] { run(); });
}

EndlessBodyServer::~EndlessBodyServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QString EndlessBodyServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void EndlessBodyServer::run()
{
    while (waitFor(m_listener, POLLIN, m_stop)) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        ::close(connection);
    }
}

void EndlessBodyServer::serve(int connection)
{
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n")) {
        if (!waitFor(connection, POLLIN, m_stop))
            return;
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return;
        request.append(buffer, count);
    }
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    if (::send(connection, head.constData(), head.size(), MSG_NOSIGNAL) != head.size())
        return;
    const QByteArray chunk(1024 * 1024, ' ');
    while (waitFor(connection, POLLOUT, m_stop)) {
        const ssize_t count = ::send(connection, chunk.constData(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN or EWOULDBLOCK means the send buffer filled after poll, so the loop simply polls
        // again.
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return; // the client went
        if (count > 0)
            m_sent += count;
    }
}
