// The Parse client against the real parse-server on PostgreSQL: objects, queries, users,
// files, cloud functions and failures.
#include "contract_probe.h"

#include "parse/parse_client.h"
#include "parse/session_store.h"
#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <functional>

using namespace parse;
using testsupport::waitForTask;

namespace {

const QString Password = QStringLiteral("Correct-Horse-7");

// Builds an unsaved ContractProbe tagged with this run, so cleanupTestCase's delete by run also
// removes whatever the individual tests save through it.
std::shared_ptr<ContractProbe> probe(const QString &run, const QString &title)
{
    auto object = std::make_shared<ContractProbe>();
    object->setString(QStringLiteral("run"), run);
    object->setTitle(title);
    return object;
}

// Titles keep the order in which the server returned the rows, which the ordered rows of queries
// compare directly without sorting.
QStringList titlesOf(const QList<ObjectPtr> &objects)
{
    QStringList titles;
    for (const auto &probe : objectsAs<ContractProbe>(objects))
        titles.append(probe->title());
    return titles;
}

// Blocks in a nested event loop until the reply finishes. Any network error yields an empty array,
// so a failed download shows up as a mismatch in the byte comparison. The reply is released with
// deleteLater once control returns to an event loop.
QByteArray download(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

} // namespace

using QueryBuilder = std::function<void(ParseQuery &)>;
// Registers the std::function type with Qt's metatype system so queries_data can use it as a QTest
// data column.
Q_DECLARE_METATYPE(QueryBuilder)

class ParseContractTest : public QObject {
    Q_OBJECT

private:
    // Each client is bound to the store it is given. Clients that share a store share the saved
    // session, which the restore, revocation and offline tests use to stand in for a restarted
    // app.
    std::unique_ptr<ParseClient> newClient(SessionStore &store, ClientSettings settings = backendSettings())
    {
        return std::make_unique<ParseClient>(std::move(settings), store);
    }

    // A client signed in as the user.
    std::unique_ptr<ParseClient> signedIn(SessionStore &store, const QString &username)
    {
        auto client = newClient(store);
        // The client is returned whether or not the sign-in worked; the calling test's own checks
        // then show a failed sign-in.
        const auto user = waitForTask(client->logIn(username, Password));
        if (!user.ok())
            qWarning() << "sign-in failed:" << user.error().toString();
        return client;
    }

