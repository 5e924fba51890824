// Answers that must not pass for success: a status followed by a body that never comes
// whole, a body that is no answer, a create that names no new row, and a redirect that
// would carry the session to another server. Peers on 127.0.0.1.
#include "parse/parse_client.h"
#include "parse/parse_object.h"
#include "parse/rest_transport.h"
#include "parse/session_store.h"
#include "support/cut_reply_server.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <QJsonObject>
#include <QTest>

using namespace parse;
using testsupport::waitForTask;

namespace {

ClientSettings settingsFor(const QString &url)
{
    ClientSettings settings;
    settings.applicationId = QStringLiteral("app");
    settings.clientKey = QStringLiteral("key");
    settings.serverUrl = QUrl(url + QStringLiteral("/parse"));
    // A silent server is given up on soon; no test waits for this to pass.
    settings.requestTimeout = std::chrono::milliseconds(500);
    return settings;
}

QByteArray okHead(const QByteArray &extra)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

} // namespace

class ParseHostileServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerCutOffIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<CutReplyServer::End>("end");
        QTest::addColumn<int>("code");
        const int lost = ParseError::ConnectionFailed;
        const int unreadable = ParseError::InvalidJson;
        const int anyFailure = 0;
        QTest::newRow("headers, then closed") << okHead("Content-Length: 40\r\n") << CutReplyServer::End::close << lost;
        QTest::newRow("headers, then silence")
            << okHead("Content-Length: 40\r\n") << CutReplyServer::End::silence << lost;
        QTest::newRow("part of the body, then reset")
            << okHead("Content-Length: 400\r\n") + R"({"results":[{"objectId":)" << CutReplyServer::End::reset << lost;
        // The part that came is JSON of its own; only its length shows it is not all.
        QTest::newRow("shorter than its length")
            << okHead("Content-Length: 40\r\n") + R"({"objectId":"abc"})" << CutReplyServer::End::close << lost;
        // Qt may end a chunked body at the close as if whole; what came is no answer then.
        QTest::newRow("chunked, cut mid-chunk")
            << okHead("Transfer-Encoding: chunked\r\n") + "40\r\n{\"objectId\":\"abc\"," << CutReplyServer::End::close
            << anyFailure;
        QTest::newRow("no body, ended by closing")
            << okHead("Connection: close\r\n") << CutReplyServer::End::close << unreadable;
        QTest::newRow("not JSON") << okHead("Content-Length: 15\r\n") + "<html>ok</html>"
                                  << CutReplyServer::End::silence << unreadable;
    }

    void answerCutOffIsAFailure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(CutReplyServer::End, end);
        QFETCH(int, code);
        CutReplyServer server(bytes, end);
        RestTransport transport(settingsFor(server.url()));
        RestTransport::Request request;
        request.method = RestTransport::Method::Post;
        request.path = QStringLiteral("classes/Review");
        request.body = QJsonObject{{QStringLiteral("title"), QStringLiteral("t")}};
        const auto answer = waitForTask(transport.send(request));
        QVERIFY2(!answer.ok(), "a lost answer was taken for success");
        QVERIFY2(code == 0 || answer.error().code == code, qPrintable(answer.error().toString()));
        QVERIFY(!answer.error().message.isEmpty());
    }

    // A create answered 201 with a body that names no new row leaves the object new.
    void createWithoutObjectIdFails()
    {
        FakeHttpServer server;
        server.setDefaultResponse(FakeResponse::json(R"({"createdAt":"2024-01-01T00:00:00.000Z"})", 201));
        MemorySessionStore store;
        ParseClient client(settingsFor(server.url()), store);
        const ObjectPtr review = std::make_shared<ParseObject>(QStringLiteral("Review"));
        review->setString(QStringLiteral("title"), QStringLiteral("t"));
        const Result<void> saved = waitForTask(client.save(review));
        QVERIFY(!saved.ok());
        QCOMPARE(saved.error().code, int(ParseError::InvalidJson));
        QVERIFY(review->isNew());
        QCOMPARE(server.requests().size(), 1);
    }

    // A redirect on the same origin is followed with the session; one to another server is
    // refused before anything reaches it.
    void redirectsStayOnTheOrigin()
    {
        FakeHttpServer server;
        FakeHttpServer elsewhere;
        FakeResponse moved = FakeResponse::json("{}", 307);
        moved.headers.append({"Location", server.url().toLatin1() + "/parse/classes/Moved"});
        server.route("/parse/classes/Review", moved);
        server.route("/parse/classes/Moved", FakeResponse::json(R"({"results":[]})"));
        RestTransport transport(settingsFor(server.url()));
        RestTransport::Request request;
        request.path = QStringLiteral("classes/Review");
        request.sessionToken = QStringLiteral("r:s3cr3t");
        const auto followed = waitForTask(transport.send(request));
        QVERIFY2(followed.ok(), qPrintable(followed.ok() ? QString() : followed.error().toString()));
        QCOMPARE(server.lastRequest().path(), QByteArray("/parse/classes/Moved"));
        QCOMPARE(server.lastRequest().header("X-Parse-Session-Token"), QByteArray("r:s3cr3t"));

        moved.headers = {{"Location", elsewhere.url().toLatin1() + "/parse/classes/Review"}};
        server.route("/parse/classes/Review", moved);
        const auto refused = waitForTask(transport.send(request));
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().isConnectionFailure());
        QVERIFY2(refused.error().message.contains(QLatin1String("redirected")), qPrintable(refused.error().message));
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ParseHostileServerTest)
#include "parse_hostile_server_test.moc"
