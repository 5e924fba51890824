// Reading the server's REST answers and LiveQuery messages, without a connection: the answers
// are those parse-server gives (its {code, error} refusals, its event messages).
#include <parse/live_query_message.h>
#include <parse/rest_reply.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using parse::BoundedReply;
using parse::LiveQueryMessage;
using parse::ParseError;

// Registers the two enums with Qt's type system so that QTest::addColumn and QFETCH can carry them
// as data columns in the transferFailure and liveQueryMessage tables.
Q_DECLARE_METATYPE(BoundedReply::Ending)
Q_DECLARE_METATYPE(LiveQueryMessage::Op)

namespace {

// "ok <compact JSON>" or "error <code> <http status> <message>".
QString describe(const parse::Result<QJsonValue> &result)
{
    // On success, an array is printed as an array and any other value goes through toObject, so a
    // non-object scalar would print as "{}".
    if (result.ok()) {
        const QJsonValue &value = result.value();
        const QJsonDocument document =
            value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        // The compact form has no spaces, so every "ok" row writes its expected JSON without white
        // space.
        return QStringLiteral("ok ") + QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    // The code, HTTP status and message are joined by single spaces; the message may contain
    // spaces itself, so only the first two fields are fixed-width tokens.
    return QStringLiteral("error %1 %2 %3")
        .arg(result.error().code)
        .arg(result.error().httpStatus)
        .arg(result.error().message);
}

} // namespace

class ParseDecodingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restReply_data();
    void restReply();
    void transferFailure_data();
    void transferFailure();
    void restUrl_data();
    void restUrl();
    void liveQueryMessage_data();
    void liveQueryMessage();
    void liveQueryError_data();
    void liveQueryError();
};

// Each row pairs an HTTP status and a raw body with the describe() text expected. A 2xx status
// with a readable body is success. A parse-server refusal keeps its code and error text. A refusal
// whose fields are missing or unusable falls back to code -1 with a message that names the status.
// A 2xx body that is empty or unreadable gives code 107.
void ParseDecodingTest::restReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The expected text puts createdAt before objectId because QJsonObject keeps its keys sorted,
    // so the compact re-serialization reorders them.
    QTest::newRow("object") << 200 << QByteArray(R"({"objectId":"a1","createdAt":"2024-06-01T10:00:00.000Z"})")
                            << R"(ok {"createdAt":"2024-06-01T10:00:00.000Z","objectId":"a1"})";
    QTest::newRow("list") << 200 << QByteArray(R"([{"success":{}}])") << R"(ok [{"success":{}}])";
    // Blanks and newlines around the JSON are accepted, and 201 counts as success just like 200.
    QTest::newRow("created, white space around")
        << 201 << QByteArray(" \n{\"objectId\":\"a1\"}\n") << R"(ok {"objectId":"a1"})";
    QTest::newRow("refusal") << 403 << QByteArray(R"({"code":119,"error":"Permission denied for action update."})")
                             << "error 119 403 Permission denied for action update.";
    QTest::newRow("bad session") << 400 << QByteArray(R"({"code":209,"error":"Invalid session token"})")
                                 << "error 209 400 Invalid session token";
    // Without a "code" member the code is -1, while the server's "error" text is still used as the
    // message.
    QTest::newRow("refusal without code")
        << 404 << QByteArray(R"({"error":"unauthorized"})") << "error -1 404 unauthorized";
    // A body that is not JSON gives code -1 and a message built from the status, e.g. 502 yields
    // "The server answered with HTTP status 502.".
    QTest::newRow("refusal of a proxy, as HTML")
        << 502 << QByteArray("<html>Bad gateway</html>") << "error -1 502 The server answered with HTTP status 502.";
    QTest::newRow("refusal, empty") << 500 << QByteArray() << "error -1 500 The server answered with HTTP status 500.";
    // A code given as the string "141" and an error given as an object are both unusable, so this
    // row gets the same status-only fallback as the HTML body.
    QTest::newRow("refusal, fields of the wrong type") << 400 << QByteArray(R"({"code":"141","error":{"text":"x"}})")
                                                       << "error -1 400 The server answered with HTTP status 400.";
    // A body of only white space on a 2xx status gets the "empty" message rather than the "not
    // valid JSON" one, and httpStatus stays 200.
    QTest::newRow("empty") << 200 << QByteArray(" \r\n") << "error 107 200 The server's answer is empty.";
    QTest::newRow("not JSON") << 200 << QByteArray("OK") << "error 107 200 The server's answer is not valid JSON.";
    // JSON that begins well but is truncated counts as invalid, not as empty.
    QTest::newRow("cut JSON") << 200 << QByteArray(R"({"results":[{"objectId":"a)")
                              << "error 107 200 The server's answer is not valid JSON.";
}