    MemorySessionStore m_store; // of m_client: signed out
    // Never signs in, so it acts as an anonymous caller. The file, ACL and foreign-write checks
    // compare it with signed-in clients.
    std::unique_ptr<ParseClient> m_client;
    // A unique tag for this run. Every row carries it in run, and the group names, emails and
    // repository url are built from it, so rows from other runs never match the filters and
    // cleanup can find all of them.
    QString m_run;
    QString m_userA, m_userB;
    QString m_userAId, m_userBId;
    // The user ids that cleanupTestCase deletes. cloudFunctionSuccess appends the account it
    // creates, so that account is removed too.
    QStringList m_userIds;

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        QVERIFY2(ContractProbe::setUpBackend(), qPrintable(BackendAdmin::lastError()));
        m_run = uniqueTag(QStringLiteral("contract"));
        m_client = newClient(m_store);
        m_userA = m_run + QStringLiteral("-a@example.com");
        m_userB = m_run + QStringLiteral("-b@example.com");
        const auto a = BackendAdmin::createUser(m_userA, Password);
        const auto b = BackendAdmin::createUser(m_userB, Password);
        // Both admin-created users must exist before their optional ids are dereferenced below.
        QVERIFY2(a && b, qPrintable(BackendAdmin::lastError()));
        m_userAId = *a;
        m_userBId = *b;
        m_userIds = {*a, *b};
        // A user reads the users it works with: A and B share a repository.
        const QStringList repository = BackendAdmin::createRows(
            QStringLiteral("Repository"), {{{"url", QStringLiteral("https://github.com/korvalen/") + m_run}}});
        // Exactly one Repository row is required, because its id becomes the pointer shared by
        // both UserRepository rows.
        QVERIFY2(repository.size() == 1, qPrintable(BackendAdmin::lastError()));
        const QJsonObject repositoryPointer{
            {"__type", "Pointer"}, {"className", "Repository"}, {"objectId", repository.first()}};
        // One link row per user, all pointing at the same repository. These links let a signed-in
        // A or B read the other's _User row in the include and user-query tests.
        for (const QString &id : m_userIds) {
            const QJsonObject owner{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", id}};
            QVERIFY2(BackendAdmin::createRows(QStringLiteral("UserRepository"),
                                              {{{"user", owner}, {"repository", repositoryPointer}}})
                             .size()
                         == 1,
                     qPrintable(BackendAdmin::lastError()));
        }

        // Rows for the query forms: titles a to e.
        auto user = [](const QString &id) {
            // Builds a pointer value in the REST form: __type, className and objectId.
            return QJsonValue(QJsonObject{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", id}});
        };
        // Builds a Date value at noon UTC on the given day of one fixed month. The day is
        // zero-padded to two digits, so 3 becomes "03".
        auto date = [](int day) {
            return QJsonValue(
                QJsonObject{{"__type", "Date"},
                            {"iso", QStringLiteral("2024-03-%1T12:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'))}});
        };
        // All five seeded rows share this group. queries adds it to every filter, so only these
        // rows can match.
        const QString group = m_run + QStringLiteral("-query");
        // Seeded values: count runs 1 to 5 for titles a to e, and flag alternates starting with
        // true. a and b are owned by A, c by B, and only a, b and c have when, on days 1 to 3. d
        // and e have neither owner nor when, and the exists, not-equal-pointer and date rows
        // depend on that.
        const QStringList ids = BackendAdmin::createRows(
            ContractProbe::ClassName,
            {
                {{"run", m_run},
                 {"group", group},
                 {"title", "a"},
                 {"count", 1},
                 {"flag", true},
                 {"when", date(1)},
                 {"owner", user(*a)}},
                {{"run", m_run},
                 {"group", group},
                 {"title", "b"},
                 {"count", 2},
                 {"flag", false},
                 {"when", date(2)},
                 {"owner", user(*a)}},
                {{"run", m_run},
                 {"group", group},
                 {"title", "c"},
                 {"count", 3},
                 {"flag", true},
                 {"when", date(3)},
                 {"owner", user(*b)}},
                {{"run", m_run}, {"group", group}, {"title", "d"}, {"count", 4}, {"flag", false}},
                {{"run", m_run}, {"group", group}, {"title", "e"}, {"count", 5}, {"flag", true}},
            });
        // The code relies on ids following row order: ids[0] is a and ids[4] is e. queries_data,
        // the parent link below and the unreachable-server test all index into it.
        QVERIFY2(ids.size() == 5, qPrintable(BackendAdmin::lastError()));
        m_queryIds = ids;
        // e's parent is a: for the dotted include.
        QVERIFY(
            BackendAdmin::request(
                "PUT", QStringLiteral("classes/ContractProbe/") + ids[4],
                QJsonObject{{"parent",
                             QJsonObject{{"__type", "Pointer"}, {"className", "ContractProbe"}, {"objectId", ids[0]}}}})
                .ok());
    }

    void cleanupTestCase()
    {
        // Without a valid backend, initTestCase stopped before creating anything, so there is
        // nothing to delete.
        if (!TestBackend::get().isValid())
            return;
        // Removes every ContractProbe row tagged with this run, both the seeded rows and those
        // saved by individual tests through probe().
        BackendAdmin::deleteRows(ContractProbe::ClassName, QJsonObject{{"run", m_run}});
        // For each user, the UserRepository links pointing at it are removed first, and then the
        // user itself through the admin users route.
        for (const QString &id : std::as_const(m_userIds)) {
            BackendAdmin::deleteRows(
                QStringLiteral("UserRepository"),
                QJsonObject{{"user", QJsonObject{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", id}}}});
            BackendAdmin::request("DELETE", QStringLiteral("users/") + id);
        }
        BackendAdmin::deleteRows(QStringLiteral("Repository"),
                                 QJsonObject{{"url", QStringLiteral("https://github.com/korvalen/") + m_run}});
    }

    void saveFetchAndDelete()
    {
        // A fixed instant with milliseconds and a UTC-5 offset, so the round trip below tests both
        // sub-second precision and the conversion to UTC.
        const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 123), QTimeZone(-5 * 3600));
        auto object = probe(m_run, QStringLiteral("round trip"));
        object->setInt(QStringLiteral("count"), 7);
        object->setDouble(QStringLiteral("score"), 4.25);
        object->setBool(QStringLiteral("flag"), true);
        object->setDate(QStringLiteral("when"), when);
        object->setValue(QStringLiteral("tags"), QJsonArray{"x", "y"});
        // A pointer-only user built from an id; only its class and id are needed to fill the owner
        // column.
        object->setPointer(QStringLiteral("owner"), *ParseObject::withoutData(ParseUser::ClassName, m_userAId));
        // The first save is a create. Afterwards the object must carry a server id and both
        // timestamps, and have no pending changes.
        const auto saved = waitForTask(m_client->save(object));
        QVERIFY2(saved.ok(), qPrintable(saved.error().toString()));
        QVERIFY(!object->objectId().isEmpty());
        QVERIFY(object->createdAt() && object->updatedAt());
        QVERIFY(!object->isDirty());

        // A fresh pointer-only object fetched by id checks what the server stored, not what object
        // still holds. The cast checks that the client built the ContractProbe subclass for that
        // class name.
        auto loaded = ParseObject::withoutData(ContractProbe::ClassName, object->objectId());
        QVERIFY(waitForTask(m_client->fetch(loaded)).ok());
        QVERIFY(std::dynamic_pointer_cast<ContractProbe>(loaded));
        QCOMPARE(loaded->getString(QStringLiteral("title")), QStringLiteral("round trip"));
        QCOMPARE(loaded->getInt(QStringLiteral("count")), 7);
        QCOMPARE(loaded->getDouble(QStringLiteral("score")), 4.25);
        QCOMPARE(loaded->getBool(QStringLiteral("flag")), true);
        QCOMPARE(loaded->getArray(QStringLiteral("tags")), (QJsonArray{"x", "y"}));
        QCOMPARE(loaded->getPointer(QStringLiteral("owner"))->objectId(), m_userAId);
        // The date comes back to the millisecond, as the same instant in UTC.
        const auto date = loaded->getDate(QStringLiteral("when"));
        QVERIFY(date);
        // QDateTime equality compares instants, not offsets, so the UTC-5 original equals the UTC
        // value read back.
        QCOMPARE(*date, when);
        QCOMPARE(date->time().msec(), 123);
        QCOMPARE(date->timeSpec(), Qt::UTC);
        QCOMPARE(loaded->createdAt(), object->createdAt());

        // An update sends only the changed columns: a change made elsewhere meanwhile survives.
        QVERIFY(BackendAdmin::request("PUT", QStringLiteral("classes/ContractProbe/") + object->objectId(),
                                      QJsonObject{{"count", 99}})
                    .ok());
        // Only title changes here. Sending every column would write count back to 7 and fail the
        // check for 99 below.
        object->setTitle(QStringLiteral("renamed"));
        QCOMPARE(object->dirtyKeys(), QSet<QString>{QStringLiteral("title")});
        QVERIFY(waitForTask(m_client->save(object)).ok());
        // An update must move updatedAt strictly past createdAt.
        QVERIFY(object->updatedAt() > object->createdAt());
        QVERIFY(waitForTask(m_client->fetch(loaded)).ok());
        QCOMPARE(loaded->getString(QStringLiteral("title")), QStringLiteral("renamed"));
        QCOMPARE(loaded->getInt(QStringLiteral("count")), 99);

        // After the delete, the same fetch must fail with ObjectNotFound, not succeed with an
        // empty object.
        QVERIFY(waitForTask(m_client->deleteObject(object)).ok());
        const auto gone = waitForTask(m_client->fetch(loaded));
        QVERIFY(!gone.ok());
        QCOMPARE(gone.error().code, int(ParseError::ObjectNotFound));
    }

    void nullAndUnsetReadAsAbsent()
    {
        // Seeds a row whose title is stored as an explicit JSON null. The client must report it as
        // absent, exactly like a key that was never set.
        const QStringList ids = BackendAdmin::createRows(
            ContractProbe::ClassName,
            {{{"run", m_run}, {"group", m_run + "-null"}, {"title", QJsonValue::Null}, {"count", 1}}});
        QCOMPARE(ids.size(), 1);
        auto object = ParseObject::withoutData(ContractProbe::ClassName, ids[0]);
        QVERIFY(waitForTask(m_client->fetch(object)).ok());
        QVERIFY(!object->has(QStringLiteral("title")));
        QVERIFY(!object->getString(QStringLiteral("title")));

        // The unset must reach the server as a removal of the column: a fresh fetch lacks count,
        // and a whereExists count over the group finds zero rows. valueOr(-1) makes a failed count
        // show up as -1 instead of a false 0.
        object->unset(QStringLiteral("count"));
        QVERIFY(waitForTask(m_client->save(object)).ok());
        auto loaded = ParseObject::withoutData(ContractProbe::ClassName, ids[0]);
        QVERIFY(waitForTask(m_client->fetch(loaded)).ok());
        QVERIFY(!loaded->has(QStringLiteral("count")));
        ParseQuery withCount(ContractProbe::ClassName);
        withCount.whereEqualTo(QStringLiteral("group"), m_run + "-null").whereExists(QStringLiteral("count"));
        QCOMPARE(waitForTask(m_client->count(withCount)).valueOr(-1), 0);
    }

    // Two refusals: a string in the numeric count column gives IncorrectType, and a column the
    // class does not accept gives OperationForbidden.
    void refusedSaveRestoresTheOldValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("wrong type") << "count" << QJsonValue("seven") << int(ParseError::IncorrectType);
        QTest::newRow("column the class does not allow")
            << "undeclared" << QJsonValue("x") << int(ParseError::OperationForbidden);
    }

    void refusedSaveRestoresTheOldValues()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, code);
        // A saved baseline, with title "before" and count 3, that the refused save must fall back
        // to.
        auto object = probe(m_run, QStringLiteral("before"));
        object->setInt(QStringLiteral("count"), 3);
        QVERIFY(waitForTask(m_client->save(object)).ok());

        object->setTitle(QStringLiteral("after"));
        object->setValue(key, value);
        // The refused update carries a valid change (title) together with the bad one. The whole
        // save fails, both local changes are rolled back, and nothing is left dirty.
        const auto refused = waitForTask(m_client->save(object));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().code, code);
        QVERIFY(refused.error().httpStatus >= 400);
        QVERIFY(!refused.error().message.isEmpty());
        QCOMPARE(object->title(), QStringLiteral("before"));
        QCOMPARE(object->getInt(QStringLiteral("count")), 3);
        QVERIFY(!object->has(QStringLiteral("undeclared")));
        QVERIFY(!object->isDirty());

        // A refused create stays new.
        auto fresh = probe(m_run, QStringLiteral("never"));
        fresh->setValue(key, value);
        QVERIFY(!waitForTask(m_client->save(fresh)).ok());
        QVERIFY(fresh->isNew());
        QCOMPARE(fresh->title(), QStringLiteral("never"));
    }

    // Each row adds conditions on top of the group filter that queries applies, and lists the
    // titles it expects. Unordered rows are compared after sorting.
    void queries_data()
    {
        QTest::addColumn<QueryBuilder>("build");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ordered");
        // Data functions run after initTestCase, so m_userAId and m_queryIds are already filled
        // here.
        const auto userA = ParseObject::withoutData(ParseUser::ClassName, m_userAId);
        const QStringList ids = m_queryIds;
        // Noon UTC on day 3, the same instant as c's when. Less-than therefore gives a and b, and
        // greater-or-equal gives only c. d and e have no when and match neither.
        const QDateTime march3(QDate(2024, 3, 3), QTime(12, 0), Qt::UTC);

        QTest::newRow("equal") << QueryBuilder([](ParseQuery &q) { q.whereEqualTo("title", "c"); }) << QStringList{"c"}
                               << false;
        QTest::newRow("equal number and bool")
            << QueryBuilder([](ParseQuery &q) { q.whereEqualTo("flag", true).whereEqualTo("count", 3); })
            << QStringList{"c"} << false;
        QTest::newRow("not equal") << QueryBuilder([](ParseQuery &q) { q.whereNotEqualTo("title", "c"); })
                                   << QStringList{"a", "b", "d", "e"} << false;
        // userA is captured by value, so the shared pointer keeps the user alive until the row
        // runs after this function has returned.
        QTest::newRow("equal pointer") << QueryBuilder([userA](ParseQuery &q) { q.whereEqualTo("owner", *userA); })
                                       << QStringList{"a", "b"} << false;
        // On PostgreSQL too, rows without the pointer count as not equal.
        QTest::newRow("not equal pointer")
            << QueryBuilder([userA](ParseQuery &q) { q.whereNotEqualTo("owner", *userA); })
            << QStringList{"c", "d", "e"} << false;
        // By seeding order, ids[1] and ids[3] are rows b and d.
        QTest::newRow("contained in") << QueryBuilder([ids](ParseQuery &q) {
            q.whereContainedIn("objectId", QStringList{ids[1], ids[3]});
        }) << QStringList{"b", "d"} << false;
        QTest::newRow("less than") << QueryBuilder([](ParseQuery &q) { q.whereLessThan("count", 3); })
                                   << QStringList{"a", "b"} << false;
        QTest::newRow("greater or equal")
            << QueryBuilder([](ParseQuery &q) { q.whereGreaterThanOrEqualTo("count", 4); }) << QStringList{"d", "e"}
            << false;
        // Two conditions on one key combine as a range: 2 <= count < 4 keeps b (2) and c (3).
        QTest::newRow("range") << QueryBuilder(
            [](ParseQuery &q) { q.whereGreaterThanOrEqualTo("count", 2).whereLessThan("count", 4); })
                               << QStringList{"b", "c"} << false;
        QTest::newRow("date before") << QueryBuilder([march3](ParseQuery &q) { q.whereLessThan("when", march3); })
                                     << QStringList{"a", "b"} << false;
        QTest::newRow("date from") << QueryBuilder([march3](ParseQuery &q) {
            q.whereGreaterThanOrEqualTo("when", march3);
        }) << QStringList{"c"} << false;
        // Only a, b and c were seeded with an owner.
        QTest::newRow("exists") << QueryBuilder([](ParseQuery &q) { q.whereExists("owner"); })
                                << QStringList{"a", "b", "c"} << false;
        QTest::newRow("ascending") << QueryBuilder([](ParseQuery &q) { q.orderByAscending("count"); })
                                   << QStringList{"a", "b", "c", "d", "e"} << true;
        QTest::newRow("descending") << QueryBuilder([](ParseQuery &q) { q.orderByDescending("title"); })
                                    << QStringList{"e", "d", "c", "b", "a"} << true;
        // Ascending flag puts false (b, d) before true (a, c, e). Within each group, descending
        // count gives d(4), b(2), then e(5), c(3), a(1).
        QTest::newRow("several keys") << QueryBuilder(
            [](ParseQuery &q) { q.orderByAscending("flag").addDescending("count"); })
                                      << QStringList{"d", "b", "e", "c", "a"} << true;
        // A limit of 2 after descending count keeps the two highest rows: e (5) and d (4).
        QTest::newRow("limit") << QueryBuilder([](ParseQuery &q) { q.orderByDescending("count").setLimit(2); })
                               << QStringList{"e", "d"} << true;
        // Skipping 3 on ascending count drops a, b and c, leaving d and e.
        QTest::newRow("skip") << QueryBuilder([](ParseQuery &q) { q.orderByAscending("count").setSkip(3); })
                              << QStringList{"d", "e"} << true;
    }

    void queries()
    {
        QFETCH(QueryBuilder, build);
        QFETCH(QStringList, expected);
        QFETCH(bool, ordered);
        ParseQuery query(ContractProbe::ClassName);
        // Restricts results to the five seeded rows, whatever else other tests saved under this
        // run.
        query.whereEqualTo(QStringLiteral("group"), m_run + QStringLiteral("-query"));
        build(query);
        const auto rows = waitForTask(m_client->find(query));
        QVERIFY2(rows.ok(), qPrintable(rows.error().toString()));
        QStringList titles = titlesOf(rows.value());
        // Unordered rows sort the titles, so only which rows came back is compared.
        if (!ordered)
            titles.sort();
        QCOMPARE(titles, expected);
        const auto counted = waitForTask(m_client->count(query));
        QVERIFY(counted.ok());
        // With a limit or skip, expected holds one page only, so the count is compared only when
        // neither is set.
        if (!query.limit() && !query.skip())
            QCOMPARE(counted.value(), expected.size());
    }

    void includeGivesWholeTypedObjects()
    {
        // Users are readable by signed-in users only.
        MemorySessionStore store;
        // Signed in as B, the test reaches A's user record through e's parent. This works because
        // of the shared repository link made in initTestCase.
        auto client = signedIn(store, m_userB);
        ParseQuery query(ContractProbe::ClassName);
        query.whereEqualTo(QStringLiteral("group"), m_run + QStringLiteral("-query"))
            .whereEqualTo(QStringLiteral("title"), "e");
        // Without include, parent arrives as a pointer only: the object exists but has no data,
        // and its title reads empty.
        const auto bare = waitForTask(client->first(query));
        QVERIFY(bare.ok() && bare.value());
        const auto bareParent = std::dynamic_pointer_cast<ContractProbe>(bare.value())->parent();
        QVERIFY(bareParent);
        QVERIFY(!bareParent->isDataAvailable());
        QCOMPARE(bareParent->title(), QString());

        // The dotted path loads a in full and, inside it, a's owner, which must come back typed as
        // ProbeUser.
        query.include(QStringLiteral("parent.owner")).include(QStringLiteral("owner"));
        const auto row = waitForTask(client->first(query));
        QVERIFY2(row.ok(), qPrintable(row.error().toString()));
        QVERIFY(row.value());
        const auto parent = std::dynamic_pointer_cast<ContractProbe>(row.value())->parent();
        QVERIFY(parent);
        QCOMPARE(parent->title(), QStringLiteral("a"));
        const auto owner = parent->getPointerAs<ProbeUser>(QStringLiteral("owner"));
        QVERIFY(owner);
        QCOMPARE(owner->username(), m_userA);

        // fetch takes includes too.
        auto fetched = ParseObject::withoutData(ContractProbe::ClassName, row.value()->objectId());
        // The include list passed to fetch expands parent the same way a query include does.
        QVERIFY(waitForTask(client->fetch(fetched, {QStringLiteral("parent")})).ok());
        QCOMPARE(fetched->getPointerAs<ContractProbe>(QStringLiteral("parent"))->title(), QStringLiteral("a"));
    }

    void usersAreQueriedAndFetchedLikeOtherClasses()
    {
        MemorySessionStore store;
        auto client = signedIn(store, m_userB);
        ParseQuery query(ParseUser::ClassName);
        // Both usernames are allowed but B is excluded, so only A can remain.
        query.whereContainedIn(QStringLiteral("username"), QStringList{m_userA, m_userB})
            .whereNotEqualTo(QStringLiteral("username"), m_userB);
        const auto users = waitForTask(client->find(query));
        QVERIFY2(users.ok(), qPrintable(users.error().toString()));
        const auto typed = objectsAs<ProbeUser>(users.value());
        QCOMPARE(typed.size(), 1);
        QCOMPARE(typed.first()->objectId(), m_userAId);
        // A user read by someone else must not expose a session token.
        QVERIFY(typed.first()->sessionToken().isEmpty());

        auto fetched = ParseObject::withoutData(ParseUser::ClassName, m_userBId);
        QVERIFY(waitForTask(client->fetch(fetched)).ok());
        // fetch must fill the username of a pointer-only user, just as it fills the columns of
        // other classes.
        QCOMPARE(std::static_pointer_cast<ProbeUser>(fetched)->username(), m_userB);
    }

    void findAllPagesPastTheDefaultLimit()
    {
        const QString group = m_run + QStringLiteral("-many");
        QList<QJsonObject> rows;
        // 130 rows, more than the 100-row first page, with count i % 7, so counts 0 to 6 repeat
        // and the sort order alone does not single out any row.
        for (int i = 0; i < 130; ++i)
            rows.append(
                {{"run", m_run}, {"group", group}, {"title", QStringLiteral("row %1").arg(i)}, {"count", i % 7}});
        const QStringList created = BackendAdmin::createRows(ContractProbe::ClassName, rows);
        QCOMPARE(created.size(), 130);
        ParseQuery query(ContractProbe::ClassName);
        query.whereEqualTo(QStringLiteral("group"), group);

        QCOMPARE(waitForTask(m_client->find(query)).value().size(), 100); // the server's default limit
        QCOMPARE(waitForTask(m_client->count(query)).valueOr(-1), 130);

        auto idsOf = [](const QList<ObjectPtr> &objects) {
            QStringList ids;
            for (const auto &object : objects)
                ids.append(object->objectId());
            return ids;
        };
        QStringList expected = created;
        expected.sort();

        // findAll must return every row exactly once. Sorting the ids lets them be compared with
        // the created ids whatever the paging order.
        const auto byId = waitForTask(m_client->findAll(query));
        QVERIFY(byId.ok());
        QStringList ids = idsOf(byId.value());
        QCOMPARE(ids.size(), 130);
        ids.sort();
        QCOMPARE(ids, expected);

        // The copy keeps the group filter. With a page size of 40, 130 rows need four pages, and
        // the result is still expected to hold all 130 rows despite setLimit(5).
        ParseQuery ordered = query;
        ordered.orderByDescending(QStringLiteral("count")).setLimit(5);
        const auto byOrder = waitForTask(m_client->findAll(ordered, 40));
        QVERIFY(byOrder.ok());
        ids = idsOf(byOrder.value());
        QCOMPARE(ids.size(), 130);
        // The order must hold across page borders: each count is at most the one before it.
        for (qsizetype i = 1; i < byOrder.value().size(); ++i)
            QVERIFY(byOrder.value()[i - 1]->getInt("count") >= byOrder.value()[i]->getInt("count"));
        ids.sort();
        QCOMPARE(ids, expected);
    }

    void fileUploadThenDownload()
    {
        // Twelve bytes including a NUL and a high byte, so the explicit length is required and any
        // text conversion in transit would break the comparison.
        const QByteArray bytes("probe\0bytes\xff", 12);
        // Uploads need a signed-in user.
        const auto anonymous =
            waitForTask(m_client->uploadFile(QStringLiteral("a.png"), bytes, QStringLiteral("image/png")));
        // Without a signed-in user, the upload is refused with FileSaveError.
        QVERIFY(!anonymous.ok());
        QCOMPARE(anonymous.error().code, int(ParseError::FileSaveError));

        MemorySessionStore store;
        auto client = signedIn(store, m_userA);
        // The backend takes pictures only.
        const auto file =
            waitForTask(client->uploadFile(QStringLiteral("probe-note.png"), bytes, QStringLiteral("image/png")));
        QVERIFY2(file.ok(), qPrintable(file.error().toString()));
        // The stored name only has to end with the requested name, since the server may add to it.
        QVERIFY(file.value().name.endsWith(QStringLiteral("probe-note.png")));
        QCOMPARE(download(file.value().url), bytes);

        auto object = probe(m_run, QStringLiteral("with file"));
        // The file is saved into a column by the signed-out m_client, then read back and compared
        // to the file value returned by the upload.
        object->setFile(QStringLiteral("attachment"), file.value());
        QVERIFY(waitForTask(m_client->save(object)).ok());
        auto loaded = ParseObject::withoutData(ContractProbe::ClassName, object->objectId());
        QVERIFY(waitForTask(m_client->fetch(loaded)).ok());
        QCOMPARE(loaded->getFile(QStringLiteral("attachment")), file.value());

        // A blank name with no content type must be refused.
        QVERIFY(!waitForTask(client->uploadFile(QStringLiteral(" "), bytes, {})).ok());
    }

    void cloudFunctionSuccess()
    {
        const QString email = m_run + QStringLiteral("-signup@example.com");
        // Creates an account through a cloud function instead of the admin API. The login that
        // follows shows the account accepts the given password.
        const auto answer = waitForTask(m_client->callFunction(
            QStringLiteral("signUp"),
            {{"email", email}, {"password", Password}, {"displayName", QStringLiteral("Signed Up")}}));
        QVERIFY2(answer.ok(), qPrintable(answer.error().toString()));
        QVERIFY(answer.value().isObject());
        MemorySessionStore store;
        auto client = newClient(store);
        const auto user = waitForTask(client->logIn(email, Password));
        QVERIFY2(user.ok(), qPrintable(user.error().toString()));
        // Recorded so that cleanupTestCase deletes this account as well.
        m_userIds.append(user.value()->objectId());
    }

    void cloudFunctionError()
    {
        // A call to a function that does not exist must yield ScriptFailed, HTTP 400 and the
        // server's message.
        const auto answer = waitForTask(m_client->callFunction(QStringLiteral("noSuchFunction"), {{"x", 1}}));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code, int(ParseError::ScriptFailed));
        QCOMPARE(answer.error().httpStatus, 400);
        QVERIFY2(answer.error().message.contains(QStringLiteral("Invalid function")),
                 qPrintable(answer.error().message));
    }

    void logInRestoreAndLogOut()
    {
        MemorySessionStore store;
        auto client = newClient(store);
        // Counts currentUserChanged emissions; the login below must emit exactly one.
        QSignalSpy changed(client.get(), &ParseClient::currentUserChanged);
        const auto user = waitForTask(client->logIn(m_userA, Password));
        QVERIFY2(user.ok(), qPrintable(user.error().toString()));
        QCOMPARE(changed.count(), 1);
        QVERIFY(std::dynamic_pointer_cast<ProbeUser>(user.value()));
        QCOMPARE(client->currentUser(), user.value());
        QCOMPARE(user.value()->objectId(), m_userAId);
        QCOMPARE(user.value()->username(), m_userA);
        const QString token = user.value()->sessionToken();
        QVERIFY(!token.isEmpty());
        // The store must hold the token but never the password. blob is kept so the old session
        // can be replayed after logout.
        const QByteArray blob = waitForTask(store.read()).value_or(QByteArray());
        QVERIFY(blob.contains(token.toUtf8()));
        QVERIFY(!blob.contains(Password.toUtf8()));

        // A new client with the same store is signed in without a request.
        auto restoredClient = newClient(store);
        const auto restored = waitForTask(restoredClient->restoreSession());
        QVERIFY(restored);
        QVERIFY(std::dynamic_pointer_cast<ProbeUser>(restored));
        QCOMPARE(restored->objectId(), m_userAId);
        QCOMPARE(restored->sessionToken(), token);

        // Fetching the current user keeps the session; saving it stores the new columns.
        const auto fetched = waitForTask(restoredClient->fetchCurrentUser());
        QVERIFY2(fetched.ok(), qPrintable(fetched.error().toString()));
        // QCOMPARE on the shared pointers checks identity: fetchCurrentUser refreshes the restored
        // object in place instead of replacing it.
        QCOMPARE(fetched.value(), restored);
        QCOMPARE(restored->sessionToken(), token);
        QCOMPARE(restored->email(), m_userA);
        std::static_pointer_cast<ProbeUser>(restored)->setDisplayName(QStringLiteral("Ann Probe"));
        // Saving the current user must keep the token and write the new column to the store, as a
        // third client restoring from that store shows.
        QVERIFY(waitForTask(restoredClient->save(restored)).ok());
        QCOMPARE(restored->sessionToken(), token);
        auto third = newClient(store);
        QCOMPARE(std::static_pointer_cast<ProbeUser>(waitForTask(third->restoreSession()))->displayName(),
                 QStringLiteral("Ann Probe"));

        // Another user cannot change this one.
        MemorySessionStore otherStore;
        auto other = signedIn(otherStore, m_userB);
        // A pointer-only object for A, saved through B's client: the server must refuse to write
        // another user's row.
        auto foreign = ParseObject::withoutData(ParseUser::ClassName, m_userAId);
        foreign->setString(QStringLiteral("displayName"), QStringLiteral("forged"));
        QVERIFY(!waitForTask(other->save(foreign)).ok());

        // Signing out ends the session at the server and here.
        QVERIFY(waitForTask(restoredClient->logOut()).ok());
        QVERIFY(!restoredClient->currentUser());
        QVERIFY(!waitForTask(store.read()));
        // Replaying the pre-logout blob into a new store restores the session locally, but the
        // server rejects the ended session as invalid.
        MemorySessionStore oldStore;
        QVERIFY(waitForTask(oldStore.write(blob)));
        auto stale = newClient(oldStore);
        QVERIFY(waitForTask(stale->restoreSession()));
        const auto refused = waitForTask(stale->fetchCurrentUser());
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().isInvalidSession());
    }

    void wrongPasswordIsRefused_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        // An unknown user and an empty password can be reported with different codes, which is why
        // the test accepts either ObjectNotFound or PasswordMissing.
        QTest::newRow("wrong password") << m_userA << "Wrong-Horse-7";
        QTest::newRow("unknown user") << m_run + "-nobody@example.com" << Password;
        QTest::newRow("empty password") << m_userA << "";
    }

    void wrongPasswordIsRefused()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        MemorySessionStore store;
        auto client = newClient(store);
        QSignalSpy changed(client.get(), &ParseClient::currentUserChanged);
        const auto user = waitForTask(client->logIn(username, password));
        QVERIFY(!user.ok());
        QVERIFY(user.error().code == ParseError::ObjectNotFound || user.error().code == ParseError::PasswordMissing);
        QVERIFY(!user.error().message.isEmpty());
        // A failed login must leave no current user, emit no change and write nothing to the
        // store.
        QVERIFY(!client->currentUser());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!waitForTask(store.read()));
    }

