// The Parse client's pure parts: value encoding, objects and their changes, query encoding,
// the registry and the address policy. No server.
#include "parse/json_codec.h"
#include "parse/object_registry.h"
#include "parse/parse_object.h"
#include "parse/parse_query.h"
#include "parse/parse_user.h"
#include "parse/rest_transport.h"
#include "parse/result.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <functional>

using namespace parse;

namespace {

// JSON written with single quotes, to keep the fixtures readable.
QJsonObject json(const char *text)
{
    // Every single quote becomes a double quote, so a fixture cannot contain a literal apostrophe.
    // Text that fails to parse gives a null document, and its object() is empty, so a typo in a
    // fixture reads as {}.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// This class is registered for "Probe" in init(), so decoding a "Probe" row or pointer is expected
// to produce this type.
class TypedProbe : public ParseObject {
public:
    TypedProbe() : ParseObject(QStringLiteral("Probe")) {}
};

// This class is registered for the user class, so pointers to users can be checked for the typed
// result.
class TypedUser : public ParseUser {};

} // namespace

using QueryBuilder = std::function<void(ParseQuery &)>;
// QTest data columns need a registered metatype, and that includes std::function.
Q_DECLARE_METATYPE(QueryBuilder)

class ParseUnitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // init() and cleanup() run around every test function. The registry is global, so each test
    // starts with both registrations. A test that unregisters one, as
    // registryFallsBackToPlainObjects does, cannot affect the tests after it.
    void init()
    {
        ObjectRegistry::registerSubclass<TypedProbe>(QStringLiteral("Probe"));
        ObjectRegistry::registerSubclass<TypedUser>(ParseUser::ClassName);
    }
    void cleanup()
    {
        ObjectRegistry::unregisterSubclass(QStringLiteral("Probe"));
        ObjectRegistry::unregisterSubclass(ParseUser::ClassName);
    }

    void datesAreUtcWithMilliseconds()
    {
        // This is 01:59:58.007 at UTC+2, which is 23:59:58.007 UTC on the previous day. The
        // encoded iso text must show that conversion, with exactly three millisecond digits and a
        // Z suffix.
        const QDateTime local(QDate(2024, 2, 29), QTime(1, 59, 58, 7), QTimeZone(2 * 3600));
        const QJsonObject encoded = codec::encodeDate(local);
        QCOMPARE(encoded, json("{'__type':'Date','iso':'2024-02-28T23:59:58.007Z'}"));
        const auto decoded = codec::decodeDate(encoded);
        QVERIFY(decoded);
        // QDateTime equality compares instants, so the decoded UTC value equals the +2 original.
        // The next line checks separately that the spec really is UTC.
        QCOMPARE(*decoded, local);
        QCOMPARE(decoded->timeSpec(), Qt::UTC);
        // A bare ISO string, as used for createdAt, decodes to the same value as the Date object.
        QCOMPARE(codec::decodeDate(QStringLiteral("2024-02-28T23:59:58.007Z")), decoded);
        // Null, text that is not a date, and an object whose __type is not Date all decode to
        // nothing rather than to an invalid date.
        QVERIFY(!codec::decodeDate(QJsonValue::Null));
        QVERIFY(!codec::decodeDate(QStringLiteral("yesterday")));
        QVERIFY(!codec::decodeDate(json("{'__type':'File','iso':'2024-02-28T23:59:58.007Z'}")));
    }

