/*
 * Drives HttpClient and GitHostHttpClient against local servers to pin down how requests are built
 * and how replies, failures and limits surface. Each test points a client at the shared
 * FakeHttpServer (reset before every test), a StreamingServer, an EndlessBodyServer or a
 * CutReplyServer. It runs one call to completion with waitForTask, then checks the returned value
 * or the HttpError or ApiAuthException thrown, and often the requests the server recorded. Host
 * clients come from hostClient, which fixes bearer authentication, the array list form and the
 * per_page parameter, so only the base URL and the limits vary between tests. Each _data method
 * adds columns and rows that the test of the same name reads back with QFETCH in the same order.
 */
#include "core/models/api_auth_exception.h"
#include "core/services/git_host_http_client.h"
#include "core/services/http_client.h"
#include "core/services/http_error.h"
#include "support/cut_reply_server.h"
#include "support/endless_body_server.h"
#include "support/fake_http_server.h"
#include "support/peak_memory.h"
#include "support/task_wait.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using testsupport::waitForTask;

namespace {

// Header producer handed to GitHostHttpClient: it builds the Authorization pair from the account's
// token, so tests can compare the recorded header against "Bearer " followed by the token that
// secretAccount sets.
std::pair<QByteArray, QByteArray> bearer(const Account &account)
{
    return {"Authorization", "Bearer " + account.token.toUtf8()};
}

// Default-constructed GitHostLimits keep the client's own bounds. Tests that probe a limit pass a
// copy with one field changed. The empty brace argument and ListForm::array are the same for every
// client built here.
GitHostHttpClient hostClient(const QString &url, GitHostLimits limits = {})
{
    return GitHostHttpClient(url, {}, bearer, GitHostHttpClient::ListForm::array, QStringLiteral("per_page"), limits);
}

// A server that answers every request with a 200 whose body has no length and either
// never ends (a chunk every few milliseconds) or stops after its first bytes and stalls.
class StreamingServer : public QObject {
public:
    // Port 0 lets the system pick a free port, which url() reads back. QVERIFY here only records a
    // failure and returns from the constructor.
    explicit StreamingServer(bool endless)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        // Each new connection gets its own readyRead handler. The lambda captures endless by value
        // because the constructor argument is gone by the time connections arrive.
        connect(&m_server, &QTcpServer::newConnection, this, [this, endless] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // Using the socket as context object ties the handler's lifetime to the socket. The
            // reply head carries neither Content-Length nor chunked encoding, so the client can
            // only learn where the body ends from the close, which never comes.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, endless] {
                // Drains the request bytes. The reply is written on every readyRead, so a second
                // request on the same socket would get the head again.
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nstart");
                // Stalled mode: the five body bytes are the whole reply and the connection stays
                // open, which only a deadline can end.
                if (!endless)
                    return;
                // Parented to the socket so it goes away with it. Every 2 ms it appends 16 KiB, so
                // the body grows by about 8 MiB per second until the client gives up.
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(16 * 1024, 'x')); });
                timer->start(2);
            });
        });
    }
    // The port is read at call time, and the numeric host matches the loopback address listened
    // on.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// Account with a recognisable token. Tests compare the Authorization header against it and search
// error messages for part of it to prove the token does not appear there.
Account secretAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("mona"));
    account.token = QStringLiteral("s3cr3t-token");
    return account;
}

} // namespace

// Each _data slot feeds the test slot of the same name, one run per row.
class HttpClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, so the routes, queued responses and recorded requests of one
    // test never reach the next.
    void init() { m_server.reset(); }

    void joinsPathAndQueryAsText_data();
    void joinsPathAndQueryAsText();
    void extraHeadersReplaceDefaults();
    void failedStatusNamesStatusAndPath();
    void noReplyIsTransportError_data();
    void noReplyIsTransportError();
    void refusalsWithoutAccount_data();
    void refusalsWithoutAccount();
    void jsonReplies_data();
    void jsonReplies();
    void keepsConnectionsAlive();
    void boundsReplySizeByKind();
    void endlessBodyIsAborted();
    void fastEndlessBodyStaysWithinTheBound();
    void cutOffReplyIsTransportError_data();
    void cutOffReplyIsTransportError();
    void stalledReplyMeetsTheDeadline();
    void redirectsStayOnTheOrigin();
    void nextPages_data();
    void nextPages();
    void failedFirstPageFailsTheList();
    void listsEndAtThePageBound();

