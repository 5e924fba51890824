/*
 * Tests MacosListTile layout, taps and selection tint, and MacosCircleAvatar drawing and its image
 * loading through NetworkImageCache. PictureServer is a local HTTP server that answers with PNGs
 * and counts requests, so tests can tell whether the cache went to the network. The cache is a
 * process-wide singleton shared by every test. Tests therefore compare its request count with the
 * value read beforehand, or use a URL no earlier test loaded. Load tests spin the event loop
 * through QSignalSpy::wait or testsupport::waitForTask, because loads never block the caller.
 */
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/network_image_cache.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Encodes a solid square of the given colour as PNG bytes in memory. The side defaults to 8
// pixels.
QByteArray pngOf(QColor colour, int side = 8)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // QBuffer writes straight into bytes, so the returned array holds the whole file once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers GET /red.png with a red PNG and everything else with 404; counts requests.
class PictureServer : public QTcpServer {
public:
    // Every accepted socket is answered when data arrives and deletes itself on disconnect. The
    // server owns no socket.
    PictureServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Loops until no connection is pending, since one newConnection signal may stand for
            // several connections.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Listening without a port lets the system choose a free one, which url() reads back.
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    // Counts complete request heads answered, not connections or reads.
    int requests = 0;

private:
    void answer(QTcpSocket *socket)
    {
        // Data is gathered per socket until the blank line that ends the headers. A request split
        // across several reads is therefore counted and answered once.
        m_buffer[socket] += socket->readAll();
        if (!m_buffer[socket].contains("\r\n\r\n"))
            return;
        ++requests;
        // take() removes the socket's buffer, and the request line is everything before the first
        // carriage return.
        const QByteArray line = m_buffer.take(socket).split('\r').first();
        const bool large = line.startsWith("GET /large.png ");
        // Accepting "/red.png?" lets a query make a URL new to the cache while still returning the
        // red picture. "/large.png" returns a 1200-pixel square.
        const bool found = large || line.startsWith("GET /red.png ") || line.startsWith("GET /red.png?");
        const QByteArray body = found ? pngOf(Qt::red, large ? 1200 : 8) : QByteArray("no such picture");
        // Each reply closes the connection, so a later load needs a new connection and a new
        // request.
        socket->write(QByteArray(found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                       : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n")
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QHash<QTcpSocket *, QByteArray> m_buffer;
};

QColor centreOf(QWidget *widget)
{
    // Samples the pixel at the widget's centre from a fresh render.
    return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
}

} // namespace

class TestMacosWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    void listTileLaysOutItsParts()
    {
        auto *leading = new QWidget;
        leading->setFixedSize(20, 20);
        auto *trailing = new QWidget;
        trailing->setFixedSize(30, 16);
        auto *title = new QLabel(QStringLiteral("Title"));
        auto *subtitle = new QLabel(QStringLiteral("Subtitle"));
        MacosListTile tile(title);
        tile.setLeading(leading);
        tile.setSubtitle(subtitle);
        tile.setTrailing(trailing);
        tile.resize(400, tile.sizeHint().height());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));