    void gettersReadAbsentNullAndOtherTypesAsNone()
    {
        ParseObject object(QStringLiteral("Probe"));
        object.setFromJson(json("{'objectId':'a1','createdAt':'2024-01-02T03:04:05.678Z',"
                                "            'title':null,'whole':4,'real':4.5,'text':'x','flag':false,"
                                "            'file':{'__type':'File','name':'f_a.png','url':'http://h/f_a.png'}}"));
        QCOMPARE(object.objectId(), QStringLiteral("a1"));
        QCOMPARE(object.createdAt()->time().msec(), 678);
        // A column stored as JSON null counts as absent for has() and for the getters.
        QVERIFY(!object.has(QStringLiteral("title")));
        QVERIFY(!object.getString(QStringLiteral("title")));
        QVERIFY(!object.getString(QStringLiteral("missing")));
        QCOMPARE(object.getInt(QStringLiteral("whole")), 4);
        // An integral number can also be read as a double. A fractional one or text cannot be read
        // as an integer, as the next two checks show.
        QCOMPARE(object.getDouble(QStringLiteral("whole")), 4.0);
        QVERIFY(!object.getInt(QStringLiteral("real")));
        QVERIFY(!object.getInt(QStringLiteral("text")));
        QCOMPARE(object.getBool(QStringLiteral("flag")), false);
        QCOMPARE(object.getFile(QStringLiteral("file"))->name, QStringLiteral("f_a.png"));
        QVERIFY(!object.getFile(QStringLiteral("text")));
        // keys() lists only data columns. objectId, createdAt and the null title are left out, and
        // the remaining keys come back in sorted order.
        QCOMPARE(object.keys(), (QStringList{"file", "flag", "real", "text", "whole"}));
    }

    void pointersComeBackTyped()
    {
        // A row with an included pointer whose own pointer was included too (a dotted include),
        // and one that was not included.
        const auto row = ParseObject::fromJson(
            QStringLiteral("Probe"),
            json("{'objectId':'r1',"
                 "            'parent':{'__type':'Object','className':'Probe','objectId':'p1','title':'parent',"
                 "                      "
                 "'owner':{'__type':'Object','className':'_User','objectId':'u1','username':'ann'}},"
                 "            'other':{'__type':'Pointer','className':'Probe','objectId':'p2'}}"));
        // The registry makes the row itself typed, because "Probe" is registered in init().
        QVERIFY(std::dynamic_pointer_cast<TypedProbe>(row));
        const auto parent = row->getPointerAs<TypedProbe>(QStringLiteral("parent"));
        QVERIFY(parent);
        // An object with __type 'Object' is an included pointer, so its columns are available. A
        // bare __type 'Pointer' carries only class and id, which is why `other` below reports no
        // data.
        QVERIFY(parent->isDataAvailable());
        QCOMPARE(parent->getString(QStringLiteral("title")), QStringLiteral("parent"));
        // The pointer nested inside the included parent is typed as well, through the user class
        // registration.
        const auto owner = parent->getPointerAs<TypedUser>(QStringLiteral("owner"));
        QVERIFY(owner);
        QCOMPARE(owner->username(), QStringLiteral("ann"));
        const auto other = row->getPointerAs<TypedProbe>(QStringLiteral("other"));
        QVERIFY(other);
        QCOMPARE(other->objectId(), QStringLiteral("p2"));
        QVERIFY(!other->isDataAvailable());
        QVERIFY(!other->has(QStringLiteral("title")));
        QVERIFY(!row->getPointer(QStringLiteral("missing")));
    }

    void registryFallsBackToPlainObjects()
    {
        // An unregistered class name still yields an object, a plain one that keeps the requested
        // class name.
        QVERIFY(!std::dynamic_pointer_cast<TypedProbe>(ObjectRegistry::create(QStringLiteral("Unknown"))));
        QCOMPARE(ObjectRegistry::create(QStringLiteral("Unknown"))->className(), QStringLiteral("Unknown"));
        ObjectRegistry::unregisterSubclass(ParseUser::ClassName);
        // Even with no registration, the user class is expected to come back as a ParseUser.
        QVERIFY(std::dynamic_pointer_cast<ParseUser>(ObjectRegistry::create(ParseUser::ClassName)));
        // A factory that makes the wrong class must not turn one class into another.
        ObjectRegistry::registerSubclass(QStringLiteral("Other"), [] { return std::make_shared<TypedProbe>(); });
        // The factory returns a TypedProbe, whose own constructor names "Probe", yet the created
        // object must report the name it was created under.
        QCOMPARE(ObjectRegistry::create(QStringLiteral("Other"))->className(), QStringLiteral("Other"));
        // This registration is removed here because cleanup() only removes "Probe" and the user
        // class.
        ObjectRegistry::unregisterSubclass(QStringLiteral("Other"));
    }