private:
    // Shared fake server whose url() is the base for every test that does not start its own
    // server.
    FakeHttpServer m_server;
};

// The target column is the raw request-line target the server must see, so each row pins both how
// the base and path are joined and the exact percent-encoding.
void HttpClientTest::joinsPathAndQueryAsText_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryParameters>("query");
    QTest::addColumn<QByteArray>("target");

    // The base path prefix is kept, and an already encoded %2F in the path is sent as it is, not
    // encoded a second time.
    QTest::newRow("gitlab base keeps /api/v4") << QStringLiteral("/api/v4") << QStringLiteral("/projects/group%2Fapp")
                                               << QueryParameters{} << QByteArray("/api/v4/projects/group%2Fapp");
    // A base ending in a slash plus a path starting with one yields a single slash in the target.
    QTest::newRow("trailing slash of the base") << QStringLiteral("/2.0/") << QStringLiteral("/repositories")
                                                << QueryParameters{{QStringLiteral("role"), QStringLiteral("member")}}
                                                << QByteArray("/2.0/repositories?role=member");
    // Query keys keep their insertion order. Reserved characters in values (slash, space, &, =, #)
    // are percent-encoded, and non-ASCII text is percent-encoded as its UTF-8 bytes.
    QTest::newRow("query order kept and encoded")
        << QString() << QStringLiteral("/x")
        << QueryParameters{{QStringLiteral("sha"), QStringLiteral("feature/a b&c=d#e")},
                           {QStringLiteral("page"), QStringLiteral("2")},
                           {QStringLiteral("a"), QStringLiteral("\u00e9")}}
        << QByteArray("/x?sha=feature%2Fa%20b%26c%3Dd%23e&page=2&a=%C3%A9");
    // encodePathSegments keeps slashes as separators but encodes space, ?, # and % inside each
    // segment.
    QTest::newRow("path segments encoded")
        << QString() << QStringLiteral("/c/") + HttpClient::encodePathSegments(QStringLiteral("dir/a b?c#d%.txt"))
        << QueryParameters{} << QByteArray("/c/dir/a%20b%3Fc%23d%25.txt");
    // encodeComponent encodes the slash and the space, yet leaves ( ) ! ~ * ' unescaped, as the
    // expected target shows.
    QTest::newRow("one component") << QString()
                                   << QStringLiteral("/p/")
            + HttpClient::encodeComponent(QStringLiteral("g/sub (1)!~*'"))
                                   << QueryParameters{} << QByteArray("/p/g%2Fsub%20(1)!~*'");
}

// One GET per row. Comparing the recorded target, not the URL the client built, checks what
// actually went over the wire.
void HttpClientTest::joinsPathAndQueryAsText()
{
    QFETCH(QString, basePath);
    QFETCH(QString, path);
    QFETCH(QueryParameters, query);
    QFETCH(QByteArray, target);

    m_server.setDefaultResponse(FakeResponse::json("{}"));
    HttpClient client(m_server.url() + basePath);
    const HttpResponse response = waitForTask(client.get(path, query));
    QCOMPARE(response.statusCode, 200);
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.lastRequest().method, QByteArray("GET"));
    QCOMPARE(m_server.lastRequest().target, target);
}

