/*
 * Tests how CloudVendorApiService calls the backend's sendAiPrompt cloud function through a local
 * fake HTTP server. Each test builds a Client, which pairs a ParseService backend with the service
 * at one server URL, and runs one prompt to completion with waitForTask. The test then checks
 * either the recorded request (path, headers, byte-exact JSON body) or the result: the reply text,
 * or which exception type and fields came back for unreadable, oversized, refused, timed-out,
 * invalid or insecure calls.
 */
#include "core/models/json_fields.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/http_error.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/vendor_api_exception.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <parse/session_store.h>

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <memory>
#include <stdexcept>

using testsupport::waitForTask;

using namespace Qt::Literals::StringLiterals;

namespace {

// The full request target the fake server routes on; it includes the "/parse" prefix of the server
// URLs used below.
const QByteArray functionPath = "/parse/functions/sendAiPrompt";

// The same settings feed both the backend client and the service, so their application id, client
// key and server URL always match.
parse::ClientSettings settingsFor(const QString &serverUrl)
{
    parse::ClientSettings settings;
    settings.applicationId = QStringLiteral("app-id");
    settings.clientKey = QStringLiteral("client-key");
    settings.serverUrl = QUrl(serverUrl);
    settings.liveQueryUrl = QUrl(QStringLiteral("ws://127.0.0.1:1/parse"));
    return settings;
}

// A backend client that is never asked anything unless a test signs in through it.
struct Backend {
    explicit Backend(const QString &serverUrl)
        : storage(std::make_shared<MemoryKeyValueBackend>())
        , parse(storage, sessions, settingsFor(serverUrl))
    {}

    SecureStorageService storage;
    parse::MemorySessionStore sessions;
    ParseService parse;
};

// The AI call over a backend client, both at one server URL.
struct Client {
    // The backend member is declared before the service, so it is built first; the service is
    // handed a reference to backend.parse, and reordering the members would pass a reference to an
    // object not yet constructed.
    explicit Client(const QString &serverUrl, std::chrono::milliseconds timeout = CloudVendorApiService::defaultTimeout)
        : backend(serverUrl)
        , service(backend.parse, settingsFor(serverUrl), timeout)
    {}

    // Fixed model, prompt and vendor for tests that only care how the reply is handled.
    QCoro::Task<PromptReply> send()
    {
        return service.sendPrompt(QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("anthropic"));
    }

    Backend backend;
    CloudVendorApiService service;
};

} // namespace

class CloudVendorApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and every data row, so each run starts with a
    // freshly reset shared fake server.
    void init() { m_server.reset(); }

    void postsToTheFunction_data();
    void postsToTheFunction();
    void sendsTheSessionWhenSignedIn();
    void readsTheReply_data();
    void readsTheReply();
    void unreadableReplies_data();
    void unreadableReplies();
    void refusalsCarryTheirStatus_data();
    void refusalsCarryTheirStatus();
    void emptyVendorSendsNothing();
    void oversizedReplyIsAborted();
    void givesUpAfterTheTimeout();
    void refusesPlainHttpToAnotherHost();

private:
    FakeHttpServer m_server;
};

// Both rows must produce the same target, functionPath, so a trailing slash on the server URL must
// not yield a double slash.
void CloudVendorApiServiceTest::postsToTheFunction_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("server URL without trailing slash") << QStringLiteral("/parse");
    QTest::newRow("server URL with trailing slash") << QStringLiteral("/parse/");
}

// One request: the path, the headers of the backend client without a session while signed
// out, and the body's keys in their order, with the prompt's text escaped as JSON.
void CloudVendorApiServiceTest::postsToTheFunction()
{
    QFETCH(QString, suffix);
    m_server.route(functionPath, FakeResponse::json(R"({"result":{"text":"ok"}})"));
    Client client(m_server.url() + suffix);

    // The prompt mixes quotes, a newline, a tab, a backslash and non-ASCII characters to exercise
    // JSON escaping.
    const QString prompt = QStringLiteral("Say \"hi\"\n\tin caf\u00e9 \\ \u6f22");
    const PromptReply reply =
        waitForTask(client.service.sendPrompt(QStringLiteral("claude-x"), prompt, QStringLiteral("anthropic")));
    QCOMPARE(reply.text, QStringLiteral("ok"));

    QCOMPARE(m_server.requests().size(), 1);
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, functionPath);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("X-Parse-Application-Id"), QByteArray("app-id"));
    QCOMPARE(request.header("X-Parse-Client-Key"), QByteArray("client-key"));
    QVERIFY(!request.hasHeader("X-Parse-Session-Token"));
    const QByteArray expected = "{\"prompt\":\"Say \\\"hi\\\"\\n\\tin caf\xc3\xa9 \\\\ \xe6\xbc\xa2\","
                                "\"model\":\"claude-x\",\"vendor\":\"anthropic\"}";
    QCOMPARE(request.body, expected);
    QCOMPARE(QJsonDocument::fromJson(request.body).object().value("prompt"_L1).toString(), prompt);
}

