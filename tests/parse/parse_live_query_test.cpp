// LiveQuery against the real server: events of a subscription with a where clause, rows
// that move into and out of it, unsubscription and refusals.
#include "contract_probe.h"
#include "live_query_log.h"

#include "parse/live_query_client.h"
#include "parse/live_query_subscription.h"
#include "parse/parse_client.h"
#include "parse/session_store.h"
#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace parse;
using testsupport::waitForTask;

namespace {

// Every wait on the server in this test is bounded by this many milliseconds, whether it waits for
// a subscription to be confirmed or for an event to arrive. A lost event then fails the test
// instead of hanging it. The same value goes to waitUntilSubscribed as std::chrono::milliseconds
// and to the QTRY_* macros, which take milliseconds.
constexpr int EventTimeout = 10000;

} // namespace

class ParseLiveQueryTest : public QObject {
    Q_OBJECT

private:
    // The session store is declared before m_client, so it is constructed before the client that
    // receives it and destroyed after it.
    MemorySessionStore m_store;
    std::unique_ptr<ParseClient> m_client;
    // This is a tag that is unique to this run. Every row saved here carries it in the "run"
    // column, every query filters on it, and cleanupTestCase deletes rows by it. Runs that share a
    // backend therefore never see each other's rows or events.
    QString m_run;

    // Saves a probe row tagged with this run, waiting for the save to finish. A failed save is
    // only logged and the object is still returned, so the failure shows up later in the caller's
    // event checks.
    std::shared_ptr<ContractProbe> saved(const QString &group, const QString &title)
    {
        auto object = std::make_shared<ContractProbe>();
        object->setString(QStringLiteral("run"), m_run);
        object->setGroup(group);
        object->setTitle(title);
        const auto result = waitForTask(m_client->save(object));
        if (!result.ok())
            qWarning() << "save failed:" << result.error().toString();
        return object;
    }