// Default and per-call headers merge by case-insensitive name: the per-call "accept" replaces
// Accept, an untouched default like X-Api stays, and new names such as Authorization are added.
void HttpClientTest::extraHeadersReplaceDefaults()
{
    m_server.setDefaultResponse(FakeResponse::text("ok"));
    HttpClient client(m_server.url(), {{"Accept", "application/json"}, {"X-Api", "1"}});
    waitForTask(client.get(QStringLiteral("/a"), {}, {{"accept", "text/plain"}, {"Authorization", "Basic x"}}));
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.header("Accept"), QByteArray("text/plain"));
    QCOMPARE(request.header("X-Api"), QByteArray("1"));
    QCOMPARE(request.header("Authorization"), QByteArray("Basic x"));
    // header() returns a single value, so this loop counts every Accept line to prove the default
    // was replaced rather than sent alongside.
    int accepts = 0;
    for (const auto &header : request.headers)
        accepts += header.first.compare("Accept", Qt::CaseInsensitive) == 0;
    QCOMPARE(accepts, 1);
}

// A 404 with an account stays a plain HttpError. It names the status, method and path, and keeps
// the reply body.
void HttpClientTest::failedStatusNamesStatusAndPath()
{
    m_server.setDefaultResponse(FakeResponse::json(R"({"message":"Not Found"})", 404));
    GitHostHttpClient client = hostClient(m_server.url());
    try {
        waitForTask(client.get(QStringLiteral("/repos/o/r"), secretAccount(),
                               {{QStringLiteral("ref"), QStringLiteral("main")}}));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), 404);
        // The message leaves out both the ref=main query and the host.
        QCOMPARE(error.message(), QStringLiteral("HTTP 404 for GET /repos/o/r"));
        QCOMPARE(error.toString(), QStringLiteral("Exception: HTTP 404 for GET /repos/o/r"));
        QCOMPARE(error.response()->body, QByteArray(R"({"message":"Not Found"})"));
    }
    // Checked after the catch: the token was sent even though the call failed.
    QCOMPARE(m_server.lastRequest().header("Authorization"), QByteArray("Bearer s3cr3t-token"));
}

void HttpClientTest::noReplyIsTransportError_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::newRow("anonymous") << false;
    QTest::newRow("with account") << true;
}

// A dropped connection and a refused connection must both surface as HttpError, with or without a
// token attached.
void HttpClientTest::noReplyIsTransportError()
{
    QFETCH(bool, withAccount);
    const std::optional<Account> account = withAccount ? std::optional(secretAccount()) : std::nullopt;

    // noReply has the server close without answering. The resulting error has no response, status
    // 0, and a message that starts with the method and path and then gives the transport reason.
    m_server.setDefaultResponse(FakeResponse::noReply());
    GitHostHttpClient dropping = hostClient(m_server.url());
    try {
        waitForTask(dropping.get(QStringLiteral("/drop"), account));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(!error.hasResponse());
        QCOMPARE(error.statusCode(), 0);
        QVERIFY(error.message().startsWith(QStringLiteral("No reply for GET /drop: ")));
        // The transport reason is text appended from the network layer, so this guards that the
        // token does not show up in it.
        QVERIFY(!error.message().contains(QStringLiteral("s3cr3t")));
    }

    // A port that nobody listens on.
    QTcpServer closed;
    // Listening and then closing yields a port that was just free, so the connection attempt is
    // refused instead of hanging.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    GitHostHttpClient unreachable = hostClient(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QVERIFY_THROWS_EXCEPTION(HttpError, waitForTask(unreachable.get(QStringLiteral("/x"), account)));
}

