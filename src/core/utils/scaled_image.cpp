/*
 * Decodes a picture within size limits. It checks the encoded size, then the pixel count from the
 * header, before any pixel is read, and asks the reader to scale while decoding. Failures come
 * back as error text beside a null image rather than as exceptions. The background variant runs
 * the same function on a thread pool and awaits its future.
 */
#include "core/utils/scaled_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

ScaledImage decodeScaledImage(const QByteArray &bytes, QSize shown, const ImageLimits &limits)
{
    if (bytes.size() > limits.maxBytes)
        return {QImage(), QStringLiteral("The picture file is larger than %1 bytes").arg(limits.maxBytes)};
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Caps in megabytes what the reader may allocate while decoding.
    reader.setAllocationLimit(limits.maxDecodeMiB);
    // The size from the file's header, read before any pixel is.
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {QImage(), QStringLiteral("The picture could not be read: %1").arg(reader.errorString())};
    // Widened to 64 bits, so the product of two large dimensions cannot overflow int.
    if (qint64(stored.width()) * stored.height() > limits.maxPixels)
        return {QImage(),
                QStringLiteral("The picture is too large (%1 by %2 pixels)").arg(stored.width()).arg(stored.height())};
    // Only a picture larger than the shown size in either direction is scaled; an invalid shown
    // size keeps the stored size.
    if (shown.isValid() && (stored.width() > shown.width() || stored.height() > shown.height())) {
        // Expanding covers the shown size, and boundedTo keeps the result within the stored size.
        // For example, stored 4000 by 2000 and shown 400 by 400 gives 800 by 400.
        QSize scaled = stored.scaled(shown, Qt::KeepAspectRatioByExpanding).boundedTo(stored);
        // A side that rounds to zero for a very thin image is raised to 1 pixel.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), QStringLiteral("The picture could not be read: %1").arg(reader.errorString())};
    return {std::move(image), QString()};
}

QCoro::Task<ScaledImage> decodeScaledImageInBackground(QByteArray bytes, QSize shown, ImageLimits limits,
                                                       QThreadPool *pool)
{
    QThreadPool *workers = pool ? pool : QThreadPool::globalInstance();
    // A named future: g++ 12 mishandles a temporary awaited in a co_return.
    QFuture<ScaledImage> decoding = QtConcurrent::run(workers, &decodeScaledImage, bytes, shown, limits);
    ScaledImage decoded = co_await decoding;
    co_return decoded;
}