    void revokedSessionIsInvalid()
    {
        MemorySessionStore store;
        auto client = signedIn(store, m_userB);
        QVERIFY(client->currentUser());
        // The session is revoked at the server only; the store still holds the old token.
        QVERIFY2(BackendAdmin::revokeSession(client->sessionToken()), qPrintable(BackendAdmin::lastError()));

        auto restarted = newClient(store);
        // restoreSession succeeds from the store alone. Only the server round trip reveals the
        // revocation, after which the client has no user and the store is empty.
        QVERIFY(waitForTask(restarted->restoreSession()));
        const auto checked = waitForTask(restarted->fetchCurrentUser());
        QVERIFY(!checked.ok());
        QVERIFY(checked.error().isInvalidSession());
        QVERIFY(!checked.error().isConnectionFailure());
        QVERIFY(!restarted->currentUser());
        QVERIFY(!waitForTask(store.read()));
    }

    void requestsCarryTheSession()
    {
        MemorySessionStore store;
        auto client = signedIn(store, m_userA);
        auto privateRow = probe(m_run, QStringLiteral("private"));
        privateRow->setString(QStringLiteral("group"), m_run + QStringLiteral("-private"));
        // An ACL keyed by A's id that grants A read and write and nobody else, so signed-out
        // clients can neither find nor change the row.
        privateRow->setValue(QStringLiteral("ACL"),
                             QJsonObject{{m_userAId, QJsonObject{{"read", true}, {"write", true}}}});
        QVERIFY(waitForTask(client->save(privateRow)).ok());

        ParseQuery query(ContractProbe::ClassName);
        query.whereEqualTo(QStringLiteral("group"), m_run + QStringLiteral("-private"));
        QCOMPARE(waitForTask(client->find(query)).value().size(), 1);
        QCOMPARE(waitForTask(m_client->find(query)).value().size(), 0); // signed out
        auto copy = ParseObject::withoutData(ContractProbe::ClassName, privateRow->objectId());
        copy->setString(QStringLiteral("title"), QStringLiteral("stolen"));
        // A pointer-only copy saved by the signed-out client must not be able to write the row.
        QVERIFY(!waitForTask(m_client->save(copy)).ok());
    }

