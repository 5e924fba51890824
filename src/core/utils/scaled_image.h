#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

class QThreadPool;

// What a picture from the network may cost to decode. A small file can hold a huge image
// (5600 by 5600 pixels in 89 KB of PNG), so its stored size is checked before it is read.
struct ImageLimits {
    qint64 maxBytes = 16ll * 1024 * 1024;  // the encoded file
    qint64 maxPixels = 40ll * 1000 * 1000; // the image as stored, before scaling
    int maxDecodeMiB = 256;                // what the decoder may allocate
};

// A decoded picture, or why there is none.
struct ScaledImage {
    QImage image;
    QString error;
};

// Decodes the first frame of `bytes` scaled down to cover `shown` (device pixels), keeping
// its aspect ratio; a picture smaller than that keeps its size. A file or image over the
// limits is refused before decoding, with the reason in `error`.
ScaledImage decodeScaledImage(const QByteArray &bytes, QSize shown, const ImageLimits &limits = {});

// The same on a worker thread of `pool` (the global pool when none), resuming the caller on
// its own thread, so a large picture never stalls the event loop.
QCoro::Task<ScaledImage> decodeScaledImageInBackground(QByteArray bytes, QSize shown, ImageLimits limits = {},
                                                       QThreadPool *pool = nullptr);
