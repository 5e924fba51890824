// After the server restarts, a LiveQuery client reconnects and subscribes again by itself.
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
#include <QSignalSpy>
#include <QTest>

using namespace parse;
using testsupport::waitForTask;

class ParseLiveQueryRestartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        // The backend setup must succeed before the test runs; on failure
        // BackendAdmin::lastError() gives the reason.
        QVERIFY2(ContractProbe::setUpBackend(), qPrintable(BackendAdmin::lastError()));
    }

    void reconnectsAndResubscribesAfterARestart()
    {
        // A unique run tag narrows the query to rows this run saves, and the cleanup at the end
        // deletes only those rows.
        const QString run = uniqueTag(QStringLiteral("restart"));
        LiveQueryClient live(backendSettings(), {});
        ParseQuery query(ContractProbe::ClassName);
        query.whereEqualTo(QStringLiteral("run"), run);
        LiveQuerySubscription *subscription = live.subscribe(query);
        LiveQueryLog log;
        log.attach(subscription, this);
        // The spies are attached before the first wait, so the initial connection is counted as
        // the first connected signal.
        QSignalSpy connected(&live, &LiveQueryClient::connected);
        QSignalSpy lost(&live, &LiveQueryClient::errorOccurred);
        QSignalSpy clientReconnected(&live, &LiveQueryClient::reconnected);
        QSignalSpy subscriptionReconnected(subscription, &LiveQuerySubscription::reconnected);
        QVERIFY(waitForTask(subscription->waitUntilSubscribed(std::chrono::seconds(10))).ok());
        QCOMPARE(connected.count(), 1);
        // The first connection is no reconnection.
        QCOMPARE(clientReconnected.count(), 0);
        QCOMPARE(subscriptionReconnected.count(), 0);

        // The restart must first be seen as at least one errorOccurred before the reconnection is
        // checked.
        QVERIFY2(BackendAdmin::restartServer(), qPrintable(BackendAdmin::lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() > 0, 10000);
        // A second connected signal together with the Subscribed state shows that the client
        // reconnected and subscribed again by itself, within 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            connected.count() == 2 && subscription->state() == LiveQuerySubscription::State::Subscribed, 30000);
        // Told once each, so that a subscriber reloads once.
        QTRY_COMPARE_WITH_TIMEOUT(subscriptionReconnected.count(), 1, 10000);
        QCOMPARE(clientReconnected.count(), 1);

        MemorySessionStore store;
        ParseClient client(backendSettings(), store);
        auto object = std::make_shared<ContractProbe>();
        object->setString(QStringLiteral("run"), run);
        object->setTitle(QStringLiteral("after restart"));
        // The row is saved through a separate REST client after the restart; its create event must
        // reach the renewed subscription with the title intact.
        QVERIFY(waitForTask(client.save(object)).ok());
        QTRY_VERIFY2_WITH_TIMEOUT(log.has("create", object->objectId(), "after restart"), qPrintable(log.describe()),
                                  10000);

        BackendAdmin::deleteRows(ContractProbe::ClassName, QJsonObject{{"run", run}});
    }
};

QTEST_GUILESS_MAIN(ParseLiveQueryRestartTest)
#include "parse_live_query_restart_test.moc"