// One string comparison through describe() checks the code, the HTTP status and the message
// together.
void ParseDecodingTest::restReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(describe(parse::decodeRestReply(status, body)), expected);
}

// tooLarge maps to ReplyTooLarge and every other ending to ConnectionFailed. The timedOut flag
// changes only the message of cutOff and noAnswer: it replaces the network error text with a
// sentence about time.
void ParseDecodingTest::transferFailure_data()
{
    QTest::addColumn<BoundedReply::Ending>("ending");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The "16 MB" in the message comes from the byte limit 16 * 1024 * 1024 that transferFailure()
    // receives in the test below.
    QTest::newRow("too large") << BoundedReply::Ending::tooLarge << false << int(ParseError::ReplyTooLarge)
                               << "The server's answer is larger than 16 MB; it was not read.";
    QTest::newRow("redirected") << BoundedReply::Ending::redirectedElsewhere << false
                                << int(ParseError::ConnectionFailed)
                                << "The server redirected the request to another address.";
    // Without a time-out, the network error text given to transferFailure ("Connection closed") is
    // appended after a colon.
    QTest::newRow("cut off") << BoundedReply::Ending::cutOff << false << int(ParseError::ConnectionFailed)
                             << "The server's answer was cut off: Connection closed";
    QTest::newRow("cut off by the time-out")
        << BoundedReply::Ending::cutOff << true << int(ParseError::ConnectionFailed)
        << "The server stopped answering before the end of its answer.";
    QTest::newRow("no answer") << BoundedReply::Ending::noAnswer << false << int(ParseError::ConnectionFailed)
                               << "Could not reach the server: Connection closed";
    QTest::newRow("no answer in time") << BoundedReply::Ending::noAnswer << true << int(ParseError::ConnectionFailed)
                                       << "The server did not answer in time.";
}

void ParseDecodingTest::transferFailure()
{
    QFETCH(BoundedReply::Ending, ending);
    QFETCH(bool, timedOut);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The last argument is the byte limit used in the too-large message. "Connection closed" is
    // the network error text that the messages without a time-out quote.
    const ParseError error =
        parse::transferFailure(ending, timedOut, QStringLiteral("Connection closed"), 16 * 1024 * 1024);
    QCOMPARE(error.code, code);
    QCOMPARE(error.message, message);
    // A transfer failure carries no HTTP answer, so httpStatus must be 0 for every ending.
    QCOMPARE(error.httpStatus, 0);
}

// Trailing slashes on the server URL collapse into one separator, and a server URL with no path
// still gets "/" before the REST path.
void ParseDecodingTest::restUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no slash") << "https://api.example.org/parse"
                              << "https://api.example.org/parse/classes/Review";
    QTest::newRow("slashes") << "https://api.example.org/parse//"
                             << "https://api.example.org/parse/classes/Review";
    QTest::newRow("at the root") << "http://127.0.0.1:1337"
                                 << "http://127.0.0.1:1337/classes/Review";
}

void ParseDecodingTest::restUrl()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(parse::restUrl(QUrl(server), QStringLiteral("classes/Review")).toString(), expected);
}

