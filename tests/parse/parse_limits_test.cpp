// What a server can make the Parse client hold: a REST answer and a LiveQuery message are
// bounded, aborted as soon as they pass the bound and reported. Peers on 127.0.0.1 that
// misbehave on purpose.
#include "parse/live_query_client.h"
#include "parse/live_query_subscription.h"
#include "parse/rest_transport.h"
#include "support/endless_body_server.h"
#include "support/peak_memory.h"
#include "support/task_wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace parse;
using testsupport::waitForTask;

namespace {

constexpr qint64 Bound = 256 * 1024;

// Answers every request with a 200 and a body of blanks: endless, or of a declared length
// (then an empty object padded with blanks).
class StreamingServer : public QObject {
public:
    // length < 0: no Content-Length and no end.
    explicit StreamingServer(qint64 length) : m_length(length)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { more(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/parse").arg(m_server.serverPort())); }

private:
    void answer(QTcpSocket *socket)
    {
        socket->readAll();
        if (m_answered.contains(socket))
            return;
        m_answered.append(socket);
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (m_length >= 0)
            head += "Content-Length: " + QByteArray::number(m_length) + "\r\n";
        socket->write(head + "\r\n");
        more(socket);
    }

    void more(QTcpSocket *socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
            return;
        const qint64 left = m_length < 0 ? 64 * 1024 : qMin<qint64>(64 * 1024, m_length - m_sent);
        if (left <= 0)
            return;
        QByteArray blanks(left, ' ');
        if (m_sent == 0 && left >= 2)
            blanks.replace(0, 2, "{}"); // an answer, padded to its length
        m_sent += socket->write(blanks);
    }

    QTcpServer m_server;
    qint64 m_length;
    qint64 m_sent = 0;
    QList<QTcpSocket *> m_answered;
};

ClientSettings settingsFor(const QUrl &url)
{
    ClientSettings settings;
    settings.applicationId = QStringLiteral("app");
    settings.clientKey = QStringLiteral("key");
    settings.serverUrl = url;
    settings.maxReplyBytes = Bound;
    settings.maxLiveQueryMessageBytes = Bound;
    return settings;
}

} // namespace

class ParseLimitsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restAnswerIsBounded_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("endless body") << qint64(-1) << true;
        QTest::newRow("declared length above the bound") << Bound * 16 << true;
        QTest::newRow("blanks within the bound") << Bound - 1 << false;
    }

    void restAnswerIsBounded()
    {
        QFETCH(qint64, length);
        QFETCH(bool, tooLarge);
        StreamingServer server(length);
        RestTransport transport(settingsFor(server.url()));
        RestTransport::Request request;
        request.path = QStringLiteral("classes/Review");
        // An endless body that is read to its end never answers at all.
        const auto answer = waitForTask(transport.send(request));
        if (!tooLarge) {
            QVERIFY2(answer.ok(), qPrintable(answer.ok() ? QString() : answer.error().message));
            return;
        }
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code, int(ParseError::ReplyTooLarge));
        QVERIFY(!answer.error().isConnectionFailure());
        QVERIFY2(answer.error().message.contains(QLatin1String("larger than")), qPrintable(answer.error().message));
    }

    // A request's own bound wins over the settings'.
    void requestBoundWins()
    {
        StreamingServer server(Bound / 2);
        RestTransport transport(settingsFor(server.url()));
        RestTransport::Request request;
        request.path = QStringLiteral("functions/x");
        request.maxReplyBytes = Bound / 4;
        const auto answer = waitForTask(transport.send(request));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code, int(ParseError::ReplyTooLarge));
    }

    // Against a server that sends as fast as the line takes, the client never holds much
    // more than the bound: the body is bounded as it is read, not after Qt has buffered it.
    void fastEndlessBodyStaysWithinTheBound()
    {
        constexpr qint64 bound = 16 * 1024 * 1024;
        EndlessBodyServer server;
        ClientSettings settings = settingsFor(QUrl(server.url() + QStringLiteral("/parse")));
        settings.maxReplyBytes = bound;
        RestTransport transport(settings);
        RestTransport::Request request;
        request.path = QStringLiteral("classes/Review");
        const PeakMemory peak;
        QVERIFY(peak.measured());
        const auto answer = waitForTask(transport.send(request));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code, int(ParseError::ReplyTooLarge));
        QVERIFY2(answer.error().message.contains(QLatin1String("larger than 16 MB")),
                 qPrintable(answer.error().message));
        QVERIFY(server.bytesSent() > bound);
        if (!PeakMemory::reliable)
            QSKIP("the resident size says nothing under the address sanitizer");
        QVERIFY2(peak.growthBytes() < 2 * bound,
                 qPrintable(QStringLiteral("peak rose by %1 MB").arg(peak.growthBytes() >> 20)));
    }

    // A LiveQuery server that sends one message above the bound: the connection ends with
    // that error instead of holding the message.
    void liveQueryMessageIsBounded()
    {
        QWebSocketServer server(QStringLiteral("limits"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QWebSocketServer::newConnection, this, [&server] {
            QWebSocket *socket = server.nextPendingConnection();
            socket->setParent(&server); // the server hands its sockets over without owning them
            connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &text) {
                const QString op =
                    QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("op")).toString();
                if (op == QLatin1String("connect"))
                    socket->sendTextMessage(QStringLiteral("{\"op\":\"connected\"}"));
                else if (op == QLatin1String("subscribe"))
                    socket->sendTextMessage(
                        QStringLiteral("{\"op\":\"create\",\"requestId\":1,\"object\":{\"title\":\"")
                        + QString(int(Bound) * 2, u'x') + QStringLiteral("\"}}"));
            });
        });
        ClientSettings settings = settingsFor(QUrl(QStringLiteral("http://127.0.0.1/parse")));
        settings.liveQueryUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1/parse").arg(server.serverPort()));
        settings.reconnectInitialDelay = std::chrono::hours(1); // one connection is enough here
        settings.reconnectMaxDelay = std::chrono::hours(1);
        LiveQueryClient client(settings, {});
        QList<int> errors;
        connect(&client, &LiveQueryClient::errorOccurred, this,
                [&errors](const ParseError &e) { errors.append(e.code); });
        LiveQuerySubscription *subscription = client.subscribe(ParseQuery(QStringLiteral("Review")));
        QSignalSpy created(subscription, &LiveQuerySubscription::created);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        QCOMPARE(errors.first(), int(ParseError::ReplyTooLarge));
        QCOMPARE(created.count(), 0);
    }
};

QTEST_GUILESS_MAIN(ParseLimitsTest)
#include "parse_limits_test.moc"
