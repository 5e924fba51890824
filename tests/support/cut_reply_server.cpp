/*
 * Listens on a loopback port the system chooses. For each connection it gathers the incoming bytes
 * until the blank line ending the headers appears, then writes the given bytes once. It then
 * closes, resets or leaves the socket as End says.
 */
#include "cut_reply_server.h"

#include <QTcpServer>
#include <QTcpSocket>

CutReplyServer::CutReplyServer(QByteArray bytes, End end, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("cut-reply server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this, bytes, end] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, request, bytes, end] {
                // Answered once the request's headers are in; its body does not matter here.
                const bool answered = request->contains("\r\n\r\n");
                *request += socket->readAll();
                if (answered || !request->contains("\r\n\r\n"))
                    return;
                socket->write(bytes);
                socket->flush();
                if (end == End::close)
                    socket->disconnectFromHost();
                else if (end == End::reset)
                    socket->abort();
            });
        }
    });
}

QString CutReplyServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}