    void refusedKeysAndAddresses_data()
    {
        QTest::addColumn<QString>("clientKey");
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<int>("httpStatus");
        // The real server answers a wrong client key with 403. The plain-http address elsewhere is
        // expected to fail with httpStatus 0, meaning no HTTP status was received.
        QTest::newRow("wrong client key") << "not-the-key" << TestBackend::get().serverUrl << 403;
        QTest::newRow("plain http elsewhere")
            << TestBackend::get().clientKey << "http://backend.example.com/parse" << 0;
    }

    void refusedKeysAndAddresses()
    {
        QFETCH(QString, clientKey);
        QFETCH(QString, serverUrl);
        QFETCH(int, httpStatus);
        ClientSettings settings = backendSettings();
        settings.clientKey = clientKey;
        settings.serverUrl = QUrl(serverUrl);
        MemorySessionStore store;
        auto client = newClient(store, settings);
        const auto rows = waitForTask(client->find(ParseQuery(ContractProbe::ClassName)));
        QVERIFY(!rows.ok());
        // Every refusal must carry a message, and logging in must fail the same way as the query.
        QCOMPARE(rows.error().httpStatus, httpStatus);
        QVERIFY(!rows.error().message.isEmpty());
        QVERIFY(!waitForTask(client->logIn(m_userA, Password)).ok());
    }

