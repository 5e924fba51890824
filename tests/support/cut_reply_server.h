#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;

// A peer that answers each request with the raw bytes it was given (a status line, headers
// and as much of a body as a test wants) and then ends the connection as told: closed,
// reset, or left open and silent. For answers that stop after their headers or mid-body.
class CutReplyServer : public QObject {
    Q_OBJECT
public:
    enum class End { close, reset, silence };
    Q_ENUM(End)

    CutReplyServer(QByteArray bytes, End end, QObject *parent = nullptr);

    // "http://127.0.0.1:<port>"
    QString url() const;

private:
    QTcpServer *m_server;
};
