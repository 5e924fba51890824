/*
 * Loads http(s) pictures once per URL and shown size, and keeps each decoded result in a cache
 * limited by cost. load answers from the cache, or else joins or starts a PendingImage for the
 * key. fetch downloads the picture, decodes it off the main thread, stores it and then emits done,
 * and every waiting load then reads the cache again. A load that still finds nothing cached after
 * it wakes returns a null image.
 */
#include "mac/ui/widgets/network_image_cache.h"

#include "core/utils/detached_task.h"
#include "core/utils/logger.h"
#include "core/utils/scaled_image.h"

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
    // The number of loads now waiting on done(); the last one to resume schedules the object's
    // deletion.
    int waiters = 0;
Q_SIGNALS:
    void done();
};

namespace {

// Cost in KiB; enough for some thousands of avatars.
constexpr qsizetype kCacheKiB = 64 * 1024;

const Logger &logger()
{
    static const Logger instance("korvalen.avatar");
    return instance;
}

} // namespace

NetworkImageCache::NetworkImageCache(QObject *parent) : QObject(parent), m_network(this), m_images(kCacheKiB) {}

NetworkImageCache &NetworkImageCache::instance()
{
    // A guarded pointer, so a call made after the application has destroyed the cache creates a
    // new one instead of returning a dangling reference.
    static QPointer<NetworkImageCache> cache;
    if (!cache)
        cache = new NetworkImageCache(QCoreApplication::instance());
    return *cache;
}

bool NetworkImageCache::isLoadable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme check ignores case, and a URL without a host is refused before any request is
    // made.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString NetworkImageCache::cacheKey(const QUrl &url, QSize shown)
{
    // The size leads the key, so one URL shown at 40x40 and at 80x80 keeps two separate entries,
    // "40x40 " plus the URL and "80x80 " plus the URL.
    return QStringLiteral("%1x%2 ").arg(shown.width()).arg(shown.height()) + url.toString();
}

std::optional<QImage> NetworkImageCache::cached(const QUrl &url, QSize shown) const
{
    if (const QImage *image = m_images.object(cacheKey(url, shown)))
        return *image;
    return std::nullopt;
}

QCoro::Task<QImage> NetworkImageCache::load(QUrl url, QSize shown)
{
    if (!isLoadable(url))
        co_return QImage();
    const QString key = cacheKey(url, shown);
    if (auto image = cached(url, shown))
        co_return *image;

    // A live PendingImage for this key means a fetch is already running, so this load waits on it
    // and sends no second request.
    QPointer<PendingImage> pending = m_pending.value(key);
    if (!pending) {
        pending = new PendingImage(this);
        m_pending.insert(key, pending);
        startDetached(fetch(url, shown, key), QStringLiteral("Failed to load a picture"), logger());
    }
    ++pending->waiters;
    co_await qCoro(pending.data(), &PendingImage::done);
    // Counting down only after resuming keeps the object alive past the emit in fetch until every
    // waiter has resumed.
    if (--pending->waiters == 0)
        pending->deleteLater();
    co_return cached(url, shown).value_or(QImage());
}

QCoro::Task<> NetworkImageCache::fetch(QUrl url, QSize shown, QString key)
{
    QNetworkRequest request(url);
    // Never follow a redirect from https to http or to another scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    ++m_requestCount;
    const ImageLimits limits;
    // Aborting stops the download as soon as it passes the byte limit; the reply then finishes
    // with an error, so nothing is decoded or cached.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limits](qint64 received, qint64) {
        if (received > limits.maxBytes)
            reply->abort();
    });
    co_await qCoro(reply, &QNetworkReply::finished);
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const ScaledImage decoded = co_await decodeScaledImageInBackground(reply->readAll(), shown, limits);
        if (decoded.image.isNull()) {
            logger().warning(QStringLiteral("A picture could not be shown: ") + decoded.error);
        } else {
            // Cost is in KiB and at least 1, so a tiny image still counts; an image of 6400 bytes
            // costs 6.
            const qsizetype cost = qMax<qsizetype>(1, decoded.image.sizeInBytes() / 1024);
            m_images.insert(key, new QImage(decoded.image), cost);
        }
    }
    // The entry is taken out before the emit, so a load that starts after this point makes a new
    // request instead of waiting on a signal that has already fired.
    QPointer<PendingImage> pending = m_pending.take(key);
    if (pending)
        Q_EMIT pending->done();
}

#include "network_image_cache.moc"