    // Builds two equality constraints, on run and on group. A subscription on this query only sees
    // rows of this run that are in the given group.
    ParseQuery groupQuery(const QString &group) const
    {
        ParseQuery query(ContractProbe::ClassName);
        query.whereEqualTo(QStringLiteral("run"), m_run).whereEqualTo(QStringLiteral("group"), group);
        return query;
    }

private Q_SLOTS:
    // The backend classes are set up before the REST client is created. Every later test uses both
    // m_run and m_client.
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        QVERIFY2(ContractProbe::setUpBackend(), qPrintable(BackendAdmin::lastError()));
        m_run = uniqueTag(QStringLiteral("live"));
        m_client = std::make_unique<ParseClient>(backendSettings(), m_store);
    }

    void cleanupTestCase()
    {
        // The validity check keeps a run without a backend from calling the admin API at all.
        if (TestBackend::get().isValid())
            BackendAdmin::deleteRows(ContractProbe::ClassName, QJsonObject{{"run", m_run}});
    }

    void createUpdateAndDeleteEvents()
    {
        LiveQueryClient live(backendSettings(), {});
        LiveQuerySubscription *subscription = live.subscribe(groupQuery(QStringLiteral("watched")));
        LiveQueryLog log;
        // The log is attached before the wait, so no event is missed that arrives between
        // confirmation and the first save.
        log.attach(subscription, this);
        // No row is saved until the server confirms the subscription, because a change made before
        // that point would have no subscription to match.
        const auto confirmed = waitForTask(subscription->waitUntilSubscribed(std::chrono::milliseconds(EventTimeout)));
        QVERIFY2(confirmed.ok(), qPrintable(confirmed.error().toString()));
        QCOMPARE(live.state(), LiveQueryClient::State::Connected);

        // This row is saved outside the watched group. It is checked only at the end, after three
        // watched events have arrived, which gives a wrongly delivered event time to show up.
        const auto other = saved(QStringLiteral("elsewhere"), QStringLiteral("not watched"));
        const auto object = saved(QStringLiteral("watched"), QStringLiteral("first"));
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("create", object->objectId(), "first"), qPrintable(log.describe()),
                                  EventTimeout);
        // Only "first" has been saved into the watched group so far, so the first logged event is
        // the create checked just above.
        QVERIFY(log.events.first().typed);

        object->setTitle(QStringLiteral("second"));
        // The object now has an objectId, so this save is an update of the same row and must
        // produce an "update" event, not a second create.
        QVERIFY(waitForTask(m_client->save(object)).ok());
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("update", object->objectId(), "second"), qPrintable(log.describe()),
                                  EventTimeout);

        QVERIFY(waitForTask(m_client->deleteObject(object)).ok());
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("delete", object->objectId()), qPrintable(log.describe()), EventTimeout);
        QVERIFY2(!log.mentions(other->objectId()), qPrintable(log.describe()));
    }

    void rowsMovingIntoAndOutOfTheConstraint()
    {
        LiveQueryClient live(backendSettings(), {});
        LiveQuerySubscription *subscription = live.subscribe(groupQuery(QStringLiteral("inside")));
        LiveQueryLog log;
        log.attach(subscription, this);
        QVERIFY(waitForTask(subscription->waitUntilSubscribed(std::chrono::milliseconds(EventTimeout))).ok());

        // The row is created outside the constraint, so its create event is not delivered. It only
        // reaches the subscription when a later save moves it in.
        const auto object = saved(QStringLiteral("outside"), QStringLiteral("mover"));
        object->setGroup(QStringLiteral("inside"));
        QVERIFY(waitForTask(m_client->save(object)).ok());
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("enter", object->objectId()), qPrintable(log.describe()), EventTimeout);
        QVERIFY(log.has("update", object->objectId(), "mover")); // entering is an update for callers

        // Clearing the log makes the checks below see only the events caused by moving the row
        // back out.
        log.events.clear();
        object->setGroup(QStringLiteral("outside"));
        QVERIFY(waitForTask(m_client->save(object)).ok());
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("leave", object->objectId()), qPrintable(log.describe()), EventTimeout);
        QVERIFY(log.has("update", object->objectId()));
        // A row that enters through an update must never be reported as created, in either
        // direction of the move.
        QVERIFY(!log.has("create", object->objectId()));
    }

    void unsubscribeStopsEvents()
    {
        LiveQueryClient live(backendSettings(), {});
        // A QPointer nulls itself when the subscription object is deleted, so the last check can
        // see that unsubscribing disposes of it.
        QPointer<LiveQuerySubscription> ended = live.subscribe(groupQuery(QStringLiteral("both")));
        // This second subscription uses the same query, so it serves as a control: whatever
        // reaches it would also have reached the ended one.
        LiveQuerySubscription *kept = live.subscribe(groupQuery(QStringLiteral("both")));
        LiveQueryLog endedLog, keptLog;
        endedLog.attach(ended, this);
        keptLog.attach(kept, this);
        QVERIFY(waitForTask(ended->waitUntilSubscribed(std::chrono::milliseconds(EventTimeout))).ok());
        QVERIFY(waitForTask(kept->waitUntilSubscribed(std::chrono::milliseconds(EventTimeout))).ok());

        // The unsubscribe happens before the save, so any event in endedLog would have come after
        // unsubscription.
        live.unsubscribe(ended);
        const auto object = saved(QStringLiteral("both"), QStringLiteral("after unsubscribe"));
        // The kept subscription of the same query sees the row, so the ended one would have too.
        QTRY_VERIFY2_WITH_TIMEOUT(keptLog.has("create", object->objectId()), qPrintable(keptLog.describe()),
                                  EventTimeout);
        QVERIFY2(endedLog.events.isEmpty(), qPrintable(endedLog.describe()));
        // The deletion is not immediate, so the test polls until the pointer is cleared.
        QTRY_VERIFY(ended.isNull());
    }

    void refusedSubscriptionIsSignalled()
    {
        // Sessions can be watched only with a valid session.
        LiveQueryClient live(backendSettings(), QStringLiteral("r:not-a-session"));
        LiveQuerySubscription *subscription = live.subscribe(ParseQuery(QStringLiteral("_Session")));
        // The spy must exist before the wait, or the one errorOccurred emission would be missed.
        QSignalSpy errors(subscription, &LiveQuerySubscription::errorOccurred);
        const auto confirmed = waitForTask(subscription->waitUntilSubscribed(std::chrono::milliseconds(EventTimeout)));
        QVERIFY(!confirmed.ok());
        QCOMPARE(subscription->state(), LiveQuerySubscription::State::Failed);
        // The refusal is signalled exactly once: the wait's failed result does not emit a second
        // error.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(subscription->lastError().code, int(ParseError::InvalidSessionToken));
        QVERIFY(!subscription->lastError().message.isEmpty());
        QCOMPARE(live.state(), LiveQueryClient::State::Connected); // the connection itself stays
    }

    // The first row keeps the right address but gives the wrong client key. The second keeps the
    // right key but points at a plain ws address on a non-loopback host, which is the kind of
    // address refuseInsecureUrl refuses in the unit tests.
    void refusedConnectionIsSignalled_data()
    {
        QTest::addColumn<QString>("clientKey");
        QTest::addColumn<QString>("url");
        QTest::newRow("wrong client key") << "not-the-key" << TestBackend::get().liveQueryUrl;
        QTest::newRow("plain ws elsewhere") << TestBackend::get().clientKey << "ws://live.example.com/parse";
    }

    void refusedConnectionIsSignalled()
    {
        QFETCH(QString, clientKey);
        QFETCH(QString, url);
        ClientSettings settings = backendSettings();
        settings.clientKey = clientKey;
        settings.liveQueryUrl = QUrl(url);
        LiveQueryClient live(settings, {});
        // Both spies are set up before subscribe(), because subscribe() is what starts the
        // connection attempt.
        QSignalSpy errors(&live, &LiveQueryClient::errorOccurred);
        QSignalSpy connected(&live, &LiveQueryClient::connected);
        LiveQuerySubscription *subscription = live.subscribe(groupQuery(QStringLiteral("any")));
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() > 0, EventTimeout);
        QVERIFY(!errors.first().first().value<ParseError>().message.isEmpty());
        // A refused connection must never report success first, even briefly.
        QCOMPARE(connected.count(), 0);
        // A refusal is final: no reconnection, and the subscription says so.
        QCOMPARE(live.state(), LiveQueryClient::State::Disconnected);
        QCOMPARE(subscription->state(), LiveQuerySubscription::State::Failed);
    }
};

QTEST_GUILESS_MAIN(ParseLiveQueryTest)
#include "parse_live_query_test.moc"
