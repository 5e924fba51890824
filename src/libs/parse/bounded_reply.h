#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>

class QNetworkReply;
class QNetworkRequest;

namespace parse {

// What keeps a server from misusing an HTTP client, for every client of the application:
// redirects are followed only on the same origin, so a session token or an Authorization
// header never reaches another server, and the reply goes over HTTP/1.1, whose reading Qt
// pauses while the reply's read buffer is full (its HTTP/2 takes whatever the server sends).
void guardRequest(QNetworkRequest &request);

// Reads a reply's body while it arrives, with Qt holding no more than a small read buffer,
// and aborts the reply as soon as the body passes `maxBytes` or announces more (0: no
// bound). Made right after the request is sent; the reply must outlive it.
class BoundedReply {
public:
    BoundedReply(QNetworkReply *reply, qint64 maxBytes);
    ~BoundedReply();
    BoundedReply(const BoundedReply &) = delete;
    BoundedReply &operator=(const BoundedReply &) = delete;

    // How the finished reply ended. A status alone is no answer: a body that stopped before
    // its end (the connection closed or aborted, or the time-out hit, or fewer bytes came
    // than its length said) is cut off. A chunked body that the connection's close ends
    // may read as whole (Qt tells no more); a JSON answer cut so still fails to decode.
    enum class Ending { whole, tooLarge, redirectedElsewhere, cutOff, noAnswer };
    Ending ending();
    // Once the reply finished: the whole body.
    QByteArray takeBody();

private:
    void read();

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    // The body as it came, joined once at the end: growing one array would copy it again at
    // each doubling and leave the old blocks resident, up to twice the bound and more.
    QList<QByteArray> m_chunks;
    qint64 m_size = 0;
    bool m_tooLarge = false;
    bool m_redirected = false;
    QMetaObject::Connection m_readyRead;
    QMetaObject::Connection m_metaData;
    QMetaObject::Connection m_redirect;
};

} // namespace parse
