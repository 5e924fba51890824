// The analytics service against a fake analytics host and IP echo service, with the real
// storage service over an in-memory store.
#include "core/services/app_lifecycle.h"
#include "core/services/http_analytics_service.h"
#include "core/services/ip_address_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/secure_storage_service.h"
#include "core/services/storage_error.h"
#include "support/black_hole_server.h"
#include "support/fake_analytics_endpoint.h"
#include "support/log_capture.h"
#include "support/task_wait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <QUuid>

using testsupport::waitForTask;
using namespace std::chrono_literals;

namespace {

const QString projectToken = QStringLiteral("0123456789abcdef0123456789abcdef");

// The in-memory store, refusing the keys it is told to, as a locked Keychain does.
class ScriptedBackend : public MemoryKeyValueBackend {
public:
    QSet<QString> unreadable;
    QSet<QString> unwritable;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (unreadable.contains(key))
            throw StorageError(QStringLiteral("the Keychain is locked"));
        co_return co_await MemoryKeyValueBackend::read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (unwritable.contains(key))
            throw StorageError(QStringLiteral("the Keychain is locked"));
        co_await MemoryKeyValueBackend::write(key, value);
    }
};

struct Options {
    QString token = projectToken;
    QString apiUrl;    // the fake endpoint's when empty
    QString ipEchoUrl; // the fake endpoint's when empty
    std::chrono::milliseconds requestTimeout = 10s;
    std::chrono::milliseconds flushInterval = 1h;
};

// The settings of a launch whose analytics host takes the connection and never answers.
Options hungHost(const BlackHoleServer &blackHole, std::chrono::milliseconds requestTimeout)
{
    Options options;
    options.apiUrl = blackHole.url();
    options.requestTimeout = requestTimeout;
    return options;
}

// One launch's analytics: the service with its store, IP service and lifecycle.
struct Analytics {
    explicit Analytics(FakeAnalyticsEndpoint &endpoint, Options options = {},
                       std::shared_ptr<ScriptedBackend> store = std::make_shared<ScriptedBackend>())
        : backend(std::move(store))
        , storage(backend)
        , ip(options.ipEchoUrl.isEmpty() ? endpoint.ipEchoUrl() : options.ipEchoUrl, options.requestTimeout)
        , service(HttpAnalyticsService::Settings{options.token,
                                                 options.apiUrl.isEmpty() ? endpoint.url() : options.apiUrl,
                                                 options.requestTimeout, options.flushInterval},
                  storage, ip, lifecycle, log.logger())
    {}

    std::optional<QString> stored(const QString &key) { return waitForTask(storage.getString(key)); }
    void store(const QString &key, const QString &value) { waitForTask(storage.saveString(key, value)); }

    std::shared_ptr<ScriptedBackend> backend;
    SecureStorageService storage;
    IpAddressService ip;
    AppLifecycle lifecycle;
    LogCapture log;
    HttpAnalyticsService service;
};

QStringList names(const QJsonArray &batch)
{
    QStringList found;
    for (const QJsonValue &event : batch)
        found.append(event[QStringLiteral("event")].toString());
    return found;
}

QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

void trackNumbered(HttpAnalyticsService &service, const QString &prefix, int from, int to)
{
    for (const QString &name : numbered(prefix, from, to))
        service.track(name);
}

} // namespace

class AnalyticsServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One flush sends the queue as one array in the host's wire shape: the built-in
    // properties first, in their order, then the caller's, which replace a built-in of the
    // same name in its place.
    void eventsGoAsOneBatchInTheWireShape()
    {
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        waitForTask(analytics.service.initialize());
        QTRY_VERIFY(analytics.ip.ip());
        const std::optional<QString> distinctId = analytics.stored(HttpAnalyticsService::DistinctIdKey);
        QVERIFY(distinctId && !QUuid::fromString(*distinctId).isNull());
        QCOMPARE(analytics.service.distinctId(), *distinctId);

        analytics.service.track(
            QStringLiteral("App Opened"),
            QJsonObject{{QStringLiteral("monitor1Size"), "1440x900"}, {QStringLiteral("monitor1Dpr"), 2.0}});
        analytics.service.track(QStringLiteral("Inline Annotation Posted"),
                                QJsonObject{{QStringLiteral("review_id"), "r1"},
                                            {QStringLiteral("is_defect"), true},
                                            {QStringLiteral("platform"), "custom"}});
        QVERIFY(endpoint.requestsTo("/track").isEmpty());
        waitForTask(analytics.service.flush());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const QList<RecordedRequest> requests = endpoint.requestsTo("/track");
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &request = requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("text/plain"));
        QCOMPARE(request.body.left(2), QByteArray("[{"));

        const QJsonArray batch = endpoint.trackBatches().first();
        QCOMPARE(names(batch), (QStringList{QStringLiteral("App Opened"), QStringLiteral("Inline Annotation Posted")}));
        const QJsonObject first = batch[0][QStringLiteral("properties")].toObject();
        QCOMPARE(first.value(QStringLiteral("token")).toString(), projectToken);
        QCOMPARE(first.value(QStringLiteral("distinct_id")).toString(), *distinctId);
        QCOMPARE(first.value(QStringLiteral("$os")).toString(), QStringLiteral("Mac OS X"));
        QCOMPARE(first.value(QStringLiteral("platform")).toString(), QStringLiteral("Mac OS X"));
        QCOMPARE(first.value(QStringLiteral("ip")).toString(), QStringLiteral("203.0.113.7"));
        QCOMPARE(first.value(QStringLiteral("monitor1Size")).toString(), QStringLiteral("1440x900"));
        QCOMPARE(first.value(QStringLiteral("monitor1Dpr")).toDouble(), 2.0);
        QVERIFY(first.value(QStringLiteral("time")).isDouble());
        const qint64 time = first.value(QStringLiteral("time")).toInteger();
        QVERIFY(time >= before && time <= after);
        const QJsonObject second = batch[1][QStringLiteral("properties")].toObject();
        QCOMPARE(second.value(QStringLiteral("platform")).toString(), QStringLiteral("custom"));
        QCOMPARE(second.value(QStringLiteral("is_defect")).toBool(), true);
        const QString firstInsertId = first.value(QStringLiteral("$insert_id")).toString();
        QVERIFY(!QUuid::fromString(firstInsertId).isNull());
        QVERIFY(firstInsertId != second.value(QStringLiteral("$insert_id")).toString());

        // The order on the wire: "event" before "properties", and inside, the built-ins in
        // their order with the replaced one in its place, then the caller's keys.
        const QByteArray secondEvent = request.body.mid(request.body.indexOf("Inline Annotation Posted") - 10);
        const QList<QByteArray> order = {"\"event\"",      "\"properties\"", "\"token\"",    "\"distinct_id\"",
                                         "\"$insert_id\"", "\"time\"",       "\"$os\"",      "\"platform\":\"custom\"",
                                         "\"ip\"",         "\"is_defect\"",  "\"review_id\""};
        qsizetype position = -1;
        for (const QByteArray &key : order) {
            const qsizetype found = secondEvent.indexOf(key);
            QVERIFY2(found > position, key.constData());
            position = found;
        }
        QCOMPARE(analytics.service.queuedEventCount(), 0);
    }

    // What the stored choice and the settings allow: a missing choice means opted in; an
    // opt-out or a missing project token queues nothing and never asks for the IP address.
    void storedChoiceDecidesWhatIsRecorded_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for no entry
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("optedIn");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("no choice stored") << "-" << projectToken << true << true;
        QTest::newRow("opted in") << "true" << projectToken << true << true;
        QTest::newRow("opted out") << "false" << projectToken << false << false;
        QTest::newRow("no project token") << "-"
                                          << "" << true << false;
    }

    void storedChoiceDecidesWhatIsRecorded()
    {
        QFETCH(QString, stored);
        QFETCH(QString, token);
        QFETCH(bool, optedIn);
        QFETCH(bool, recorded);
        FakeAnalyticsEndpoint endpoint;
        Options options;
        options.token = token;
        Analytics analytics(endpoint, options);
        if (stored != QStringLiteral("-"))
            analytics.store(HttpAnalyticsService::OptInKey, stored);
        QVERIFY(!analytics.service.isOptedIn());
        waitForTask(analytics.service.initialize());
        QCOMPARE(analytics.service.isOptedIn(), optedIn);
        QCOMPARE(analytics.ip.hasRequested(), recorded);
        analytics.service.track(QStringLiteral("User Logged In"));
        QCOMPARE(analytics.service.queuedEventCount(), recorded ? 1 : 0);
        if (recorded) {
            waitForTask(analytics.service.flush());
            QCOMPARE(endpoint.trackedEventNames(), QStringList{QStringLiteral("User Logged In")});
            QVERIFY(endpoint.waitForRequestsTo(FakeAnalyticsEndpoint::ipPath, 1));
        }
    }

    // The address travels with the events only when the echo service answered with one.
    void ipAddressTravelsOnlyWhenKnown_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("ip");
        QTest::newRow("IPv4") << FakeResponse::text("198.51.100.4\n") << "198.51.100.4";
        QTest::newRow("IPv6") << FakeResponse::text("2001:db8::1") << "2001:db8::1";
        QTest::newRow("server error") << FakeResponse::text("203.0.113.7", 500) << "";
        QTest::newRow("not an address") << FakeResponse::text("<html>Sign in to the network</html>") << "";
    }

    void ipAddressTravelsOnlyWhenKnown()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, ip);
        FakeAnalyticsEndpoint endpoint;
        endpoint.setIpAnswer(answer);
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        // Tracked before the answer: no address yet.
        analytics.service.track(QStringLiteral("Early"));
        QVERIFY(endpoint.waitForRequestsTo(FakeAnalyticsEndpoint::ipPath, 1));
        // A second lookup in the same launch asks nobody.
        waitForTask(analytics.ip.fetchIpAddress());
        if (!ip.isEmpty())
            QTRY_VERIFY(analytics.ip.ip());
        analytics.service.track(QStringLiteral("Late"));
        waitForTask(analytics.service.flush());

        QCOMPARE(endpoint.ipRequestCount(), 1);
        const QList<QJsonObject> events = endpoint.trackedEvents();
        QCOMPARE(events.size(), 2);
        QVERIFY(!events[0][QStringLiteral("properties")].toObject().contains(QStringLiteral("ip")));
        const QJsonObject late = events[1][QStringLiteral("properties")].toObject();
        QCOMPARE(late.contains(QStringLiteral("ip")), !ip.isEmpty());
        QCOMPARE(late.value(QStringLiteral("ip")).toString(), ip);
    }

    // The 50th waiting event sends the queue at once; the 49th does not.
    void fiftiethEventSendsTheQueue()
    {
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("E"), 1, 49);
        // A started flush takes the queue before it waits for anything.
        QCOMPARE(analytics.service.queuedEventCount(), 49);
        analytics.service.track(QStringLiteral("E50"));
        QCOMPARE(analytics.service.queuedEventCount(), 0);
        QVERIFY(endpoint.waitForRequestsTo("/track", 1));
        QCOMPARE(names(endpoint.trackBatches().first()), numbered(QStringLiteral("E"), 1, 50));
    }

    // A batch the host did not take goes back in front of the events tracked while it was on
    // its way, and the next flush sends them all in their order. The log says so without the
    // project token.
    void failedBatchGoesBackInFront_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("unavailable") << 503;
        QTest::newRow("rate limited") << 429;
        QTest::newRow("refused") << 400;
    }

    void failedBatchGoesBackInFront()
    {
        QFETCH(int, status);
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("E"), 1, 3);
        endpoint.failNextAfter(50, status);
        QCoro::Task<> failing = analytics.service.flush();
        QVERIFY(endpoint.waitForRequestsTo("/track", 1));
        trackNumbered(analytics.service, QStringLiteral("E"), 4, 5);
        waitForTask(std::move(failing));
        QCOMPARE(analytics.service.queuedEventCount(), 5);

        waitForTask(analytics.service.flush());
        const QList<QJsonArray> batches = endpoint.trackBatches();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(names(batches[0]), numbered(QStringLiteral("E"), 1, 3));
        QCOMPARE(names(batches[1]), numbered(QStringLiteral("E"), 1, 5));
        QCOMPARE(analytics.service.queuedEventCount(), 0);
        QVERIFY2(analytics.log.joined().contains(QStringLiteral("3 analytics events could not be sent")),
                 qPrintable(analytics.log.joined()));
        QVERIFY(!analytics.log.joined().contains(projectToken));
    }

    // A flush takes the queue before it waits, so a second flush during the request sends
    // only what was tracked meanwhile.
    void flushDuringARequestSendsOnlyTheNewEvents()
    {
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("A"), 1, 2);
        FakeResponse slow = FakeResponse::text("1");
        slow.delayMs = 100;
        endpoint.server().enqueue(slow);
        QCoro::Task<> first = analytics.service.flush();
        analytics.service.track(QStringLiteral("B1"));
        waitForTask(analytics.service.flush());
        waitForTask(std::move(first));
        QStringList sent;
        for (const QJsonArray &batch : endpoint.trackBatches())
            sent.append(names(batch).join(QLatin1Char('+')));
        sent.sort();
        QCOMPARE(sent, (QStringList{QStringLiteral("A1+A2"), QStringLiteral("B1")}));
        QCOMPARE(analytics.service.queuedEventCount(), 0);
    }

    // Opting out while a batch is on its way: the batch fails, and still it is dropped, not
    // queued again; opting in later brings nothing back. The choice is stored each time.
    void optOutDuringAFailingRequestDropsTheBatch()
    {
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("Old"), 1, 3);
        endpoint.failNextAfter(100, 503);
        QCoro::Task<> failing = analytics.service.flush();
        QVERIFY(endpoint.waitForRequestsTo("/track", 1));
        waitForTask(analytics.service.optOut());
        QCOMPARE(analytics.stored(HttpAnalyticsService::OptInKey), std::optional<QString>(QStringLiteral("false")));
        waitForTask(std::move(failing));
        QCOMPARE(analytics.service.queuedEventCount(), 0);

        waitForTask(analytics.service.optIn());
        QCOMPARE(analytics.stored(HttpAnalyticsService::OptInKey), std::optional<QString>(QStringLiteral("true")));
        analytics.service.track(QStringLiteral("New"));
        waitForTask(analytics.service.flush());
        const QList<QJsonArray> batches = endpoint.trackBatches();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(names(batches[1]), QStringList{QStringLiteral("New")});
    }

    // From the moment of the opt-out nothing is queued or sent: not the queue (even while the
    // choice is still being stored), not new events, no profile update, no flush on the timer
    // or the lifecycle.
    void nothingIsSentAfterOptOut()
    {
        FakeAnalyticsEndpoint endpoint;
        Options options;
        options.flushInterval = 20ms;
        Analytics analytics(endpoint, options);
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("Queued"), 1, 2);
        QCoro::Task<> optingOut = analytics.service.optOut();
        // The store is still being written.
        QVERIFY(!analytics.service.isOptedIn());
        waitForTask(analytics.service.flush());
        waitForTask(std::move(optingOut));

        analytics.service.track(QStringLiteral("Withdrawn"));
        QCOMPARE(analytics.service.queuedEventCount(), 0);
        waitForTask(analytics.service.identify(QStringLiteral("user1"), QStringLiteral("a@example.com"),
                                               QStringLiteral("Withdrawn")));
        QCOMPARE(analytics.service.distinctId(), QStringLiteral("user1"));
        analytics.lifecycle.report(AppLifecycleState::inactive);

        // Back in, a profile update and an event go out, and they are the only ones.
        waitForTask(analytics.service.optIn());
        waitForTask(analytics.service.identify(QStringLiteral("user1"), std::nullopt, QStringLiteral("Sentinel")));
        analytics.service.track(QStringLiteral("Sentinel"));
        QVERIFY(endpoint.waitForRequestsTo("/engage", 1));
        QVERIFY(endpoint.waitForRequestsTo("/track", 1));
        QCOMPARE(endpoint.trackedEventNames(), QStringList{QStringLiteral("Sentinel")});
        QCOMPARE(endpoint.profileUpdates().size(), 1);
        QCOMPARE(endpoint.profileUpdates().first()[QStringLiteral("$set")][QStringLiteral("$name")].toString(),
                 QStringLiteral("Sentinel"));
    }

    // identify changes and stores the distinct id whatever it sends; the profile update holds
    // what was given, and nothing is sent when neither was.
    void identifySendsWhatWasGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QByteArray>("body"); // "" for no request
        const std::optional<QString> none;
        QTest::newRow("e-mail and name")
            << std::optional<QString>(QStringLiteral("ada@example.com"))
            << std::optional<QString>(QStringLiteral("Ada"))
            << QByteArray(
                   R"([{"$token":"TOKEN","$distinct_id":"u42","$set":{"$email":"ada@example.com","$name":"Ada"}}])");
        QTest::newRow("name only") << none << std::optional<QString>(QStringLiteral("Ada"))
                                   << QByteArray(R"([{"$token":"TOKEN","$distinct_id":"u42","$set":{"$name":"Ada"}}])");
        QTest::newRow("neither") << none << none << QByteArray();
    }

    void identifySendsWhatWasGiven()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, name);
        QFETCH(QByteArray, body);
        FakeAnalyticsEndpoint endpoint;
        Analytics analytics(endpoint);
        waitForTask(analytics.service.initialize());
        waitForTask(analytics.service.identify(QStringLiteral("u42"), email, name));
        QCOMPARE(analytics.service.distinctId(), QStringLiteral("u42"));
        QCOMPARE(analytics.stored(HttpAnalyticsService::DistinctIdKey), std::optional<QString>(QStringLiteral("u42")));

        // Events from now on carry the new id; the event request comes after any update.
        analytics.service.track(QStringLiteral("After"));
        waitForTask(analytics.service.flush());
        QCOMPARE(endpoint.trackedEvents().first()[QStringLiteral("properties")][QStringLiteral("distinct_id")],
                 QJsonValue(QStringLiteral("u42")));
        if (!body.isEmpty())
            QVERIFY(endpoint.waitForRequestsTo("/engage", 1));
        const QList<RecordedRequest> updates = endpoint.requestsTo("/engage");
        QCOMPARE(updates.size(), body.isEmpty() ? 0 : 1);
        if (!body.isEmpty()) {
            QCOMPARE(updates.first().body, body.replace("TOKEN", projectToken.toUtf8()));
            QCOMPARE(updates.first().header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(updates.first().header("Accept"), QByteArray("text/plain"));
        }
    }

    // A host that takes the connection and never answers holds neither start-up nor the
    // sign-in: initialize and identify end while the address lookup and the profile update
    // are still waiting, far inside their time-out.
    void hungHostHoldsNeitherStartupNorSignIn()
    {
        FakeAnalyticsEndpoint endpoint;
        BlackHoleServer blackHole;
        Options options = hungHost(blackHole, 10min);
        options.ipEchoUrl = blackHole.url();
        Analytics analytics(endpoint, options);
        QCoro::Task<> initializing = analytics.service.initialize();
        QVERIFY(blackHole.waitForConnections(1));
        QTRY_VERIFY(initializing.isReady());
        QCoro::Task<> identifying =
            analytics.service.identify(QStringLiteral("u7"), QStringLiteral("u7@example.com"), std::nullopt);
        QVERIFY(blackHole.waitForConnections(2));
        QTRY_VERIFY(identifying.isReady());
        QCOMPARE(blackHole.openConnectionCount(), 2);
        waitForTask(std::move(initializing));
        waitForTask(std::move(identifying));
    }

    // A flush to that host ends at the request time-out and keeps its events for the next
    // try; the log says so and names no token.
    void hungHostTimesOutAndKeepsTheBatch()
    {
        FakeAnalyticsEndpoint endpoint;
        BlackHoleServer blackHole;
        Analytics analytics(endpoint, hungHost(blackHole, 200ms));
        waitForTask(analytics.service.initialize());
        trackNumbered(analytics.service, QStringLiteral("E"), 1, 2);
        waitForTask(analytics.service.flush(), 5s);
        QCOMPARE(blackHole.connectionCount(), 1);
        QCOMPARE(analytics.service.queuedEventCount(), 2);
        QVERIFY2(analytics.log.joined().contains(QStringLiteral("2 analytics events could not be sent")),
                 qPrintable(analytics.log.joined()));
        QVERIFY(!analytics.log.joined().contains(projectToken));
    }

    // Services that go with requests on their way end them, so what awaits those requests
    // runs to its end instead of waiting, and holding its memory, for ever.
    void requestsEndWhenTheServiceGoes()
    {
        FakeAnalyticsEndpoint endpoint;
        BlackHoleServer blackHole;
        auto analytics = std::make_unique<Analytics>(endpoint, hungHost(blackHole, 10min));
        waitForTask(analytics->service.initialize());
        analytics->service.track(QStringLiteral("E1"));
        QCoro::Task<> flushing = analytics->service.flush();

        auto ip = std::make_unique<IpAddressService>(blackHole.url(), 10min);
        QCoro::Task<> lookingUp = ip->fetchIpAddress();
        QVERIFY(blackHole.waitForConnections(2));
        QVERIFY(!flushing.isReady() && !lookingUp.isReady());

        analytics.reset();
        ip.reset();
        QVERIFY(flushing.isReady());
        QVERIFY(lookingUp.isReady());
        waitForTask(std::move(flushing));
        waitForTask(std::move(lookingUp));
    }

    // The queue also goes out on the periodic timer, and when the application becomes
    // inactive or quits.
    void queueGoesOutOnTheTimerAndTheLifecycle_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("timer") << "timer";
        QTest::newRow("inactive") << "inactive";
        QTest::newRow("detached") << "detached";
    }

    void queueGoesOutOnTheTimerAndTheLifecycle()
    {
        QFETCH(QString, trigger);
        FakeAnalyticsEndpoint endpoint;
        Options options;
        if (trigger == QStringLiteral("timer"))
            options.flushInterval = 20ms;
        Analytics analytics(endpoint, options);
        waitForTask(analytics.service.initialize());
        analytics.service.track(QStringLiteral("Review Created"), QJsonObject{{QStringLiteral("review_id"), "r9"}});
        if (trigger == QStringLiteral("inactive"))
            analytics.lifecycle.report(AppLifecycleState::inactive);
        else if (trigger == QStringLiteral("detached"))
            analytics.lifecycle.report(AppLifecycleState::detached);
        QVERIFY(endpoint.waitForRequestsTo("/track", 1));
        QCOMPARE(endpoint.trackedEventNames(), QStringList{QStringLiteral("Review Created")});
    }

    // A store that cannot be read or written: the choice keeps its value (opted out when the
    // first read failed), and the launch still gets an id, which is kept only when it can be.
    void unreadableStoreStillGivesAnId_data()
    {
        QTest::addColumn<QString>("failing"); // the key the store refuses
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("optedIn");
        QTest::addColumn<bool>("idStored");
        QTest::newRow("choice unreadable") << HttpAnalyticsService::OptInKey << true << false << false;
        QTest::newRow("id unreadable") << HttpAnalyticsService::DistinctIdKey << true << true << false;
        QTest::newRow("id unwritable") << HttpAnalyticsService::DistinctIdKey << false << true << false;
    }

    void unreadableStoreStillGivesAnId()
    {
        QFETCH(QString, failing);
        QFETCH(bool, readFails);
        QFETCH(bool, optedIn);
        QFETCH(bool, idStored);
        FakeAnalyticsEndpoint endpoint;
        auto store = std::make_shared<ScriptedBackend>();
        (readFails ? store->unreadable : store->unwritable).insert(failing);
        Analytics analytics(endpoint, Options(), store);
        waitForTask(analytics.service.initialize());
        QCOMPARE(analytics.service.isOptedIn(), optedIn);
        QVERIFY(!QUuid::fromString(analytics.service.distinctId()).isNull());
        QCOMPARE(store->entries().contains(HttpAnalyticsService::DistinctIdKey), idStored);
        QVERIFY(analytics.log.joined().contains(QStringLiteral("could not be read")));
    }
};

QTEST_GUILESS_MAIN(AnalyticsServiceTest)
#include "analytics_service_test.moc"