void CloudVendorApiServiceTest::sendsTheSessionWhenSignedIn()
{
    const QString serverUrl = m_server.url() + QStringLiteral("/parse");
    m_server.route("/parse/login",
                   FakeResponse::json(R"({"objectId":"u1","username":"a@b.c","sessionToken":"r:session-1"})"));
    m_server.route(functionPath, FakeResponse::json(R"({"result":{"text":""}})"));
    Client client(serverUrl);
    // Logging in through /parse/login puts the returned sessionToken into the backend's session
    // store, and the service then sends it as X-Parse-Session-Token.
    QVERIFY(waitForTask(client.backend.parse.login(QStringLiteral("a@b.c"), QStringLiteral("pw"))));

    waitForTask(client.service.sendPrompt(QString(), QStringLiteral("p"), QStringLiteral("xai")));
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.target, functionPath);
    QCOMPARE(request.header("X-Parse-Session-Token"), QByteArray("r:session-1"));
    // An empty model is still sent, as an empty string rather than omitted or null, and the key
    // order is unchanged.
    const QByteArray expected = R"({"prompt":"p","model":"","vendor":"xai"})";
    QCOMPARE(request.body, expected);
}

void CloudVendorApiServiceTest::readsTheReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QByteArray(R"({"result":{"text":"```json\n{}\n```"}})") << 200
                          << QStringLiteral("```json\n{}\n```");
    // A missing or null text yields an empty reply text rather than an error.
    QTest::newRow("empty result") << QByteArray(R"({"result":{}})") << 200 << QString();
    QTest::newRow("null text") << QByteArray(R"({"result":{"text":null}})") << 200 << QString();
    QTest::newRow("other columns ignored")
        << QByteArray(R"({"result":{"text":"a","usage":1},"x":2})") << 200 << QStringLiteral("a");
    // Status 300 is still read as a reply, so only statuses from 400 up count as refusals.
    QTest::newRow("another status below 400") << QByteArray(R"({"result":{"text":"b"}})") << 300 << QStringLiteral("b");
}

void CloudVendorApiServiceTest::readsTheReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, text);
    m_server.route(functionPath, FakeResponse::json(body, status));
    Client client(m_server.url() + QStringLiteral("/parse"));
    QCOMPARE(waitForTask(client.send()).text, text);
}

void CloudVendorApiServiceTest::unreadableReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not JSON") << QByteArray("<html>bad gateway</html>");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("JSON array") << QByteArray(R"([{"result":{"text":"a"}}])");
    QTest::newRow("no result") << QByteArray(R"({"text":"a"})");
    QTest::newRow("result not an object") << QByteArray(R"({"result":"a"})");
    QTest::newRow("text not a text") << QByteArray(R"({"result":{"text":4}})");
}

// Catch clauses are tried in order, so a VendorApiException or HttpError fails the row before the
// broader Exception clause; only Exception or ModelTypeError passes.
void CloudVendorApiServiceTest::unreadableReplies()
{
    QFETCH(QByteArray, body);
    m_server.route(functionPath, FakeResponse::text(body));
    Client client(m_server.url() + QStringLiteral("/parse"));
    try {
        waitForTask(client.send());
        QFAIL("an unreadable reply was accepted");
    } catch (const VendorApiException &error) {
        QFAIL(qPrintable(error.message()));
    } catch (const HttpError &error) {
        QFAIL(qPrintable(error.message()));
    } catch (const Exception &) {
    } catch (const ModelTypeError &) {}
}

