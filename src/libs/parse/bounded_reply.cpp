#include "parse/bounded_reply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace parse {

namespace {

constexpr int maximumRedirects = 10;
// What Qt may hold of a body before it is read here: small next to any bound, large enough
// that reading costs little.
constexpr qint64 readBufferBytes = 1024 * 1024;

} // namespace

void guardRequest(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
}

BoundedReply::BoundedReply(QNetworkReply *reply, qint64 maxBytes) : m_reply(reply), m_maxBytes(maxBytes)
{
    m_reply->setReadBufferSize(readBufferBytes);
    m_readyRead = QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] { read(); });
    // The body read so far belonged to the redirect; the answer starts again.
    m_redirect = QObject::connect(m_reply, &QNetworkReply::redirected, m_reply, [this] {
        m_redirected = true;
        m_chunks.clear();
        m_size = 0;
    });
    // A declared length above the bound is refused before its body comes.
    m_metaData = QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, [this] {
        if (m_maxBytes > 0 && !m_tooLarge
            && m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_maxBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
}

BoundedReply::~BoundedReply()
{
    QObject::disconnect(m_readyRead);
    QObject::disconnect(m_metaData);
    QObject::disconnect(m_redirect);
}

void BoundedReply::read()
{
    if (m_tooLarge)
        return;
    QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_maxBytes > 0 && m_size + chunk.size() > m_maxBytes) {
        m_tooLarge = true;
        m_chunks.clear();
        m_size = 0;
        m_reply->abort();
        return;
    }
    m_size += chunk.size();
    m_chunks.append(std::move(chunk));
}

BoundedReply::Ending BoundedReply::ending()
{
    read();
    if (m_tooLarge)
        return Ending::tooLarge;
    const QNetworkReply::NetworkError error = m_reply->error();
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        return Ending::redirectedElsewhere;
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return Ending::noAnswer;
    const int status = statusAttribute.toInt();
    // Qt also sets an error for statuses of 400 and more, whose body is the answer.
    if (error != QNetworkReply::NoError && status < 400)
        return Ending::cutOff;
    // Qt may end a body at the connection's close as if it were whole; its length tells.
    // (Qt drops the length of a body it decompresses, which is given for the compressed bytes.
    // After a redirect it may still hold the redirect's length, so a followed reply is not
    // measured by it; a cut JSON answer still fails to decode.)
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!m_redirected && status < 400 && status != 204 && status != 304 && declared.isValid()
        && m_size < declared.toLongLong())
        return Ending::cutOff;
    return Ending::whole;
}

QByteArray BoundedReply::takeBody()
{
    read();
    if (m_tooLarge || m_chunks.isEmpty())
        return QByteArray();
    if (m_chunks.size() == 1) {
        m_size = 0;
        return m_chunks.takeFirst();
    }
    QByteArray body;
    body.reserve(m_size);
    for (const QByteArray &chunk : std::as_const(m_chunks))
        body += chunk;
    m_chunks.clear();
    m_size = 0;
    return body;
}

} // namespace parse
