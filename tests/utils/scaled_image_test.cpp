// Pictures from the network decoded at the size they are shown, off the caller's thread,
// and refused before decoding when they would cost too much.

#include "core/utils/scaled_image.h"
#include "support/task_wait.h"

#include <QBuffer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

using testsupport::waitForTask;

namespace {

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims `width` by `height` pixels, with a valid checksum: the
// shape of a picture that is tiny on the wire and huge once decoded.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = png(QSize(8, 8));
    // Signature (8), length (4), "IHDR" (4), then width and height.
    auto putBigEndian = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    putBigEndian(16, width);
    putBigEndian(20, height);
    putBigEndian(29, crc32(bytes.mid(12, 17))); // over "IHDR" and its 13 bytes of data
    return bytes;
}

} // namespace

class ScaledImageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scalesToCoverTheShownSize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("square") << QSize(512, 512) << QSize(32, 32) << QSize(32, 32);
        QTest::newRow("wide covers the height") << QSize(400, 200) << QSize(32, 32) << QSize(64, 32);
        QTest::newRow("tall covers the width") << QSize(100, 300) << QSize(28, 28) << QSize(28, 84);
        QTest::newRow("smaller keeps its size") << QSize(16, 16) << QSize(32, 32) << QSize(16, 16);
    }

    void scalesToCoverTheShownSize()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, shown);
        QFETCH(QSize, expected);
        const ScaledImage decoded = decodeScaledImage(png(stored), shown);
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.size(), expected);
        QCOMPARE(decoded.image.pixelColor(expected.width() / 2, expected.height() / 2), QColor(Qt::darkCyan));
    }

    // The pool's only worker is held while the decode is asked for: the task cannot finish
    // until the worker is let go, so the decode does not run on the caller's thread.
    void hugePictureDecodesOnAWorker()
    {
        const QByteArray huge = png(QSize(4000, 4000));
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore gate;
        QSemaphore held;
        pool.start([&] {
            held.release();
            gate.acquire();
        });
        held.acquire();
        QCoro::Task<ScaledImage> task = decodeScaledImageInBackground(huge, QSize(32, 32), {}, &pool);
        QCoreApplication::processEvents();
        QVERIFY(!task.isReady());
        gate.release();
        const ScaledImage decoded = waitForTask(std::move(task));
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.size(), QSize(32, 32));
    }

    void refusesWhatCostsTooMuch_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("error");
        const qint64 defaultBytes = ImageLimits().maxBytes;
        QTest::newRow("header claims 20000 by 20000")
            << pngClaiming(20000, 20000) << defaultBytes
            << QStringLiteral("The picture is too large (20000 by 20000 pixels)");
        QTest::newRow("file over the byte bound")
            << png(QSize(64, 64)) << qint64(100) << QStringLiteral("The picture file is larger than 100 bytes");
        QTest::newRow("not a picture") << QByteArray("<html>no picture</html>") << defaultBytes
                                       << QStringLiteral("The picture could not be read");
        QTest::newRow("empty") << QByteArray() << defaultBytes << QStringLiteral("The picture could not be read");
    }

    void refusesWhatCostsTooMuch()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, error);
        ImageLimits limits;
        limits.maxBytes = maxBytes;
        const ScaledImage decoded = waitForTask(decodeScaledImageInBackground(bytes, QSize(32, 32), limits));
        QVERIFY(decoded.image.isNull());
        QVERIFY2(decoded.error.startsWith(error), qPrintable(decoded.error));
    }
};

QTEST_GUILESS_MAIN(ScaledImageTest)
#include "scaled_image_test.moc"
