#include "mac/ui/widgets/network_image_cache.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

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

    QPointer<QNetworkReply> reply = m_pending.value(key);
    if (!reply) {
        QNetworkRequest request(url);
        // Never follow a redirect from https to http or to another scheme.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        reply = m_network.get(request);
        ++m_requestCount;
        m_pending.insert(key, reply);
        // Connected before any awaiter, so the image is in the cache when they resume.
        connect(reply, &QNetworkReply::finished, this, [this, key, r = reply.data()] { finish(key, r); });
    }
    co_await qCoro(reply.data()).waitForFinished();
    co_return cached(url).value_or(QImage());
}

void NetworkImageCache::finish(const QString &key, QNetworkReply *reply)
{
    m_pending.remove(key);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    QImage image;
    if (!image.loadFromData(reply->readAll()) || image.isNull())
        return;
    const qsizetype cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
    m_images.insert(key, new QImage(std::move(image)), cost);
}