// Rows map the status, whether an account is used and X-RateLimit-Remaining to the
// ApiAuthException message expected for anonymous calls. An empty expected value means the
// HttpError must come through.
void HttpClientTest::refusalsWithoutAccount_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<QByteArray>("remaining");
    QTest::addColumn<QString>("expected"); // "" = the HTTP error passes unchanged

    QTest::newRow("anonymous 401") << 401 << false << QByteArray()
                                   << QStringLiteral("Authentication required to access this resource");
    // With 5 requests remaining, a 403 reads as forbidden. The next row, with 0 remaining, turns
    // the same status into the rate-limit message.
    QTest::newRow("anonymous 403") << 403 << false << QByteArray("5")
                                   << QStringLiteral("Access forbidden \u2014 this may be a private repository");
    QTest::newRow("anonymous 403 rate limited")
        << 403 << false << QByteArray("0")
        << QStringLiteral("API rate limit exceeded \u2014 sign in for higher limits");
    QTest::newRow("anonymous 404") << 404 << false << QByteArray()
                                   << QStringLiteral(
                                          "Repository not found \u2014 it may be private or require authentication");
    // A server error is not about access, so a 500 stays an HttpError even for an anonymous call.
    QTest::newRow("anonymous 500") << 500 << false << QByteArray() << QString();
    QTest::newRow("anonymous 429") << 429 << false << QByteArray()
                                   << QStringLiteral("API rate limit exceeded \u2014 sign in for higher limits");
    // With an account, every refusal passes as HttpError, a rate-limited 403 included.
    QTest::newRow("account 401") << 401 << true << QByteArray() << QString();
    QTest::newRow("account 403 rate limited") << 403 << true << QByteArray("0") << QString();
    QTest::newRow("account 404") << 404 << true << QByteArray() << QString();
}

// ApiAuthException is matched first. Each catch clause asserts that the row expected that kind of
// error and that the status came through.
void HttpClientTest::refusalsWithoutAccount()
{
    QFETCH(int, status);
    QFETCH(bool, withAccount);
    QFETCH(QByteArray, remaining);
    QFETCH(QString, expected);

    FakeResponse response = FakeResponse::json(R"({"message":"refused"})", status);
    // The header is added only when the row gives a value, so the 401, 404, 500 and 429 rows cover
    // a host that sends none.
    if (!remaining.isEmpty())
        response.headers.append({"X-RateLimit-Remaining", remaining});
    m_server.setDefaultResponse(response);
    GitHostHttpClient client = hostClient(m_server.url());
    const std::optional<Account> account = withAccount ? std::optional(secretAccount()) : std::nullopt;
    try {
        waitForTask(client.get(QStringLiteral("/r"), account));
        QFAIL("no error");
    } catch (const ApiAuthException &error) {
        QVERIFY2(!expected.isEmpty(), "ApiAuthException where the HTTP error should pass");
        QCOMPARE(error.statusCode(), status);
        QCOMPARE(error.message(), expected);
    } catch (const HttpError &error) {
        QVERIFY2(expected.isEmpty(), "the HTTP error where ApiAuthException was due");
        QCOMPARE(error.statusCode(), status);
    }
    // Anonymous calls must send no Authorization header at all.
    QCOMPARE(m_server.lastRequest().hasHeader("Authorization"), withAccount);
}

// -1 is not one of the QJsonValue::Type values, so it can mark the rows whose bodies must raise.
void HttpClientTest::jsonReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("type"); // QJsonValue::Type, or -1 for a reading error
    // An empty body reads as null, the same as a literal null, not as an error.
    QTest::newRow("empty body") << QByteArray() << int(QJsonValue::Null);
    QTest::newRow("null") << QByteArray("null") << int(QJsonValue::Null);
    QTest::newRow("list") << QByteArray("[1,2]") << int(QJsonValue::Array);
    QTest::newRow("object") << QByteArray(R"({"a":1})") << int(QJsonValue::Object);
    QTest::newRow("html error page") << QByteArray("<html>oops</html>") << -1;
    // Data after the first value is an error, so only a single complete JSON document is accepted.
    QTest::newRow("two values") << QByteArray("1,2") << -1;
}

void HttpClientTest::jsonReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, type);
    m_server.setDefaultResponse(FakeResponse::json(body));
    GitHostHttpClient client = hostClient(m_server.url());
    // Any Exception counts here. The test does not fix which subtype a reading error uses.
    if (type < 0) {
        QVERIFY_THROWS_EXCEPTION(Exception, waitForTask(client.getJson(QStringLiteral("/j"), std::nullopt)));
        return;
    }
    QCOMPARE(int(waitForTask(client.getJson(QStringLiteral("/j"), std::nullopt)).type()), type);
}