    void unreachableServerIsReportedLikeARefusal()
    {
        ClientSettings settings = backendSettings();
        // The port comes from closedPort, so connections fail without any HTTP answer.
        settings.serverUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/parse").arg(BackendAdmin::closedPort()));

        // A signed-in session restored while the server cannot be reached.
        MemorySessionStore store;
        // Signs in against the real backend only to fill store. The returned client is discarded,
        // and the next client reuses that session against the unreachable address.
        signedIn(store, m_userA);
        auto client = newClient(store, settings);
        // restoreSession sends no request, so it succeeds even with the server out of reach.
        QVERIFY(waitForTask(client->restoreSession()));

        const auto rows = waitForTask(client->find(ParseQuery(ContractProbe::ClassName)));
        QVERIFY(!rows.ok());
        QVERIFY(rows.error().isConnectionFailure());
        QCOMPARE(rows.error().httpStatus, 0);
        QVERIFY(!rows.error().message.isEmpty());

        // A pointer-only copy of a. The failed save must roll back the local title and leave
        // nothing dirty, just as a refused save does.
        auto object = ParseObject::withoutData(ContractProbe::ClassName, m_queryIds[0]);
        object->setString(QStringLiteral("title"), QStringLiteral("offline"));
        QVERIFY(!waitForTask(client->save(object)).ok());
        QVERIFY(!object->has(QStringLiteral("title")));
        QVERIFY(!object->isDirty());

        const auto checked = waitForTask(client->fetchCurrentUser());
        QVERIFY(checked.error().isConnectionFailure());
        QVERIFY(client->currentUser()); // unreachable is not invalid: the session stays
        QVERIFY(waitForTask(store.read()));

        // Cloud calls and uploads fail as well when the server cannot be reached.
        QVERIFY(!waitForTask(client->callFunction(QStringLiteral("anything"))).ok());
        QVERIFY(!waitForTask(client->uploadFile(QStringLiteral("a.txt"), "a", QStringLiteral("text/plain"))).ok());

        // Signing out forgets the session here although the server cannot be told.
        const auto loggedOut = waitForTask(client->logOut());
        // logOut reports the connection failure, yet the local session is still cleared.
        QVERIFY(loggedOut.error().isConnectionFailure());
        QVERIFY(!client->currentUser());
        QVERIFY(!waitForTask(store.read()));
    }

