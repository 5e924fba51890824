/*
 * Accepts connections on loopback and pairs each one with an upstream socket to the target,
 * copying bytes both ways. The server object is made in the constructor but listens only after
 * open(). While held, new upstream sockets are parked and only release() connects them. close()
 * stops listening and aborts every client socket that still exists.
 */
#include "support/tcp_relay.h"

#include <QTcpServer>
#include <QTcpSocket>

TcpRelay::TcpRelay(QString targetHost, quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetHost(std::move(targetHost))
    , m_targetPort(targetPort)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server->nextPendingConnection())
            relay(client);
    });
}

TcpRelay::~TcpRelay()
{
    close();
}

bool TcpRelay::open()
{
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void TcpRelay::close()
{
    m_server->close();
    // The list is emptied before aborting, and a QPointer whose socket is already destroyed reads
    // null and is skipped.
    const QList<QPointer<QTcpSocket>> clients = std::exchange(m_clients, {});
    for (const QPointer<QTcpSocket> &client : clients) {
        if (client)
            client->abort();
    }
}

void TcpRelay::relay(QTcpSocket *client)
{
    // Drops entries whose sockets were deleted, so the list does not grow with every connection.
    m_clients.removeAll(nullptr);
    m_clients.append(client);
    // The upstream socket is the client's child: both go when the client does.
    auto *upstream = new QTcpSocket(client);
    // Holds what the client sends before the upstream connects; the client's readyRead handler and
    // the upstream's connected handler share it, and the connected handler writes it out and
    // clears it.
    auto pending = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::readyRead, client, [client, upstream, pending] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
        else
            pending->append(client->readAll());
    });
    connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
        upstream->write(*pending);
        pending->clear();
    });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError) { client->abort(); });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    // A held upstream is only recorded; it connects in release(), so the client waits for an
    // answer until then.
    if (m_held)
        m_heldUpstreams.append(upstream);
    else
        upstream->connectToHost(m_targetHost, m_targetPort);
}

void TcpRelay::release()
{
    m_held = false;
    const QList<QPointer<QTcpSocket>> upstreams = std::exchange(m_heldUpstreams, {});
    for (const QPointer<QTcpSocket> &upstream : upstreams) {
        if (upstream)
            upstream->connectToHost(m_targetHost, m_targetPort);
    }
}
