#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A host that takes connections and never answers: it reads nothing and writes nothing, so
// a client waits until its own time-out ends the request.
class BlackHoleServer : public QObject {
    Q_OBJECT
public:
    explicit BlackHoleServer(QObject *parent = nullptr);
    ~BlackHoleServer() override;

    // "http://127.0.0.1:<port>"
    QString url() const;
    int connectionCount() const { return m_connections.size(); }
    // The connections that the client has not closed yet.
    int openConnectionCount() const;
    // Waits (running the event loop) until `count` connections have been taken.
    bool waitForConnections(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void connected();

private:
    QTcpServer *m_server;
    QList<QTcpSocket *> m_connections;
};