// Three GETs in a row on one client. Each body must match its route, and the server must see
// exactly three requests, none repeated.
void HttpClientTest::keepsConnectionsAlive()
{
    m_server.route("/one", FakeResponse::text("1"));
    m_server.route("/two", FakeResponse::text("2"));
    HttpClient client(m_server.url());
    QCOMPARE(waitForTask(client.get(QStringLiteral("/one"))).body, QByteArray("1"));
    QCOMPARE(waitForTask(client.get(QStringLiteral("/two"))).body, QByteArray("2"));
    QCOMPARE(waitForTask(client.get(QStringLiteral("/one"))).body, QByteArray("1"));
    QCOMPARE(m_server.requests().size(), 3);
}

// The reply kind picks the bound. The default kind is held to listPageBytes (1024) and the patch
// kind to patchBytes (4096), and the 2048-byte body sits between them.
void HttpClientTest::boundsReplySizeByKind()
{
    GitHostLimits limits;
    limits.listPageBytes = 1024;
    limits.patchBytes = 4096;
    m_server.setDefaultResponse(FakeResponse::text(QByteArray(2048, 'a')));
    GitHostHttpClient client = hostClient(m_server.url(), limits);
    try {
        waitForTask(client.get(QStringLiteral("/page"), secretAccount()));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(error.isTooLarge());
        // The bound is shown in MB: 1024 / 1048576 = 0.0009765625, printed as 0.0009766.
        QCOMPARE(error.message(), QStringLiteral("The reply of GET /page is larger than 0.0009766 MB"));
    }
    // A patch may be larger than a list page.
    const HttpResponse patch =
        waitForTask(client.get(QStringLiteral("/diff"), std::nullopt, {}, {}, GitHostHttpClient::ReplyKind::patch));
    // All 2048 bytes arrive, so the patch bound applied, not the page bound.
    QCOMPARE(patch.body.size(), 2048);
}

void HttpClientTest::endlessBodyIsAborted()
{
    // The streamed body never ends, so only the 256 KiB file bound can stop the read, and reaching
    // it must end in a too-large error.
    StreamingServer server(true);
    GitHostLimits limits;
    limits.fileBytes = 256 * 1024;
    GitHostHttpClient client = hostClient(server.url(), limits);
    try {
        waitForTask(client.get(QStringLiteral("/file"), std::nullopt, {}, {}, GitHostHttpClient::ReplyKind::file));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(error.isTooLarge());
    }
}

void HttpClientTest::fastEndlessBodyStaysWithinTheBound()
{
    // The bound is checked as the body is read, so what Qt buffers ahead stays small even
    // when the server sends as fast as the line takes.
    constexpr qint64 bound = 16 * 1024 * 1024;
    EndlessBodyServer server;
    GitHostLimits limits;
    limits.fileBytes = bound;
    GitHostHttpClient client = hostClient(server.url(), limits);
    // Measuring starts after the server and client exist, so the growth counts what the transfer
    // itself holds.
    const PeakMemory peak;
    QVERIFY(peak.measured());
    try {
        waitForTask(client.get(QStringLiteral("/file"), secretAccount(), {}, {}, GitHostHttpClient::ReplyKind::file));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(error.isTooLarge());
        // 16 * 1024 * 1024 bytes is exactly 16 MB, printed without decimals.
        QCOMPARE(error.message(), QStringLiteral("The reply of GET /file is larger than 16 MB"));
    }
    // Shows that the server really sent past the bound, so the error came from the bound and not
    // from a short stream.
    QVERIFY(server.bytesSent() > bound);
    if (!PeakMemory::reliable)
        QSKIP("the resident size says nothing under the address sanitizer");
    // Growth is reported in whole MB by shifting right 20 bits. The allowance is twice the bound.
    QVERIFY2(peak.growthBytes() < 2 * bound,
             qPrintable(QStringLiteral("peak rose by %1 MB").arg(peak.growthBytes() >> 20)));
}

