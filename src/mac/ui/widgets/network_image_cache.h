#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class PendingImage;

// Pictures loaded from http and https URLs (avatars), decoded on a worker thread at the size
// they are shown and kept at that size in memory for the life of the process. Loads of the
// same URL and size share one request.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    static NetworkImageCache &instance();

    static bool isLoadable(const QUrl &url);

    // `shown` is the size drawn, in device pixels.
    std::optional<QImage> cached(const QUrl &url, QSize shown) const;
    // The picture at `url` scaled to cover `shown`; a null image when it cannot be loaded,
    // is too large to decode or is not http(s).
    QCoro::Task<QImage> load(QUrl url, QSize shown);

    // Requests made so far (tests check that other schemes make none).
    int requestCount() const { return m_requestCount; }

private:
    explicit NetworkImageCache(QObject *parent);
    static QString cacheKey(const QUrl &url, QSize shown);
    QCoro::Task<> fetch(QUrl url, QSize shown, QString key);

    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_images;
    QHash<QString, QPointer<PendingImage>> m_pending;
    int m_requestCount = 0;
};