    void updateSendsOnlyChangedColumns()
    {
        ParseObject object(QStringLiteral("Probe"));
        object.setFromJson(json("{'objectId':'a1','title':'old','count':3,'keep':'same'}"));
        // Loading values with setFromJson does not mark them as changes, so a loaded object has
        // nothing to send.
        QVERIFY(!object.isDirty());
        QCOMPARE(object.saveBody(), QJsonObject());

        ParseObject target(QStringLiteral("Probe"));
        target.setFromJson(json("{'objectId':'t1','title':'target'}"));
        object.setString(QStringLiteral("title"), QStringLiteral("new"));
        object.unset(QStringLiteral("count"));
        // The pointer is sent as class and id only. Its loaded columns stay readable locally, as
        // checked below, but they are not part of the body.
        object.setPointer(QStringLiteral("parent"), target);
        // Title, count, parent and when are the only columns touched. The body expected below has
        // exactly those four keys, and "keep" is missing because it was not changed.
        object.setDate(QStringLiteral("when"), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        QCOMPARE(object.saveBody(),
                 json("{'title':'new','count':{'__op':'Delete'},"
                      "            'parent':{'__type':'Pointer','className':'Probe','objectId':'t1'},"
                      "            'when':{'__type':'Date','iso':'2024-05-01T08:00:00.000Z'}}"));
        // The pointer keeps the target's columns for reading.
        QCOMPARE(object.getPointer(QStringLiteral("parent"))->getString(QStringLiteral("title")),
                 QStringLiteral("target"));
        // Setting null is the same as unset.
        object.setValue(QStringLiteral("keep"), QJsonValue::Null);
        QVERIFY(!object.has(QStringLiteral("keep")));
        // The null assignment is sent as the same Delete operation that unset() produced for
        // "count".
        QCOMPARE(object.saveBody().value(QStringLiteral("keep")), QJsonValue(codec::deleteOperation()));
    }

    void createSendsPresentColumns()
    {
        ParseObject object(QStringLiteral("Probe"));
        object.setString(QStringLiteral("title"), QStringLiteral("t"));
        object.setInt(QStringLiteral("count"), 2);
        object.setString(QStringLiteral("gone"), QStringLiteral("x"));
        // On an object that was never saved, a column that is set and then unset leaves no trace
        // in the body. On a saved object the same unset sends a Delete, as in
        // updateSendsOnlyChangedColumns.
        object.unset(QStringLiteral("gone"));
        QCOMPARE(object.saveBody(), json("{'title':'t','count':2}"));
    }

    void finishedSaveMergesTheAnswer()
    {
        ParseObject object(QStringLiteral("Probe"));
        object.setString(QStringLiteral("title"), QStringLiteral("t"));
        // beginSave() records what is being sent. finishSave() and failSave() later use that
        // snapshot to tell the sent changes apart from changes made while the request was running.
        const auto snapshot = object.beginSave();
        object.setString(QStringLiteral("later"), QStringLiteral("changed during the request"));
        // The answer carries only objectId, createdAt and a column that the server set itself. All
        // three must be merged into the object.
        object.finishSave(snapshot,
                          json("{'objectId':'n1','createdAt':'2024-01-01T00:00:00.500Z','slug':'set-by-trigger'}"));
        QCOMPARE(object.objectId(), QStringLiteral("n1"));
        // The answer has no updatedAt, so the object takes createdAt as its update time.
        QCOMPARE(object.updatedAt(), object.createdAt());
        QCOMPARE(object.getString(QStringLiteral("slug")), QStringLiteral("set-by-trigger"));
        // Only the column changed after beginSave stays dirty. The sent "title" is clean now that
        // the server has accepted it.
        QCOMPARE(object.dirtyKeys(), QSet<QString>{QStringLiteral("later")});
    }

    void failedSaveRestoresPreviousValues()
    {
        ParseObject object(QStringLiteral("Probe"));
        object.setFromJson(json("{'objectId':'a1','title':'old','count':3}"));
        object.setString(QStringLiteral("title"), QStringLiteral("first"));
        object.setString(QStringLiteral("title"), QStringLiteral("second"));
        object.unset(QStringLiteral("count"));
        object.setString(QStringLiteral("added"), QStringLiteral("new column"));
        object.setString(QStringLiteral("racing"), QStringLiteral("sent"));
        const auto snapshot = object.beginSave();
        object.setString(QStringLiteral("racing"), QStringLiteral("changed during the request"));
        object.failSave(snapshot);
        // Two sets before the save restore the loaded value "old", not the intermediate "first".
        // The restore goes back to the last state the server had.
        QCOMPARE(object.getString(QStringLiteral("title")), QStringLiteral("old"));
        QCOMPARE(object.getInt(QStringLiteral("count")), 3);
        QVERIFY(!object.has(QStringLiteral("added")));
        // A column changed again after beginSave keeps its newer value and stays dirty, rather
        // than being rolled back to either earlier value.
        QCOMPARE(object.getString(QStringLiteral("racing")), QStringLiteral("changed during the request"));
        QCOMPARE(object.dirtyKeys(), QSet<QString>{QStringLiteral("racing")});
    }

    void userKeepsTheSessionApart()
    {
        ParseUser user;
        user.setFromJson(json("{'objectId':'u1','username':'ann','sessionToken':'r:secret','password':'pw'}"));
        QCOMPARE(user.sessionToken(), QStringLiteral("r:secret"));
        // The session token and the password come out of the column data. The token is only
        // available through sessionToken(), and the password is kept nowhere that has() can see.
        QVERIFY(!user.has(QStringLiteral("sessionToken")));
        QVERIFY(!user.has(QStringLiteral("password")));
        const QByteArray serialised = QJsonDocument(user.toJson()).toJson();
        // The JSON form of a user never contains the session token, so serialising a user does not
        // leak it.
        QVERIFY(!serialised.contains("r:secret"));
        // An answer without a token (a plain fetch) keeps the session.
        user.setFromJson(json("{'objectId':'u1','username':'ann'}"));
        QCOMPARE(user.sessionToken(), QStringLiteral("r:secret"));
    }

    void queryEncoding_data()
    {
        QTest::addColumn<QueryBuilder>("build");
        QTest::addColumn<QString>("expected");
        // The user object is captured by value in the builders below. Equality against an object
        // encodes it as a Pointer with class and id.
        ParseObject user(ParseUser::ClassName);
        user.setFromJson(json("{'objectId':'u1'}"));
        const QDateTime when(QDate(2024, 1, 1), QTime(0, 0, 0, 250), Qt::UTC);

        // A query with no constraints, order or paging encodes to an empty object, with no empty
        // "where".
        QTest::newRow("nothing") << QueryBuilder([](ParseQuery &) {}) << "{}";
        QTest::newRow("equal") << QueryBuilder([](ParseQuery &q) {
            q.whereEqualTo("title", "a").whereEqualTo("count", 2);
        }) << "{'where':{'title':'a','count':2}}";
        QTest::newRow("equal pointer") << QueryBuilder([user](ParseQuery &q) {
            q.whereEqualTo("owner", user);
        }) << "{'where':{'owner':{'__type':'Pointer','className':'_User','objectId':'u1'}}}";
        QTest::newRow("not equal pointer")
            << QueryBuilder([user](ParseQuery &q) { q.whereNotEqualTo("owner", user); })
            << "{'where':{'owner':{'$ne':{'__type':'Pointer','className':'_User','objectId':'u1'}}}}";
        QTest::newRow("contained in") << QueryBuilder([](ParseQuery &q) {
            q.whereContainedIn("objectId", QStringList{"a", "b"});
        }) << "{'where':{'objectId':{'$in':['a','b']}}}";
        // Two operators on the same key merge into one operator object: count gets both $gte and
        // $lt. A date operand is encoded as a Date object.
        QTest::newRow("range on one key") << QueryBuilder([when](ParseQuery &q) {
            q.whereGreaterThanOrEqualTo("count", 2).whereLessThan("count", 5).whereLessThan("when", when);
        })
                                          << "{'where':{'count':{'$gte':2,'$lt':5},'when':{'$lt':{'__type':'Date','iso'"
                                             ":'2024-01-01T00:00:00.250Z'}}}}";
        // An equality followed by an operator on the same key turns into $eq so that both can sit
        // in one object.
        QTest::newRow("equal then operator")
            << QueryBuilder([](ParseQuery &q) { q.whereEqualTo("title", "a").whereNotEqualTo("title", "b"); })
            << "{'where':{'title':{'$eq':'a','$ne':'b'}}}";
        // An equality given after an operator replaces the whole constraint on that key, so
        // $exists disappears.
        QTest::newRow("operator then equal")
            << QueryBuilder([](ParseQuery &q) { q.whereExists("title").whereEqualTo("title", "a"); })
            << "{'where':{'title':'a'}}";
        QTest::newRow("exists") << QueryBuilder([](ParseQuery &q) { q.whereExists("when"); })
                                << "{'where':{'when':{'$exists':true}}}";
        QTest::newRow("includes") << QueryBuilder([](ParseQuery &q) {
            // Includes are joined with commas in first-seen order, and the repeated "owner" is
            // dropped.
            q.include("owner").include(QStringList{"parent.owner", "owner"});
        }) << "{'include':'owner,parent.owner'}";
        QTest::newRow("order") << QueryBuilder([](ParseQuery &q) {
            // orderByDescending replaces the earlier ascending order, and addAscending appends to
            // it. Descending keys get a leading '-'.
            q.orderByAscending("x").orderByDescending("count").addAscending("title");
        }) << "{'order':'-count,title'}";
        QTest::newRow("limit and skip") << QueryBuilder([](ParseQuery &q) { q.setLimit(0).setSkip(20); })
                                        << "{'limit':0,'skip':20}";
    }

    void queryEncoding()
    {
        QFETCH(QueryBuilder, build);
        QFETCH(QString, expected);
        ParseQuery query(QStringLiteral("Probe"));
        build(query);
        // Both sides are reserialised from QJsonObject, which keeps keys sorted. Key order in the
        // expected text therefore does not matter, but array order does.
        QCOMPARE(QString::fromUtf8(QJsonDocument(query.toJson()).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(json(expected.toUtf8().constData())).toJson(QJsonDocument::Compact)));
    }

    // An outcome left unset reads as a failure, with or without a value.
    void unsetResultsAreFailures()
    {
        // Default-constructed results hold neither a value nor a success, and both must read as
        // failures.
        const Result<int> value;
        const Result<void> none;
        QVERIFY(!value.ok());
        QVERIFY(!none.ok());
        // Both unset results carry the same error message.
        QCOMPARE(none.error().message, value.error().message);
        QVERIFY(Result<void>::success().ok());
        QCOMPARE(Result<int>(3).value(), 3);
    }

    void insecureAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com/parse" << true;
        QTest::newRow("wss") << "wss://api.example.com/parse" << true;
        // Plain http and ws are accepted only for loopback hosts. That covers any address in the
        // IPv4 loopback range, the IPv6 loopback and the name localhost.
        QTest::newRow("http loopback v4") << "http://127.0.0.1:1337/parse" << true;
        QTest::newRow("http loopback range") << "http://127.1.2.3/parse" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:1337/parse" << true;
        QTest::newRow("ws localhost") << "ws://localhost:1337/parse" << true;
        QTest::newRow("http remote") << "http://api.example.com/parse" << false;
        // A host that starts with the loopback digits but is really a domain name is refused. The
        // check works on the whole parsed host, not on a text prefix.
        QTest::newRow("http lookalike") << "http://127.0.0.1.example.com/parse" << false;
        // A private network address is not loopback, so plain ws to it is refused.
        QTest::newRow("ws remote") << "ws://10.0.0.2/parse" << false;
        // Only https, wss, http and ws are considered. Any other scheme is refused even on
        // loopback, and https with no host is refused too.
        QTest::newRow("other scheme") << "ftp://127.0.0.1/parse" << false;
        QTest::newRow("no host") << "https:///parse" << false;
    }

    void insecureAddressesAreRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const auto refused = refuseInsecureUrl(QUrl(url));
        // An empty optional means the address is accepted. A refusal carries a ConnectionFailed
        // error with a message.
        QCOMPARE(!refused.has_value(), accepted);
        if (refused) {
            QCOMPARE(refused->code, int(ParseError::ConnectionFailed));
            QVERIFY(!refused->message.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(ParseUnitTest)
#include "parse_unit_test.moc"