// Each row is the raw bytes the server sends before it ends the connection by close or reset.
void HttpClientTest::cutOffReplyIsTransportError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CutReplyServer::End>("end");
    QTest::addColumn<bool>("onlyNoReply"); // else a reading error of the part that came may stand for it
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // Only headers with a promised length of 40 arrive. The empty body must not count as a reply.
    QTest::newRow("headers, then closed") << head + "Content-Length: 40\r\n\r\n" << CutReplyServer::End::close << true;
    // The body is 17 bytes against a declared 40, yet it is complete JSON on its own, so the check
    // has to rest on the length and not on parsing.
    QTest::newRow("shorter than its length")
        << head + "Content-Length: 40\r\n\r\n[{\"name\":\"main\"}]" << CutReplyServer::End::close << true;
    // The connection is reset in the middle of the body instead of closed in order.
    QTest::newRow("part of the body, then reset")
        << head + "Content-Length: 400\r\n\r\n[{\"name\":" << CutReplyServer::End::reset << true;
    // Qt may end a chunked body at the close as if whole; the part then does not decode.
    QTest::newRow("chunked, cut mid-chunk") << head + "Transfer-Encoding: chunked\r\n\r\n40\r\n[{\"name\":\"main\"},"
                                            << CutReplyServer::End::close << false;
}

// A cut reply must never yield a value. If one gets through, QFAIL prints it to show what was
// taken.
void HttpClientTest::cutOffReplyIsTransportError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CutReplyServer::End, end);
    QFETCH(bool, onlyNoReply);
    CutReplyServer server(bytes, end);
    GitHostHttpClient client = hostClient(server.url());
    try {
        const QJsonValue reply = waitForTask(client.getJson(QStringLiteral("/branches"), secretAccount()));
        QFAIL(qPrintable(QStringLiteral("a cut reply was taken whole: %1")
                             .arg(QString::fromUtf8(QJsonDocument(reply.toArray()).toJson()))));
    } catch (const HttpError &error) {
        // A transport failure carries no response. Its message names the method and path and keeps
        // the token out.
        QVERIFY(!error.hasResponse());
        QVERIFY2(error.message().startsWith(QStringLiteral("No reply for GET /branches: ")),
                 qPrintable(error.message()));
        QVERIFY(!error.message().contains(QStringLiteral("s3cr3t")));
    } catch (const Exception &error) {
        QVERIFY2(!onlyNoReply, qPrintable(QStringLiteral("read as a reply: %1").arg(error.message())));
    }
}

void HttpClientTest::stalledReplyMeetsTheDeadline()
{
    // The server sends the head and five bytes, then nothing, and keeps the socket open. The 300
    // ms deadline must end the call as a timeout, with no token in the message.
    StreamingServer server(false);
    GitHostLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    GitHostHttpClient client = hostClient(server.url(), limits);
    try {
        waitForTask(client.get(QStringLiteral("/slow"), secretAccount()));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(error.isTimeout());
        QVERIFY(!error.message().contains(QStringLiteral("s3cr3t")));
    }
}

void HttpClientTest::redirectsStayOnTheOrigin()
{
    // A renamed repository: the host answers 301 to its new address on the same host.
    FakeResponse moved = FakeResponse::json(R"({"message":"Moved Permanently"})", 301);
    // The Location is absolute and has the same host and port as the base, so the redirect is
    // followed.
    moved.headers.append({"Location", m_server.url().toLatin1() + "/repositories/1296269/branches"});
    m_server.route("/repos/octo/old-name/branches", moved);
    m_server.route("/repositories/1296269/branches", FakeResponse::json(R"([{"name":"main"}])"));
    GitHostHttpClient client = hostClient(m_server.url());
    const QJsonValue reply =
        waitForTask(client.getJson(QStringLiteral("/repos/octo/old-name/branches"), secretAccount()));
    QCOMPARE(reply.toArray().size(), 1);
    QCOMPARE(m_server.lastRequest().target, QByteArray("/repositories/1296269/branches"));
    // The token goes out again on the redirected request because the origin did not change.
    QCOMPARE(m_server.lastRequest().header("Authorization"), QByteArray("Bearer s3cr3t-token"));

    // One to another server fails and sends it nothing, the token least of all.
    FakeHttpServer elsewhere;
    // Replaces the Location so the 301 points at a second fake server on another port, which is a
    // different origin.
    moved.headers = {{"Location", elsewhere.url().toLatin1() + "/collect"}};
    m_server.route("/repos/octo/hello/branches", moved);
    try {
        waitForTask(client.getJson(QStringLiteral("/repos/octo/hello/branches"), secretAccount()));
        QFAIL("no error");
    } catch (const HttpError &error) {
        QVERIFY(error.message().contains(QStringLiteral("redirected")));
    }
    // The other server recorded nothing, so the client refused the redirect before connecting.
    QVERIFY(elsewhere.requests().isEmpty());
}

