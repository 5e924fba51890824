#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>

// The side of the square PNG stored as a user's avatar.
inline constexpr int kResizedImageSide = 128;

// Decodes the first frame of any image the platform reads and gives it as a PNG of exactly
// 128 by 128 pixels (the aspect ratio is not kept). Throws Exception when the bytes are
// not an image.
QCoro::Task<QByteArray> resizeImage(QByteArray bytes);
