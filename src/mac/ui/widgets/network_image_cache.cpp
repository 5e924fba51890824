#include "mac/ui/widgets/network_image_cache.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcorosignal.h>

// One request in flight and the loads that wait for it. It goes when the last of them has
// resumed (they resume from the event loop, after done()).
class PendingImage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int waiters = 0;
Q_SIGNALS:
    void done();
};

namespace {

// Cost in KiB; enough for some thousands of avatars.
constexpr qsizetype kCacheKiB = 64 * 1024;

} // namespace

NetworkImageCache::NetworkImageCache(QObject *parent) : QObject(parent), m_network(this), m_images(kCacheKiB) {}

NetworkImageCache &NetworkImageCache::instance()
{
    static QPointer<NetworkImageCache> cache;
    if (!cache)
        cache = new NetworkImageCache(QCoreApplication::instance());
    return *cache;
}

bool NetworkImageCache::isLoadable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

std::optional<QImage> NetworkImageCache::cached(const QUrl &url) const
{
    if (const QImage *image = m_images.object(url.toString()))
        return *image;
    return std::nullopt;
}

QCoro::Task<QImage> NetworkImageCache::load(QUrl url)
{
    if (!isLoadable(url))
        co_return QImage();
    const QString key = url.toString();
    if (auto image = cached(url))
        co_return *image;

    QPointer<PendingImage> pending = m_pending.value(key);
    if (!pending) {
        pending = new PendingImage(this);
        m_pending.insert(key, pending);
        QNetworkRequest request(url);
        // Never follow a redirect from https to http or to another scheme.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        ++m_requestCount;
        connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finish(key, reply); });
    }
    ++pending->waiters;
    co_await qCoro(pending.data(), &PendingImage::done);
    if (--pending->waiters == 0)
        pending->deleteLater();
    co_return cached(url).value_or(QImage());
}

void NetworkImageCache::finish(const QString &key, QNetworkReply *reply)
{
    reply->deleteLater();
    QPointer<PendingImage> pending = m_pending.take(key);
    if (reply->error() == QNetworkReply::NoError) {
        QImage image;
        if (image.loadFromData(reply->readAll()) && !image.isNull()) {
            const qsizetype cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
            m_images.insert(key, new QImage(std::move(image)), cost);
        }
    }
    if (pending)
        Q_EMIT pending->done();
}

#include "network_image_cache.moc"