    void passwordResetRequest()
    {
        const auto requested = waitForTask(m_client->requestPasswordReset(m_userA));
        QVERIFY2(requested.ok(), qPrintable(requested.error().toString()));
        // The backend writes each mail as one JSON line.
        auto mailed = [this] {
            // A missing or unreadable log counts as not mailed yet, so the surrounding retry keeps
            // polling.
            QFile log(TestBackend::get().mailLog);
            if (!log.open(QIODevice::ReadOnly))
                return false;
            // Each line is parsed on its own. An empty or unparsable line gives an empty object,
            // which simply does not match.
            for (const QByteArray &line : log.readAll().split('\n')) {
                const QJsonObject mail = QJsonDocument::fromJson(line).object();
                // The account's verification mail went to the same address at sign-up.
                if (mail.value(QStringLiteral("to")).toString() == m_userA
                    && mail.value(QStringLiteral("subject")).toString().startsWith(QStringLiteral("Password Reset")))
                    return true;
            }
            return false;
        };
        // Retries mailed until it returns true or 10000 ms have passed.
        QTRY_VERIFY_WITH_TIMEOUT(mailed(), 10000);
    }

private:
    // Ids of rows a to e in seeding order, set in initTestCase.
    QStringList m_queryIds;
};

// Runs the suite without a GUI application object. The moc include supplies the Q_OBJECT code for
// the class defined in this file.
QTEST_GUILESS_MAIN(ParseContractTest)
#include "parse_contract_test.moc"