void HttpClientTest::nextPages_data()
{
    QTest::addColumn<FakeResponse>("first"); // page 1, "https://gitlab.internal" standing for another address
    QTest::addColumn<FakeResponse>("second");
    QTest::addColumn<QByteArrayList>("targets"); // what the base's server was asked
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("incomplete"); // a part of the reason, "" for a whole list

    const QByteArray api = "/api/v4/projects/1/repository/branches";
    const FakeResponse page2 = FakeResponse::json(R"([{"name":"b"}])");
    const auto page1 = [](FakeHeaders headers) {
        FakeResponse response = FakeResponse::json(R"([{"name":"a"}])");
        response.headers = std::move(headers);
        return response;
    };
    // Builds page 1 with a Link header whose rel=next target is the given URL. In the first row,
    // that target is on the other address but under the same API path. The client then asks its
    // own server for page 2 with the link's query.
    const auto link = [&](const QByteArray &url) { return page1({{"Link", "<" + url + ">; rel=\"next\""}}); };
    // GitLab writes its links with its external_url, which need not be the address it is reached by.
    QTest::newRow("link on another address")
        << link("https://gitlab.internal/api/v4/projects/1/repository/branches?page=2&per_page=2") << page2
        << QByteArrayList{api + "?page=1&per_page=2", api + "?page=2&per_page=2"} << 2 << QString();
    // This link's path has an extra /gitlab prefix, so it is not under the base path. X-Next-Page
    // 2 is used instead, and page 2 is requested on the base with per_page kept.
    FakeResponse nextNumber = link("https://gitlab.internal/gitlab/api/v4/projects/1/repository/branches?page=2");
    nextNumber.headers.append({QByteArray("X-Next-Page"), QByteArray("2")});
    QTest::newRow("X-Next-Page where the link does not fit")
        << nextNumber << page2 << QByteArrayList{api + "?page=1&per_page=2", api + "?page=2&per_page=2"} << 2
        << QString();
    // With no Link header, the page number alone is enough to fetch page 2.
    QTest::newRow("X-Next-Page alone") << page1({{"X-Next-Page", "2"}}) << page2
                                       << QByteArrayList{api + "?page=1&per_page=2", api + "?page=2&per_page=2"} << 2
                                       << QString();
    // An empty header value means there is no next page, so page 2 is never requested.
    QTest::newRow("empty X-Next-Page is the last page")
        << page1({{"X-Next-Page", ""}}) << page2 << QByteArrayList{api + "?page=1&per_page=2"} << 1 << QString();
    // A next link whose path leaves the API base is not followed. The list keeps page 1 and gives
    // a reason.
    QTest::newRow("link out of the API keeps page 1")
        << link("https://gitlab.internal/elsewhere?page=2") << page2 << QByteArrayList{api + "?page=1&per_page=2"} << 1
        << QStringLiteral("page 2 could not be read (the next page is not under");
    // The .. segment would climb out of /api/v4, and the link is refused as not under the base,
    // like the row above.
    QTest::newRow("link climbing out of the API keeps page 1")
        << link("https://gitlab.internal/api/v4/../user?page=2") << page2 << QByteArrayList{api + "?page=1&per_page=2"}
        << 1 << QStringLiteral("is not under");
    // Page 2 is requested with the link's query exactly as it is, without per_page. Its 502
    // becomes the reason instead of an error, and the path in that reason is relative to the base.
    QTest::newRow("failed page 2 keeps page 1")
        << link("https://gitlab.internal/api/v4/projects/1/repository/branches?page=2") << FakeResponse::json("{}", 502)
        << QByteArrayList{api + "?page=1&per_page=2", api + "?page=2"} << 1
        << QStringLiteral("page 2 could not be read (HTTP 502 for GET /projects/1/repository/branches)");
    // A page 2 that is not JSON also leaves only page 1, with the reason saying so.
    QTest::newRow("page 2 no JSON keeps page 1")
        << link("https://gitlab.internal/api/v4/projects/1/repository/branches?page=2") << FakeResponse::text("<html>")
        << QByteArrayList{api + "?page=1&per_page=2", api + "?page=2"} << 1 << QStringLiteral("is not JSON");
}

