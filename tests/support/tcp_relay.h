#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A backend that goes away and comes back at the same address: a relay on loopback that,
// while open, passes every connection on to the target, and closed refuses new connections
// and drops the ones it passes. Other suites keep using the target undisturbed.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    TcpRelay(QString targetHost, quint16 targetPort, QObject *parent = nullptr);
    ~TcpRelay() override;

    // Listens again on the port of the first opening; false when that failed.
    bool open();
    void close();
    quint16 port() const { return m_port; }
    // While held, connections are taken but not passed on: the client waits for an answer
    // that comes only once they are released.
    void hold() { m_held = true; }
    void release();

private:
    void relay(QTcpSocket *client);

    QString m_targetHost;
    quint16 m_targetPort;
    quint16 m_port = 0;
    QTcpServer *m_server;
    QList<QPointer<QTcpSocket>> m_clients;
    bool m_held = false;
    QList<QPointer<QTcpSocket>> m_heldUpstreams;
};