        // The leading widget sits 12 in from the left. The title starts at 12 + 20 (leading width)
        // + 10 = 42.
        QCOMPARE(leading->x(), 12);
        QCOMPARE(title->x(), 12 + 20 + 10);
        QCOMPARE(title->y(), 8);
        // bottom() + 1 is where the title ends, so the subtitle sits 2 pixels below it.
        QCOMPARE(subtitle->y(), title->geometry().bottom() + 1 + 2);
        // The trailing widget ends 12 before the right edge, at 388.
        QCOMPARE(trailing->geometry().right() + 1, 400 - 12);
        QVERIFY(title->width() > 300); // the column takes the free width
        // Height is 8 above, title, a 2-pixel gap, subtitle and 8 below.
        QCOMPARE(tile.height(), 8 + title->height() + 2 + subtitle->height() + 8);
    }

    // The whole row takes the click, its empty parts and its labels alike.
    void listTileClickAnywhereCallsOnTap_data()
    {
        QTest::addColumn<QPoint>("at");
        // Points on the left padding, on the title label and on empty space in the middle must
        // each give exactly one tap.
        QTest::newRow("left padding") << QPoint(3, 10);
        QTest::newRow("on the title") << QPoint(20, 14);
        QTest::newRow("empty middle") << QPoint(250, 20);
    }

    void listTileClickAnywhereCallsOnTap()
    {
        QFETCH(QPoint, at);
        MacosListTile tile(new QLabel(QStringLiteral("Title")));
        tile.resize(400, 40);
        int taps = 0;
        tile.setOnTap([&taps] { ++taps; });
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        QTest::mouseClick(&tile, Qt::LeftButton, {}, at);
        QCOMPARE(taps, 1);
    }

    void listTileWithoutOnTapStillShowsSelection()
    {
        QWidget parent;
        // The tile is a child of parent so that grabbing parent shows the tile over the window
        // background.
        MacosListTile *tile = new MacosListTile(new QWidget, &parent);
        tile->resize(200, 40);
        tile->setSelected(true);
        parent.resize(200, 40);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(100, 20)); // nothing to call, nothing breaks
        QVERIFY(!tile->hasOnTap());

        // Light: system blue at 10% over the window.
        const QColor canvas = createLightTheme().canvasColor;
        const QColor blue = createLightTheme().systemBlue;
        // The expected tint is 90% canvas plus 10% system blue per channel. For example, a canvas
        // red of 1.0 and a blue red of 0.0 give 0.9, or about 230. The tolerance of 2 allows for
        // rounding.
        const QColor expected =
            QColor::fromRgbF(canvas.redF() * 0.9f + blue.redF() * 0.1f, canvas.greenF() * 0.9f + blue.greenF() * 0.1f,
                             canvas.blueF() * 0.9f + blue.blueF() * 0.1f);
        const QColor shown = parent.grab().toImage().pixelColor(100, 20);
        QVERIFY2(qAbs(shown.red() - expected.red()) <= 2 && qAbs(shown.blue() - expected.blue()) <= 2,
                 qPrintable(shown.name() + QStringLiteral(" vs ") + expected.name()));
        tile->setSelected(false);
        // Deselecting gives back the exact canvas colour, with no tint left behind.
        QCOMPARE(parent.grab().toImage().pixelColor(100, 20), canvas);
    }

    void avatarShowsImageOverChildOrItsFill()
    {
        MacosCircleAvatar avatar(20);
        // The constructor takes the radius, so 20 gives a 40 by 40 widget.
        QCOMPARE(avatar.size(), QSize(40, 40));
        avatar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&avatar));
        // Neither image nor child: a plain circle in system grey 5.
        QCOMPARE(centreOf(&avatar), createLightTheme().systemGrey5);
        avatar.setColor(QColor(Qt::darkCyan));
        QCOMPARE(centreOf(&avatar), QColor(Qt::darkCyan));

        // With an image and a child only the image shows, covering the circle.
        avatar.setInitials(QStringLiteral("AL"));
        // A 10 by 30 picture is not square. Magenta three pixels from the left shows it is scaled
        // to cover the circle, and the corner check shows it is clipped.
        QImage picture(10, 30, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        avatar.setImage(picture);
        const QImage shown = avatar.grab().toImage();
        QCOMPARE(shown.pixelColor(20, 20), QColor(Qt::magenta));
        QCOMPARE(shown.pixelColor(3, 20), QColor(Qt::magenta)); // wide enough to cover
        QVERIFY(shown.pixelColor(1, 1) != QColor(Qt::magenta)); // clipped to the circle
        // Initials come from the first letters of the first two words. The double space yields no
        // empty word, and the third word is dropped.
        QCOMPARE(MacosCircleAvatar::initialsOf(QStringLiteral("Ada  King Lovelace")), QStringLiteral("AK"));
    }

    void avatarIgnoresUrlsThatAreNotHttp_data()
    {
        // Every URL here has a scheme other than http or https, is relative, has no host or is
        // empty. None of them may reach the cache.
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("ftp") << "ftp://127.0.0.1/red.png";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("relative") << "images/red.png";
        QTest::newRow("no host") << "http:///red.png";
        QTest::newRow("empty") << "";
    }

    void avatarIgnoresUrlsThatAreNotHttp()
    {
        QFETCH(QString, url);
        // The count is read first because the cache is shared with the other tests.
        const int before = NetworkImageCache::instance().requestCount();
        MacosCircleAvatar avatar(10);
        QSignalSpy loaded(&avatar, &MacosCircleAvatar::imageLoaded);
        avatar.setImageUrl(url);
        // Processing events gives any queued load a chance to start before the count is compared.
        QCoreApplication::processEvents();
        QCOMPARE(NetworkImageCache::instance().requestCount(), before);
        QVERIFY(!avatar.hasImage());
        QCOMPARE(loaded.count(), 0);
    }

    // An http picture arrives in the background, and a second avatar of the same URL takes
    // it from memory without asking again.
    void avatarLoadsHttpImagesOnceAndCachesThem()
    {
        PictureServer server;
        QVERIFY(server.isListening());
        MacosCircleAvatar first(10);
        QSignalSpy loaded(&first, &MacosCircleAvatar::imageLoaded);
        first.setImageUrl(server.url(QStringLiteral("/red.png")));
        QVERIFY(!first.hasImage()); // not yet: the load does not block
        // wait spins the event loop for up to five seconds until imageLoaded is emitted.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(first.image().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(server.requests, 1);

        MacosCircleAvatar second(10);
        second.setImageUrl(server.url(QStringLiteral("/red.png")));
        // The second avatar has its image straight after setImageUrl, taken from memory with no
        // new request.
        QVERIFY(second.hasImage());
        QCOMPARE(server.requests, 1);
    }

    // A large picture is kept at the size the avatar draws it, not at its own.
    void avatarKeepsALargePictureAtItsSize()
    {
        PictureServer server;
        MacosCircleAvatar avatar(10);
        QSignalSpy loaded(&avatar, &MacosCircleAvatar::imageLoaded);
        avatar.setImageUrl(server.url(QStringLiteral("/large.png")));
        QVERIFY(loaded.wait(5000));
        // The 1200-pixel picture is kept at 20 by 20, twice the radius of 10.
        QCOMPARE(avatar.image().size(), QSize(20, 20));
        QCOMPARE(avatar.image().pixelColor(10, 10), QColor(Qt::red));
    }

    void avatarKeepsItsChildWhenTheLoadFails()
    {
        PictureServer server;
        MacosCircleAvatar avatar(10);
        avatar.setInitials(QStringLiteral("GH"));
        const QString url = server.url(QStringLiteral("/missing.png"));
        avatar.setImageUrl(url);
        // A load of the same URL shares the avatar's request, so when it ends the avatar has
        // had the answer too.
        QVERIFY(testsupport::waitForTask(NetworkImageCache::instance().load(QUrl(url), QSize(20, 20))).isNull());
        // One request in total shows that the two loads shared it.
        QCOMPARE(server.requests, 1);
        QVERIFY(!avatar.hasImage());
    }

    // The picture of a URL the avatar no longer shows is not put in.
    void avatarIgnoresAStaleLoad()
    {
        PictureServer server;
        MacosCircleAvatar avatar(10);
        // The "?stale" query makes a URL that no earlier test put in the cache, so a real request
        // is made.
        const QString url = server.url(QStringLiteral("/red.png?stale"));
        avatar.setImageUrl(url);
        // The URL is cleared before the answer can arrive.
        avatar.setImageUrl(QString());
        // The load does give a picture, so the avatar's lack of one comes from ignoring it, not
        // from a failed load.
        QVERIFY(!testsupport::waitForTask(NetworkImageCache::instance().load(QUrl(url), QSize(20, 20))).isNull());
        QCOMPARE(server.requests, 1);
        QVERIFY(!avatar.hasImage());
    }
};

QTEST_MAIN(TestMacosWidgets)
#include "macos_widgets_test.moc"
