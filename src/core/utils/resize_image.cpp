/*
 * Decodes an image from memory and re-encodes it as a fixed-size square PNG, throwing Exception
 * when reading or saving fails.
 */
#include "core/utils/resize_image.h"

#include "core/errors/exception.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

QCoro::Task<QByteArray> resizeImage(QByteArray bytes)
{
    // The buffer reads the coroutine's own copy of the bytes, which lives as long as the reader
    // does.
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Auto-transform applies the orientation stored in the file, such as an EXIF rotation, before
    // scaling.
    reader.setAutoTransform(true);
    // read() gives the first frame of an animated image.
    const QImage frame = reader.read();
    if (frame.isNull())
        throw Exception(QStringLiteral("The picture could not be read: %1").arg(reader.errorString()));

    // Ignoring the aspect ratio stretches the image, so 200 by 100 pixels becomes 128 by 128.
    const QImage scaled =
        frame.scaled(kResizedImageSide, kResizedImageSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!scaled.save(&output, "PNG"))
        throw Exception(QStringLiteral("The picture could not be saved as PNG."));
    co_return png;
}
