/*
 * Runs a loopback TCP listener on a port the system chooses and accepts every connection. It keeps
 * each socket as its child and emits connected() once per accepted socket. waitForConnections runs
 * a local event loop until enough sockets have been accepted or its timer ends.
 * openConnectionCount checks which of the kept sockets are still connected.
 */
#include "black_hole_server.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

BlackHoleServer::BlackHoleServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick the port; a listen failure aborts the test process.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("black-hole server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            m_connections.append(socket);
            Q_EMIT connected();
        }
    });
}

BlackHoleServer::~BlackHoleServer() = default;

QString BlackHoleServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

int BlackHoleServer::openConnectionCount() const
{
    int open = 0;
    for (const QTcpSocket *socket : m_connections) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

bool BlackHoleServer::waitForConnections(int count, int timeoutMs)
{
    if (m_connections.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &BlackHoleServer::connected, &loop, [&] {
        if (m_connections.size() >= count)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return m_connections.size() >= count;
}