void HttpClientTest::nextPages()
{
    QFETCH(FakeResponse, first);
    QFETCH(FakeResponse, second);
    QFETCH(QByteArrayList, targets);
    QFETCH(int, items);
    QFETCH(QString, incomplete);

    FakeHttpServer elsewhere; // stands for every other address: it must hear nothing
    // Replaces the placeholder host in page 1's headers with the live server, so any request the
    // client sends to that address is recorded.
    for (auto &[name, value] : first.headers)
        value.replace("https://gitlab.internal", elsewhere.url().toLatin1());
    // Queued replies are served in order, one per request, whatever the path.
    m_server.enqueue(first);
    m_server.enqueue(second);
    // The base includes /api/v4, which decides whether each link path counts as inside or outside
    // the API.
    GitHostHttpClient client = hostClient(m_server.url() + QStringLiteral("/api/v4"));
    const GitHostHttpClient::Pages pages = waitForTask(client.getPages(
        QStringLiteral("/projects/1/repository/branches"), secretAccount(),
        {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("per_page"), QStringLiteral("2")}}));
    QCOMPARE(pages.items.size(), items);
    QCOMPARE(pages.incomplete.has_value(), !incomplete.isEmpty());
    if (pages.incomplete)
        QVERIFY2(pages.incomplete->contains(incomplete), qPrintable(*pages.incomplete));
    QByteArrayList got;
    for (const RecordedRequest &request : m_server.requests()) {
        got.append(request.target);
        // Every request must carry the token, and each of them went to the base's own server.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer s3cr3t-token"));
    }
    QCOMPARE(got, targets);
    QVERIFY(elsewhere.requests().isEmpty());
}

void HttpClientTest::failedFirstPageFailsTheList()
{
    // A failing first page leaves nothing to keep, so getPages throws instead of returning an
    // incomplete list.
    m_server.enqueue(FakeResponse::json("{}", 502));
    GitHostHttpClient client = hostClient(m_server.url());
    QVERIFY_THROWS_EXCEPTION(HttpError, waitForTask(client.getPages(QStringLiteral("/branches"), secretAccount(), {})));
}

void HttpClientTest::listsEndAtThePageBound()
{
    // A host that always names a next page: read up to the bound, then stop and say so.
    FakeResponse endless = FakeResponse::json(R"([{"name":"a"}])");
    // The link always points back to /branches, which is routed to the same reply, so every page
    // names another.
    endless.headers.append({"Link", "<" + m_server.url().toLatin1() + "/branches?page=2>; rel=\"next\""});
    m_server.route("/branches", endless);
    GitHostLimits limits;
    limits.maxPages = 3;
    GitHostHttpClient client = hostClient(m_server.url(), limits);
    // The expected warning is registered before the call. If it is not emitted, the test fails.
    QTest::ignoreMessage(QtWarningMsg, "GET /branches: the list goes on after 3 pages; kept the 3 items read");
    // maxPages 3 caps both the result, three one-item pages, and the number of requests.
    QCOMPARE(waitForTask(client.getNames(QStringLiteral("/branches"), std::nullopt, {})).size(), 3);
    QCOMPARE(m_server.requests().size(), 3);
}

// Runs the tests without a GUI application. The moc include supplies the Q_OBJECT code for the
// class declared in this source.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
