#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkReply;
class PendingImage;

// Pictures loaded from http and https URLs (avatars), kept in memory for the life of the
// process. Loads of the same URL share one request.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    static NetworkImageCache &instance();

    static bool isLoadable(const QUrl &url);

    std::optional<QImage> cached(const QUrl &url) const;
    // The picture at `url`; a null image when it cannot be loaded or is not http(s).
    QCoro::Task<QImage> load(QUrl url);

    // Requests made so far (tests check that other schemes make none).
    int requestCount() const { return m_requestCount; }

private:
    explicit NetworkImageCache(QObject *parent);
    void finish(const QString &key, QNetworkReply *reply);

    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_images;
    QHash<QString, QPointer<PendingImage>> m_pending;
    int m_requestCount = 0;
};
