/*
 * Checks that resizeImage turns any decodable picture into a 128 by 128 PNG and that undecodable
 * bytes make its task throw. Fixtures are built in memory: filled makes a single-colour image,
 * encoded writes it through a QBuffer in a named format, and twoFrameGif supplies a hand-built
 * animated picture. Each result is read back through QImageReader to check its real format, its
 * size and its centre colour. Because every fixture is one uniform colour, the centre pixel stands
 * for the whole picture.
 */
#include "core/errors/exception.h"
#include "core/utils/resize_image.h"
#include "support/task_wait.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

namespace {

// Aborts the whole run with qFatal if the format cannot be written, rather than returning empty
// bytes that would look like an undecodable picture.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("could not encode the fixture as %s", format);
    return bytes;
}

QImage filled(int width, int height, QColor color)
{
    // Format_RGB32 is opaque, so the fill colour is the only thing the fixture carries into each
    // format.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A 1 x 1 GIF of two frames: red, then blue.
QByteArray twoFrameGif()
{
    const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0, 0x80, 0, 0,             // screen, global table of 2 colours
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                                     // red, blue
        0x21, 0xF9, 4,    0,    10,   0,    0, 0,                               // frame delay
        0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x44, 0x01, 0, // frame 1: colour 0
        0x21, 0xF9, 4,    0,    10,   0,    0, 0,                               //
        0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x4C, 0x01, 0, // frame 2: colour 1
        0x3B,
    };
    // The array has no terminator, so its length is passed explicitly; sizeof bytes equals the
    // element count because each element is one byte.
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

} // namespace

class TestResizeImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void givesA128PixelPng_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("colour");

        // Rows cover shrinking a wide and a tall picture, one already at the target size, one far
        // smaller that must be enlarged, and several input formats.
        QTest::newRow("wide JPEG") << encoded(filled(1000, 500, QColor(0, 128, 255)), "JPEG") << QColor(0, 128, 255);
        QTest::newRow("tall PNG") << encoded(filled(10, 40, Qt::green), "PNG") << QColor(Qt::green);
        QTest::newRow("already 128") << encoded(filled(128, 128, Qt::white), "PNG") << QColor(Qt::white);
        QTest::newRow("tiny BMP") << encoded(filled(3, 3, Qt::black), "BMP") << QColor(Qt::black);
        // Expecting red rather than blue shows that only the first frame is used.
        QTest::newRow("animated GIF takes the first frame") << twoFrameGif() << QColor(Qt::red);
    }

    void givesA128PixelPng()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, colour);

        const QByteArray png = testsupport::waitForTask(resizeImage(bytes));

        // QBuffer needs a non-const QByteArray, so the const result is copied before it is read.
        QByteArray copy = png;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The reader detects the format from the bytes themselves, so this proves the output is
        // PNG whatever the input was.
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage result = reader.read();
        QCOMPARE(result.size(), QSize(128, 128));
        // JPEG is lossy: compare the colour within a small margin.
        const QColor centre = result.pixelColor(64, 64);
        // Each channel may differ by at most 6; on failure the message shows the actual centre
        // colour by name.
        QVERIFY2(qAbs(centre.red() - colour.red()) <= 6 && qAbs(centre.green() - colour.green()) <= 6
                     && qAbs(centre.blue() - colour.blue()) <= 6,
                 qPrintable(centre.name()));
    }

    void undecodableBytesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a picture");
        // left(40) keeps the PNG signature and the start of its chunks but cuts the rest, so the
        // bytes look like a PNG yet cannot be decoded.
        QTest::newRow("cut PNG") << encoded(filled(50, 50, Qt::red), "PNG").left(40);
    }

    void undecodableBytesFail()
    {
        QFETCH(QByteArray, bytes);
        // Only the prefix is checked, so the message may carry more detail after it.
        const QString message = testsupport::thrownMessage<Exception>(resizeImage(bytes));
        QVERIFY2(message.startsWith(QStringLiteral("The picture could not be read")), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestResizeImage)
#include "resize_image_test.moc"