// A reply far beyond any model answer is cut off and reported, not held.
void CloudVendorApiServiceTest::oversizedReplyIsAborted()
{
    QByteArray body = R"({"result":{"text":")";
    // Pads the text to 17 MiB, which the service must cut off and report as too large.
    body += QByteArray(17 * 1024 * 1024, 'a');
    body += R"("}})";
    m_server.route(functionPath, FakeResponse::json(body));
    Client client(m_server.url() + QStringLiteral("/parse"));
    try {
        waitForTask(client.send());
        QFAIL("an oversized reply was accepted");
    } catch (const HttpError &error) {
        QVERIFY2(error.isTooLarge(), qPrintable(error.message()));
    }
}

void CloudVendorApiServiceTest::refusalsCarryTheirStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("rateLimited");
    QTest::newRow("rate limit") << 429 << QByteArray(R"({"code":429,"error":"Rate limit reached"})") << true;
    QTest::newRow("refused call") << 400 << QByteArray(R"({"code":119,"error":"sendAiPrompt needs a signed-in user"})")
                                  << false;
    // A 500 whose body mentions 429 is not rate limited, so rate limiting follows the status code,
    // not the body text.
    QTest::newRow("server failure naming 429") << 500 << QByteArray("upstream said 429") << false;
    // With an empty body the message ends right after the colon and space, e.g. "sendAiPrompt
    // failed (503): ".
    QTest::newRow("empty body") << 503 << QByteArray() << false;
}

void CloudVendorApiServiceTest::refusalsCarryTheirStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, rateLimited);
    m_server.route(functionPath, FakeResponse::json(body, status));
    Client client(m_server.url() + QStringLiteral("/parse"));
    try {
        waitForTask(client.send());
        QFAIL("a refusal was accepted");
    } catch (const VendorApiException &error) {
        // The message embeds the status and the raw body as received, e.g. "sendAiPrompt failed
        // (429): {"code":429,...}".
        QCOMPARE(error.message(),
                 QStringLiteral("sendAiPrompt failed (%1): %2").arg(status).arg(QString::fromUtf8(body)));
        QCOMPARE(error.toString(), QStringLiteral("Exception: ") + error.message());
        QCOMPARE(error.statusCode(), status);
        QCOMPARE(error.isRateLimited(), rateLimited);
    }
}

void CloudVendorApiServiceTest::emptyVendorSendsNothing()
{
    Client client(m_server.url() + QStringLiteral("/parse"));
    try {
        // An empty vendor throws std::invalid_argument before any request goes out, so no route is
        // needed and the server records nothing.
        waitForTask(client.service.sendPrompt(QStringLiteral("m"), QStringLiteral("p"), QString()));
        QFAIL("an empty vendor was accepted");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("vendor is required for CloudVendorApiService"));
    }
    QVERIFY(m_server.requests().isEmpty());
}

void CloudVendorApiServiceTest::givesUpAfterTheTimeout()
{
    // Takes the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString serverUrl = QStringLiteral("http://127.0.0.1:%1/parse").arg(silent.serverPort());
    // A 200 ms timeout; the 20 s bound on waitForTask only guards against the service never giving
    // up.
    Client client(serverUrl, std::chrono::milliseconds(200));
    try {
        waitForTask(client.send(), std::chrono::seconds(20));
        QFAIL("no reply was accepted");
    } catch (const HttpError &error) {
        QVERIFY(error.isTimeout());
        QVERIFY(!error.hasResponse());
        // The message gives the path relative to the server URL and the timeout in seconds, so 200
        // ms is shown as "0.2 s".
        QCOMPARE(error.message(), QStringLiteral("No reply for POST /functions/sendAiPrompt within 0.2 s"));
    }
}

void CloudVendorApiServiceTest::refusesPlainHttpToAnotherHost()
{
    // Unlike the plain http loopback URL in the timeout test, plain http to a remote host is
    // refused, and the error message must mention https.
    Client client(QStringLiteral("http://backend.example.com/parse"));
    try {
        waitForTask(client.send());
        QFAIL("an unencrypted remote backend was used");
    } catch (const Exception &error) {
        QVERIFY2(error.message().contains(QStringLiteral("https")), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(CloudVendorApiServiceTest)
#include "cloud_vendor_api_service_test.moc"