// A requestId of -1 means absent or not a number; an empty className or objectId means the decoder
// found none.
void ParseDecodingTest::liveQueryMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LiveQueryMessage::Op>("op");
    QTest::addColumn<int>("requestId");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("objectId");

    using Op = LiveQueryMessage::Op;
    // A connected message carries no requestId, so -1 is expected.
    QTest::newRow("connected") << R"({"op":"connected","clientId":"c1","installationId":"i1"})" << Op::connected << -1
                               << ""
                               << "";
    QTest::newRow("subscribed") << R"({"op":"subscribed","clientId":"c1","requestId":3})" << Op::subscribed << 3 << ""
                                << "";
    QTest::newRow("unsubscribed") << R"({"op":"unsubscribed","requestId":3})" << Op::unsubscribed << 3 << ""
                                  << "";
    // className and objectId sit inside the "object" member; the expected className is read from
    // there, not from the top level.
    const QString row = QStringLiteral(R"("object":{"className":"Review","objectId":"r1","title":"T"})");
    QTest::newRow("create") << R"({"op":"create","requestId":1,)" + row + "}" << Op::create << 1 << "Review"
                            << "r1";
    QTest::newRow("update") << R"({"op":"update","requestId":1,)" + row + "}" << Op::update << 1 << "Review"
                            << "r1";
    // The extra "original" member of an enter event does not disturb the decoding.
    QTest::newRow("enter") << R"({"op":"enter","requestId":1,)" + row + R"(,"original":{}})" << Op::enter << 1
                           << "Review"
                           << "r1";
    QTest::newRow("leave") << R"({"op":"leave","requestId":1,)" + row + "}" << Op::leave << 1 << "Review"
                           << "r1";
    // "delete" is a C++ keyword, so this op maps to the enumerator named deleted.
    QTest::newRow("delete") << R"({"op":"delete","requestId":1,)" + row + "}" << Op::deleted << 1 << "Review"
                            << "r1";
    // A row without a className still decodes as create with its objectId; only className stays
    // empty.
    QTest::newRow("event without class") << R"({"op":"create","requestId":2,"object":{"objectId":"n1"}})" << Op::create
                                         << 2 << ""
                                         << "n1";
    // An event op without an object, or with an object that is not a JSON object, decodes as
    // unknown, yet the requestId is still kept.
    QTest::newRow("event without row") << R"({"op":"update","requestId":2})" << Op::unknown << 2 << ""
                                       << "";
    QTest::newRow("event with a row that is no object")
        << R"({"op":"update","requestId":2,"object":"r1"})" << Op::unknown << 2 << ""
        << "";
    QTest::newRow("unknown op") << R"({"op":"ping","requestId":2})" << Op::unknown << 2 << ""
                                << "";
    // A requestId given as a string is not converted: it reads as -1, while the op stays
    // subscribed.
    QTest::newRow("request id not a number") << R"({"op":"subscribed","requestId":"2"})" << Op::subscribed << -1 << ""
                                             << "";
    // Text that is not JSON, or a JSON array instead of an object, gives unknown and -1.
    QTest::newRow("not JSON") << "subscribed" << Op::unknown << -1 << ""
                              << "";
    QTest::newRow("a list") << R"([{"op":"connected"}])" << Op::unknown << -1 << ""
                            << "";
}

void ParseDecodingTest::liveQueryMessage()
{
    QFETCH(QString, text);
    QFETCH(LiveQueryMessage::Op, op);
    QFETCH(int, requestId);
    QFETCH(QString, className);
    QFETCH(QString, objectId);

    const LiveQueryMessage message = parse::decodeLiveQueryMessage(text);
    QCOMPARE(message.op, op);
    QCOMPARE(message.requestId, requestId);
    QCOMPARE(message.className, className);
    // value("objectId").toString() gives "" when the object is empty, which is why rows without an
    // object expect "".
    QCOMPARE(message.object.value(QStringLiteral("objectId")).toString(), objectId);
}

void ParseDecodingTest::liveQueryError_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requestId");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reconnect");

    QTest::newRow("refused connection")
        << R"({"op":"error","code":4,"error":"Key in request is not valid","reconnect":false})" << -1 << 4
        << "Key in request is not valid" << false;
    QTest::newRow("refused subscription")
        << R"({"op":"error","requestId":5,"code":119,"error":"Permission denied","reconnect":true})" << 5 << 119
        << "Permission denied" << true;
    // Without "code" the error falls back to ParseError::OtherCause, and without "reconnect" the
    // flag defaults to true.
    QTest::newRow("no code, no reconnect")
        << R"({"op":"error","error":"Server error"})" << -1 << int(ParseError::OtherCause) << "Server error" << true;
}

void ParseDecodingTest::liveQueryError()
{
    QFETCH(QString, text);
    QFETCH(int, requestId);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, reconnect);

    const LiveQueryMessage decoded = parse::decodeLiveQueryMessage(text);
    QCOMPARE(decoded.op, LiveQueryMessage::Op::error);
    QCOMPARE(decoded.requestId, requestId);
    QCOMPARE(decoded.error.code, code);
    QCOMPARE(decoded.error.message, message);
    // LiveQuery errors arrive over the socket rather than in an HTTP reply, so httpStatus is 0.
    QCOMPARE(decoded.error.httpStatus, 0);
    QCOMPARE(decoded.reconnect, reconnect);
}

// QTEST_GUILESS_MAIN builds a main with a non-GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(ParseDecodingTest)
#include "parse_decoding_test.moc"
