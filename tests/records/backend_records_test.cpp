// The typed backend classes without a server: what each column reads when it is absent,
// null or set, enumerations by name, the backend's JSON form that the setters write, the
// registration of the classes, and the plain models made from a UserRepository row.
#include "core/errors/exception.h"
#include "core/models/backend_classes.h"
#include "core/models/open_tab.h"
#include "core/models/recent_repository.h"
#include "core/models/repository.h"

#include <parse/object_registry.h>

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <functional>

namespace {

// Every reading rendered with its type, so 4 (an integer) and 4.0 (a number) differ.
const QString None = QStringLiteral("none");

// The value is wrapped in double quotes so that an empty string renders as "" and cannot be
// mistaken for the None marker.
QString text(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
// Without this overload, a string literal would convert equally well to QString and to
// std::optional<QString>, so the call would be ambiguous.
QString text(const char *value)
{
    return text(QString::fromUtf8(value));
}
QString text(const std::optional<QString> &value)
{
    return value ? text(*value) : None;
}
// Renders as "int 4", so an integer reading cannot match a real one.
QString integer(qint64 value)
{
    return QStringLiteral("int %1").arg(value);
}
QString integer(const std::optional<qint64> &value)
{
    return value ? integer(*value) : None;
}
// The value is formatted with two decimals, so both 4 and 4.5 read by a number getter render as
// "real 4.00" and "real 4.50", never as "int".
QString real(const std::optional<double> &value)
{
    return value ? QStringLiteral("real %1").arg(QString::number(*value, 'f', 2)) : None;
}
QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString date(const std::optional<QDateTime> &value)
{
    // The reading is converted to UTC before formatting with milliseconds. A value read back in
    // another zone therefore still matches the Z text of DateValue.
    return value ? value->toUTC().toString(Qt::ISODateWithMs) : None;
}
QString pointer(const std::shared_ptr<parse::ParseObject> &target)
{
    // Only class name and objectId are rendered, as in "Repository:repo1". Bare and included
    // pointers to the same row therefore read the same.
    return target ? target->className() + QLatin1Char(':') + target->objectId() : None;
}
QString file(const std::optional<parse::ParseFile> &value)
{
    // Renders as "name|url", which is the form of fileText in columns().
    return value ? value->name + QLatin1Char('|') + value->url.toString() : None;
}
QString url(const std::optional<QUrl> &value)
{
    return value ? value->toString() : None;
}
template <typename E>
QString enumeration(E value)
{
    // The name comes from enumName(), the same name that the setters store in the column.
    return QStringLiteral("enum ") + enumName(value);
}

QJsonObject pointerTo(const QString &className, const QString &objectId)
{
    // This is the backend's bare pointer form, with class and id only and no other columns.
    return {{"__type", "Pointer"}, {"className", className}, {"objectId", objectId}};
}

const QJsonObject UserPointer = pointerTo(QStringLiteral("_User"), QStringLiteral("user1"));
const QJsonObject RepositoryPointer = pointerTo(QStringLiteral("Repository"), QStringLiteral("repo1"));
const QJsonObject ReviewPointer = pointerTo(QStringLiteral("Review"), QStringLiteral("review1"));
const QJsonObject AgentPointer = pointerTo(QStringLiteral("Agent"), QStringLiteral("agent1"));
// This is the backend's Date form. The UserRepository setter row writes 10:30:00.123 at UTC+2,
// which is this same instant.
const QJsonObject DateValue{{"__type", "Date"}, {"iso", "2024-05-01T08:30:00.123Z"}};
const QJsonObject FileValue{{"__type", "File"}, {"name", "tfss-pic.png"}, {"url", "https://files.example/pic.png"}};

// A row of the class as the backend sends it, through the class's clone().
template <typename T>
std::shared_ptr<T> decode(QJsonObject columns)
{
    // Adding an objectId makes the decoded object a saved row. clearingSetsRemoveTheColumn depends
    // on that to get Delete operations instead of omitted keys.
    columns.insert(QStringLiteral("objectId"), QStringLiteral("row1"));
    // clone() on a default instance of T returns a std::shared_ptr<T>, so the typed getters can be
    // called without a cast.
    return T().clone(columns);
}

using Reader = std::function<QString(const QJsonObject &row)>;

template <typename T, typename Get>
Reader reader(Get get)
{
    // The returned reader decodes the raw row again on every call, so each data row of
    // columnsDecode starts from a fresh object.
    return [get](const QJsonObject &row) { return get(*decode<T>(row)); };
}

// One column of one class: its stored key, a stored value and what the accessor reads for
// it, and what it reads when the column is absent.
struct Column {
    // Used both as the data-row name prefix and as the lookup key in columnNamed().
    QString accessor; // "Review.title"
    // The stored column name can differ from the accessor: Review.repository is stored under
    // "repo", isTutorial under "tutorial", and both avatar readers under "avatarFile".
    QString key;
    QJsonValue stored;
    QString whenSet;
    // Also the expected reading for an explicit JSON null, because columnsDecode_data uses it for
    // both rows.
    QString whenAbsent;
    Reader read;
};

QList<Column> columns()
{
    using R = ParseReview;
    using RU = ParseReviewUser;
    using RA = ParseReviewAgent;
    using RC = ParseReviewCommit;
    using AN = ParseReviewAnnotation;
    using AG = ParseAgent;
    using UR = ParseUserRepository;
    using N = KorvalenNotification;
    // These strings are what pointer() renders for the pointer fixtures above.
    const QString userId = QStringLiteral("_User:user1");
    const QString repoId = QStringLiteral("Repository:repo1");
    const QString reviewId = QStringLiteral("Review:review1");
    const QString agentId = QStringLiteral("Agent:agent1");
    const QString when = QStringLiteral("2024-05-01T08:30:00.123Z");
    const QString fileText = QStringLiteral("tfss-pic.png|https://files.example/pic.png");
    // The whenAbsent column shows each getter's fallback. Plain-text getters read "" while
    // optional ones read None. Enumerations fall back to their first value, although vendor falls
    // back to "unknown". Agent.enabled falls back to true, and counters such as tutorialStep and
    // lineNumber fall back to 0.
    return {
        {"Review.user", "user", UserPointer, userId, None, reader<R>([](const R &o) { return pointer(o.user()); })},
        {"Review.repository", "repo", RepositoryPointer, repoId, None,
         reader<R>([](const R &o) { return pointer(o.repository()); })},
        {"Review.title", "title", "Fix it", text("Fix it"), text(""),
         reader<R>([](const R &o) { return text(o.title()); })},
        {"Review.state", "state", "reworking", "enum reworking", "enum draft",
         reader<R>([](const R &o) { return enumeration(o.state()); })},
        {"Review.pullNumber", "pullNumber", 42, integer(42), None,
         reader<R>([](const R &o) { return integer(o.pullNumber()); })},
        {"Review.rating", "rating", 4.5, "real 4.50", None, reader<R>([](const R &o) { return real(o.rating()); })},
        {"Review.stagedTreeHash", "stagedTreeHash", "abc123", text("abc123"), None,
         reader<R>([](const R &o) { return text(o.stagedTreeHash()); })},
        {"Review.isTutorial", "tutorial", true, "true", "false",
         reader<R>([](const R &o) { return boolean(o.isTutorial()); })},
        {"Review.tutorialStep", "tutorialStep", 3, integer(3), integer(0),
         reader<R>([](const R &o) { return integer(o.tutorialStep()); })},

        {"ReviewUser.user", "user", UserPointer, userId, None,
         reader<RU>([](const RU &o) { return pointer(o.user()); })},
        {"ReviewUser.review", "review", ReviewPointer, reviewId, None,
         reader<RU>([](const RU &o) { return pointer(o.review()); })},
        {"ReviewUser.role", "role", "reviewer", "enum reviewer", "enum observer",
         reader<RU>([](const RU &o) { return enumeration(o.role()); })},
        {"ReviewUser.status", "status", "changesRequested", "enum changesRequested", "enum pending",
         reader<RU>([](const RU &o) { return enumeration(o.status()); })},
        {"ReviewUser.rating", "rating", 5, integer(5), None,
         reader<RU>([](const RU &o) { return integer(o.rating()); })},

        {"ReviewAgent.agent", "agent", AgentPointer, agentId, None,
         reader<RA>([](const RA &o) { return pointer(o.agent()); })},
        {"ReviewAgent.status", "status", "failed", "enum failed", "enum pending",
         reader<RA>([](const RA &o) { return enumeration(o.status()); })},
        {"ReviewAgent.rating", "rating", 2, integer(2), None,
         reader<RA>([](const RA &o) { return integer(o.rating()); })},

        {"ReviewCommit.hash", "hash", "c0ffee", text("c0ffee"), text(""),
         reader<RC>([](const RC &o) { return text(o.hash()); })},

        {"ReviewAnnotation.user", "user", UserPointer, userId, None,
         reader<AN>([](const AN &o) { return pointer(o.user()); })},
        {"ReviewAnnotation.agent", "agent", AgentPointer, agentId, None,
         reader<AN>([](const AN &o) { return pointer(o.agent()); })},
        {"ReviewAnnotation.body", "body", "**Nice**", text("**Nice**"), text(""),
         reader<AN>([](const AN &o) { return text(o.body()); })},
        {"ReviewAnnotation.type", "type", "defect", "enum defect", "enum comment",
         reader<AN>([](const AN &o) { return enumeration(o.type()); })},
        {"ReviewAnnotation.filePath", "filePath", "src/a.cpp", text("src/a.cpp"), text(""),
         reader<AN>([](const AN &o) { return text(o.filePath()); })},
        {"ReviewAnnotation.lineNumber", "lineNumber", 17, integer(17), integer(0),
         reader<AN>([](const AN &o) { return integer(o.lineNumber()); })},
        {"ReviewAnnotation.hash", "hash", "c0ffee", text("c0ffee"), text(""),
         reader<AN>([](const AN &o) { return text(o.hash()); })},

        {"Agent.name", "name", "Strict", text("Strict"), text(""),
         reader<AG>([](const AG &o) { return text(o.name()); })},
        {"Agent.model", "model", "m-1", text("m-1"), text(""), reader<AG>([](const AG &o) { return text(o.model()); })},
        {"Agent.vendor", "vendor", "anthropic", "enum anthropic", "enum unknown",
         reader<AG>([](const AG &o) { return enumeration(o.vendor()); })},
        {"Agent.enabled", "enabled", false, "false", "true",
         reader<AG>([](const AG &o) { return boolean(o.enabled()); })},
        {"Agent.avatarFile", "avatarFile", FileValue, fileText, None,
         reader<AG>([](const AG &o) { return file(o.avatarFile()); })},
        {"Agent.avatarUrl", "avatarFile", FileValue, "https://files.example/pic.png", None,
         reader<AG>([](const AG &o) { return url(o.avatarUrl()); })},

        {"Repository.url", "url", "https://github.com/o/r", text("https://github.com/o/r"), text(""),
         reader<ParseRepository>([](const ParseRepository &o) { return text(o.url()); })},

        {"UserRepository.user", "user", UserPointer, userId, None,
         reader<UR>([](const UR &o) { return pointer(o.user()); })},
        {"UserRepository.repository", "repository", RepositoryPointer, repoId, None,
         reader<UR>([](const UR &o) { return pointer(o.repository()); })},
        {"UserRepository.displayName", "displayName", "Mine", text("Mine"), text(""),
         reader<UR>([](const UR &o) { return text(o.displayName()); })},
        {"UserRepository.accountName", "accountName", "me@github.com", text("me@github.com"), text(""),
         reader<UR>([](const UR &o) { return text(o.accountName()); })},
        {"UserRepository.localPathMac", "localPathMac", "/src/r", text("/src/r"), text(""),
         reader<UR>([](const UR &o) { return text(o.localPathMac()); })},
        {"UserRepository.platformLocalPath", "localPathMac", "/src/r", text("/src/r"), text(""),
         reader<UR>([](const UR &o) { return text(o.platformLocalPath()); })},
        {"UserRepository.lastOpenedAt", "lastOpenedAt", DateValue, when, None,
         reader<UR>([](const UR &o) { return date(o.lastOpenedAt()); })},

        {"Notification.targetUser", "targetUser", UserPointer, userId, None,
         reader<N>([](const N &o) { return pointer(o.targetUser()); })},
        {"Notification.creator", "creator", UserPointer, userId, None,
         reader<N>([](const N &o) { return pointer(o.creator()); })},
        {"Notification.review", "review", ReviewPointer, reviewId, None,
         reader<N>([](const N &o) { return pointer(o.review()); })},
        {"Notification.message", "message", "Ann approved", text("Ann approved"), text(""),
         reader<N>([](const N &o) { return text(o.message()); })},
        {"Notification.type", "type", "reviewerStatusChanged", "enum reviewerStatusChanged", "enum reviewCreated",
         reader<N>([](const N &o) { return enumeration(o.type()); })},
        {"Notification.isRead", "isRead", true, "true", "false",
         reader<N>([](const N &o) { return boolean(o.isRead()); })},

        {"Invitation.type", "type", "team", text("team"), None,
         [](const QJsonObject &row) {
             ParseInvitation invitation;
             // Invitation rows are loaded into a default object with setFromJson instead of going
             // through decode() and clone(). The User rows below are read the same way.
             invitation.setFromJson(row);
             return text(invitation.type());
         }},

        {"User.displayName", "displayName", "Ann", text("Ann"), text(""),
         [](const QJsonObject &row) {
             KorvalenUser user;
             user.setFromJson(row);
             return text(user.displayName());
         }},
        {"User.avatarUrl", "avatarFile", FileValue, "https://files.example/pic.png", None,
         [](const QJsonObject &row) {
             KorvalenUser user;
             user.setFromJson(row);
             return url(user.avatarUrl());
         }},
        {"User.email", "email", "ann@example.com", text("ann@example.com"), None,
         [](const QJsonObject &row) {
             KorvalenUser user;
             user.setFromJson(row);
             return text(user.email());
         }},
    };
}

const Column &columnNamed(const QString &accessor)
{
    // The table is built once, on first use. An accessor that is not in the table stops the run
    // with qFatal, naming the accessor.
    static const QList<Column> all = columns();
    for (const Column &column : all) {
        if (column.accessor == accessor)
            return column;
    }
    qFatal("no column %s", qPrintable(accessor));
    // This keeps the function from reaching its end without returning a reference.
    std::abort();
}

QString compact(const QJsonObject &json)
{
    // QJsonObject keeps keys sorted, so two objects with the same members serialise identically
    // whatever order they were built in. Comparing strings also puts both sides in any failure
    // message.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// A saved object of the typed class that only knows its objectId.
template <typename T>
std::shared_ptr<T> saved(const QString &objectId)
{
    // The result is a saved object that knows nothing but its id, which is enough for a setter to
    // write a pointer to it.
    return T().clone(QJsonObject{{"objectId", objectId}});
}

std::shared_ptr<KorvalenUser> savedUser(const QString &objectId)
{
    // The user is built by make_shared and setFromJson instead of clone(), giving a KorvalenUser
    // that has only an objectId.
    auto user = std::make_shared<KorvalenUser>();
    user->setFromJson(QJsonObject{{"objectId", objectId}});
    return user;
}

ParseUserRepositoryPtr userRepositoryRow(const QString &objectId, const QJsonObject &columns)
{
    QJsonObject row = columns;
    row.insert(QStringLiteral("objectId"), objectId);
    // The objectId passed in overrides any objectId in the columns, because it is inserted last.
    return ParseUserRepository().clone(row);
}

QJsonObject includedRepository(const QString &url)
{
    // This is an included pointer: __type 'Object' with its columns. It uses the same objectId as
    // RepositoryPointer, so a bare row and an included row name the same target.
    return {{"__type", "Object"}, {"className", "Repository"}, {"objectId", "repo1"}, {"url", url}};
}

} // namespace

using EnumCheck = std::function<void()>;
using TypeTest = std::function<bool(const parse::ObjectPtr &)>;
// QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(EnumCheck)
Q_DECLARE_METATYPE(TypeTest)
Q_DECLARE_METATYPE(std::shared_ptr<parse::ParseObject>)

class BackendRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The registration is needed before any test, because decoded pointers and included objects
    // must come back as the typed classes. Otherwise the casts in pointersReadTheirTargets and
    // elsewhere would fail.
    void initTestCase()
    {
        // Pointers and included objects come back as the typed classes.
        registerParseSubClasses();
    }

    void columnsDecode_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("expected");
        // Each column gets three rows. An absent key and an explicit null must read the same, and
        // the stored value must read as whenSet.
        for (const Column &column : columns()) {
            const QByteArray name = column.accessor.toUtf8();
            QTest::newRow(name + " absent") << column.accessor << QJsonObject() << column.whenAbsent;
            QTest::newRow(name + " null")
                << column.accessor << QJsonObject{{column.key, QJsonValue::Null}} << column.whenAbsent;
            QTest::newRow(name + " set") << column.accessor << QJsonObject{{column.key, column.stored}}
                                         << column.whenSet;
        }
        // Numbers arrive as JSON numbers whatever the column's type: a whole number read as
        // an integer may come as 4.0, and an integer in a number column reads as 4.0.
        QTest::newRow("Review.rating stored as 4") << "Review.rating" << QJsonObject{{"rating", 4}} << "real 4.00";
        // A number column reads 4 and 4.0 alike. An integer column reads a whole 4.0 as int 4, and
        // a stored 0 reads as 0, not as absent.
        QTest::newRow("Review.rating stored as 4.0") << "Review.rating" << QJsonObject{{"rating", 4.0}} << "real 4.00";
        QTest::newRow("Review.pullNumber stored as 4.0")
            << "Review.pullNumber" << QJsonObject{{"pullNumber", 4.0}} << integer(4);
        QTest::newRow("ReviewUser.rating stored as 4.0")
            << "ReviewUser.rating" << QJsonObject{{"rating", 4.0}} << integer(4);
        QTest::newRow("ReviewAgent.rating stored as 0")
            << "ReviewAgent.rating" << QJsonObject{{"rating", 0}} << integer(0);
        QTest::newRow("ReviewAnnotation.lineNumber stored as 4.0")
            << "ReviewAnnotation.lineNumber" << QJsonObject{{"lineNumber", 4.0}} << integer(4);
        QTest::newRow("Review.tutorialStep stored as 0")
            << "Review.tutorialStep" << QJsonObject{{"tutorialStep", 0}} << integer(0);
        // A value of another type reads as absent.
        QTest::newRow("Review.title as a number") << "Review.title" << QJsonObject{{"title", 7}} << text("");
        // The text "false" in a boolean column is of the wrong type, so it reads as absent and
        // gives the default true.
        QTest::newRow("Agent.enabled as text") << "Agent.enabled" << QJsonObject{{"enabled", "false"}} << "true";
        // 4.5 is not a whole number, so the integer getter gives none rather than rounding or
        // truncating.
        QTest::newRow("Review.pullNumber as 4.5") << "Review.pullNumber" << QJsonObject{{"pullNumber", 4.5}} << None;
        // An empty stored string is a value. The optional getter returns "" for it, not None as
        // for an absent column.
        QTest::newRow("Review.stagedTreeHash empty")
            << "Review.stagedTreeHash" << QJsonObject{{"stagedTreeHash", ""}} << text("");
        // An included pointer reads as the same target.
        QTest::newRow("Review.repository included")
            << "Review.repository" << QJsonObject{{"repo", includedRepository("https://x.example/o/r")}}
            << "Repository:repo1";
    }

    void columnsDecode()
    {
        QFETCH(QString, accessor);
        QFETCH(QJsonObject, row);
        QFETCH(QString, expected);
        // columnNamed() stops the run if the accessor in the data row is not in the table.
        QCOMPARE(columnNamed(accessor).read(row), expected);
    }

    // A pointer that the query did not include knows only its objectId: every other column
    // reads as its default. An included one reads whole.
    void pointersReadTheirTargets()
    {
        const auto bare = decode<ParseUserRepository>({{"repository", RepositoryPointer}, {"user", UserPointer}});
        // A bare pointer yields a typed object that knows only repo1. Its url reads as an empty
        // string instead of failing.
        const ParseRepositoryPtr repository = bare->repository();
        QVERIFY(repository);
        QCOMPARE(repository->objectId(), QStringLiteral("repo1"));
        QVERIFY(!repository->isDataAvailable());
        QCOMPARE(repository->url(), QString());
        QCOMPARE(bare->user()->displayName(), QString());

        const auto review = decode<ParseReviewAgent>({{"agent", AgentPointer}});
        QCOMPARE(review->agent()->name(), QString());
        // enabled() reads its default of true on an unfetched agent, so callers cannot tell an
        // unloaded agent from an enabled one by this value.
        QVERIFY(review->agent()->enabled());

        const auto included =
            decode<ParseUserRepository>({{"repository", includedRepository("https://x.example/o/r")}});
        // The included form gives a typed target whose columns are already loaded.
        QVERIFY(included->repository()->isDataAvailable());
        QCOMPARE(included->repository()->url(), QStringLiteral("https://x.example/o/r"));

        const auto nested = decode<ParseReviewAnnotation>(
            {{"user",
              QJsonObject{
                  {"__type", "Object"}, {"className", "_User"}, {"objectId", "user1"}, {"displayName", "Ann"}}}});
        QCOMPARE(nested->user()->displayName(), QStringLiteral("Ann"));
        // A loaded display name wins over the fallback passed to nameForDisplay.
        QCOMPARE(nested->user()->nameForDisplay(QStringLiteral("Someone")), QStringLiteral("Ann"));
    }

    void enumerationsRoundTripByName_data()
    {
        QTest::addColumn<EnumCheck>("check");
        // Each enumeration becomes one data row whose name is the enumeration's own name. A
        // failure inside roundTrip is then reported against that row.
        const auto add = [](const char *name, EnumCheck check) { QTest::newRow(name) << check; };
        add("ReviewState", [] {
            // The position of each name in the list is the enumeration value it must map to: here
            // draft is 0 and abandoned is 4.
            roundTrip<ReviewState>("ReviewState", {"draft", "reviewing", "reworking", "approved", "abandoned"});
        });
        add("ReviewerStatus", [] {
            roundTrip<ReviewerStatus>("ReviewerStatus",
                                      {"pending", "inProgress", "approved", "changesRequested", "observing"});
        });
        add("ReviewUserRole", [] {
            roundTrip<ReviewUserRole>("ReviewUserRole", {"author", "owner", "reviewer", "observer"});
        });
        add("AgentStatus", [] {
            roundTrip<AgentStatus>("AgentStatus", {"pending", "running", "completed", "failed"});
        });
        add("AnnotationType", [] { roundTrip<AnnotationType>("AnnotationType", {"comment", "defect"}); });
        add("ModelVendor", [] { roundTrip<ModelVendor>("ModelVendor", {"unknown", "anthropic", "xai"}); });
        add("NotificationType", [] {
            roundTrip<NotificationType>("NotificationType",
                                        {"reviewCreated", "reviewStarted", "reworkRequested", "reworkSubmitted",
                                         "reviewApproved", "reviewAbandoned", "annotationAdded",
                                         "reviewerStatusChanged"});
        });
    }

    void enumerationsRoundTripByName()
    {
        QFETCH(EnumCheck, check);
        check();
    }

    // Each enumeration column's setter writes the value's name and its getter reads it back.
    void enumerationColumnsStoreNames()
    {
        // The bound 5 matches the five names each of ReviewState and ReviewerStatus has in the
        // round-trip data. Each iteration sets a value through the setter, then checks both the
        // stored text and the getter.
        for (int i = 0; i < 5; ++i) {
            ParseReview review;
            review.setState(static_cast<ReviewState>(i));
            QCOMPARE(review.value(QStringLiteral("state")).toString(), enumName(static_cast<ReviewState>(i)));
            QCOMPARE(review.state(), static_cast<ReviewState>(i));
            ParseReviewUser row;
            row.setStatus(static_cast<ReviewerStatus>(i));
            QCOMPARE(row.value(QStringLiteral("status")).toString(), enumName(static_cast<ReviewerStatus>(i)));
            QCOMPARE(row.status(), static_cast<ReviewerStatus>(i));
        }
        // ReviewUserRole and AgentStatus both have four names. For the role only the getter is
        // checked, not the stored text.
        for (int i = 0; i < 4; ++i) {
            ParseReviewUser row;
            row.setRole(static_cast<ReviewUserRole>(i));
            QCOMPARE(row.role(), static_cast<ReviewUserRole>(i));
            ParseReviewAgent run;
            run.setStatus(static_cast<AgentStatus>(i));
            QCOMPARE(run.value(QStringLiteral("status")).toString(), enumName(static_cast<AgentStatus>(i)));
            QCOMPARE(run.status(), static_cast<AgentStatus>(i));
        }
        // AnnotationType has two names, comment and defect.
        for (int i = 0; i < 2; ++i) {
            ParseReviewAnnotation annotation;
            annotation.setType(static_cast<AnnotationType>(i));
            QCOMPARE(annotation.type(), static_cast<AnnotationType>(i));
        }
        // NotificationType has eight names, one for each value listed in its round-trip row.
        for (int i = 0; i < 8; ++i) {
            KorvalenNotification notification;
            notification.setType(static_cast<NotificationType>(i));
            QCOMPARE(notification.value(QStringLiteral("type")).toString(), enumName(static_cast<NotificationType>(i)));
            QCOMPARE(notification.type(), static_cast<NotificationType>(i));
        }
    }

    void unknownEnumerationNamesFail_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("stored");
        const QStringList accessors{"Review.state",       "ReviewUser.role",       "ReviewUser.status",
                                    "ReviewAgent.status", "ReviewAnnotation.type", "Agent.vendor",
                                    "Notification.type"};
        for (const QString &accessor : accessors) {
            const QByteArray name = accessor.toUtf8();
            // Every enumeration column must reject both a word that names no value and an empty
            // string.
            QTest::newRow(name + " unknown") << accessor << "superseded";
            QTest::newRow(name + " empty") << accessor << "";
        }
        // The diagnostic form is never stored.
        QTest::newRow("Review.state diagnostic form") << "Review.state"
                                                      << "ReviewState.draft";
        QTest::newRow("ReviewUser.status diagnostic form") << "ReviewUser.status"
                                                           << "ReviewerStatus.pending";
        // Exact, case-sensitive names.
        QTest::newRow("Review.state capitalised") << "Review.state"
                                                  << "Draft";
        QTest::newRow("ReviewUser.status lower case") << "ReviewUser.status"
                                                      << "inprogress";
        QTest::newRow("ReviewUser.role upper case") << "ReviewUser.role"
                                                    << "OWNER";
        QTest::newRow("Agent.vendor with a space") << "Agent.vendor"
                                                   << "xai ";
        QTest::newRow("Notification.type capitalised") << "Notification.type"
                                                       << "ReviewCreated";
    }

    void unknownEnumerationNamesFail()
    {
        QFETCH(QString, accessor);
        QFETCH(QString, stored);
        const Column &column = columnNamed(accessor);
        const QJsonObject row{{column.key, stored}};
        // This read must throw the typed exception. The read below repeats it only to inspect the
        // message.
        QVERIFY_THROWS_EXCEPTION(InvalidEnumValue, column.read(row));
        // The typed error is an invalid-argument error that names the enumeration.
        try {
            column.read(row);
        } catch (const std::invalid_argument &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(QLatin1String(": no value named")));
        }
    }

    void tryReadEnumGivesNoneInsteadOfThrowing()
    {
        const auto review = decode<ParseReview>({{"state", "superseded"}});
        QString problem;
        // tryReadEnum turns the exception thrown by the getter into an empty optional. It writes
        // the message, which has the form "<Enum>: no value named "<stored>"", into the string
        // given.
        QCOMPARE(tryReadEnum([&] { return review->state(); }, &problem), std::nullopt);
        QCOMPARE(problem, QStringLiteral("ReviewState: no value named \"superseded\""));
        const auto fine = decode<ParseReview>({{"state", "approved"}});
        // The string argument is optional. A valid stored name comes back as the enumeration
        // value.
        QCOMPARE(tryReadEnum([&] { return fine->state(); }), std::optional(ReviewState::approved));
    }

    // What a save of a new object sends: pointers in the backend's pointer form, enumerations
    // by name, dates as Date objects, and only the columns that were set.
    void settersWriteTheBackendForm_data()
    {
        QTest::addColumn<std::shared_ptr<parse::ParseObject>>("object");
        QTest::addColumn<QJsonObject>("expected");

        // These targets hold only an id, so the setters below can write a pointer from class name
        // and objectId alone.
        const auto user = savedUser(QStringLiteral("user1"));
        const auto repository = saved<ParseRepository>(QStringLiteral("repo1"));
        const auto review = saved<ParseReview>(QStringLiteral("review1"));
        const auto agent = saved<ParseAgent>(QStringLiteral("agent1"));

        auto newReview = std::make_shared<ParseReview>();
        newReview->setUser(*user);
        newReview->setRepository(*repository);
        newReview->setTitle(QStringLiteral("T"));
        newReview->setState(ReviewState::draft);
        newReview->setPullNumber(7);
        newReview->setRating(4.5);
        newReview->setStagedTreeHash(QStringLiteral("tree"));
        newReview->setReworkCommitSha(QStringLiteral("sha"));
        newReview->setIsTutorial(true);
        // A step of 0 is still sent, because a value of 0 is not the same as clearing the column.
        newReview->setTutorialStep(0);
        // The stored keys differ from the setter names: setRepository writes "repo" and
        // setIsTutorial writes "tutorial".
        QTest::newRow("Review") << std::static_pointer_cast<parse::ParseObject>(
            newReview) << QJsonObject{{"user", UserPointer},      {"repo", RepositoryPointer}, {"title", "T"},
                                      {"state", "draft"},         {"pullNumber", 7},           {"rating", 4.5},
                                      {"stagedTreeHash", "tree"}, {"reworkCommitSha", "sha"},  {"tutorial", true},
                                      {"tutorialStep", 0}};

        auto noPull = std::make_shared<ParseReview>();
        // On a new object, clearing optional columns sends nothing. Compare
        // clearingSetsRemoveTheColumn, where the same call on a saved row sends a Delete.
        noPull->setPullNumber(std::nullopt);
        noPull->setRating(std::nullopt);
        QTest::newRow("Review without pull number or rating")
            << std::static_pointer_cast<parse::ParseObject>(noPull) << QJsonObject();

        auto participant = std::make_shared<ParseReviewUser>();
        participant->setUser(*user);
        participant->setReview(*review);
        participant->setRepository(*repository);
        participant->setRole(ReviewUserRole::reviewer);
        participant->setStatus(ReviewerStatus::inProgress);
        participant->setRating(3);
        QTest::newRow("ReviewUser") << std::static_pointer_cast<parse::ParseObject>(
            participant) << QJsonObject{{"user", UserPointer}, {"review", ReviewPointer}, {"repo", RepositoryPointer},
                                        {"role", "reviewer"},  {"status", "inProgress"},  {"rating", 3}};

        auto run = std::make_shared<ParseReviewAgent>();
        run->setAgent(*agent);
        run->setReview(*review);
        // A status that was never set is absent from the body, even though the getter reads it as
        // pending.
        QTest::newRow("ReviewAgent without status") << std::static_pointer_cast<parse::ParseObject>(run)
                                                    << QJsonObject{{"agent", AgentPointer}, {"review", ReviewPointer}};

        auto commit = std::make_shared<ParseReviewCommit>();
        commit->setHash(QStringLiteral("c1"));
        commit->setReview(*review);
        QTest::newRow("ReviewCommit") << std::static_pointer_cast<parse::ParseObject>(commit)
                                      << QJsonObject{{"hash", "c1"}, {"review", ReviewPointer}};

        auto annotation = std::make_shared<ParseReviewAnnotation>();
        annotation->setReview(*review);
        annotation->setUser(*user);
        annotation->setBody(QStringLiteral("b"));
        annotation->setType(AnnotationType::defect);
        annotation->setFilePath(QStringLiteral("a.cpp"));
        annotation->setLineNumber(12);
        annotation->setHash(QStringLiteral("c1"));
        QTest::newRow("ReviewAnnotation")
            << std::static_pointer_cast<parse::ParseObject>(annotation)
            << QJsonObject{{"review", ReviewPointer}, {"user", UserPointer}, {"body", "b"}, {"type", "defect"},
                           {"filePath", "a.cpp"},     {"lineNumber", 12},    {"hash", "c1"}};

        auto entry = std::make_shared<ParseUserRepository>();
        entry->setUser(*user);
        entry->setRepository(*repository);
        entry->setDisplayName(QStringLiteral("d"));
        entry->setAccountName(QStringLiteral("a@github.com"));
        entry->setLocalPathMac(QStringLiteral("/p"));
        // 10:30:00.123 at UTC+2 is 08:30:00.123 UTC, so the setter must write exactly DateValue.
        entry->setLastOpenedAt(QDateTime(QDate(2024, 5, 1), QTime(10, 30, 0, 123), QTimeZone(2 * 3600)));
        QTest::newRow("UserRepository") << std::static_pointer_cast<parse::ParseObject>(entry)
                                        << QJsonObject{{"user", UserPointer},  {"repository", RepositoryPointer},
                                                       {"displayName", "d"},   {"accountName", "a@github.com"},
                                                       {"localPathMac", "/p"}, {"lastOpenedAt", DateValue}};

        auto repo = std::make_shared<ParseRepository>();
        repo->setUrl(QStringLiteral("https://github.com/o/r"));
        QTest::newRow("Repository") << std::static_pointer_cast<parse::ParseObject>(repo)
                                    << QJsonObject{{"url", "https://github.com/o/r"}};

        auto notification = std::make_shared<KorvalenNotification>();
        notification->setTargetUser(*user);
        notification->setCreator(*user);
        notification->setReview(*review);
        notification->setMessage(QStringLiteral("m"));
        notification->setType(NotificationType::annotationAdded);
        // false is written explicitly, not left out as a default.
        notification->setIsRead(false);
        QTest::newRow("Notification") << std::static_pointer_cast<parse::ParseObject>(notification)
                                      << QJsonObject{{"targetUser", UserPointer}, {"creator", UserPointer},
                                                     {"review", ReviewPointer},   {"message", "m"},
                                                     {"type", "annotationAdded"}, {"isRead", false}};
    }

    void settersWriteTheBackendForm()
    {
        QFETCH(std::shared_ptr<parse::ParseObject>, object);
        QFETCH(QJsonObject, expected);
        QCOMPARE(compact(object->saveBody()), compact(expected));
    }

    // On a saved object a cleared column goes out as its removal.
    void clearingSetsRemoveTheColumn()
    {
        // decode() gives saved rows, so clearing a column sends a Delete for that column only. The
        // untouched pullNumber is not part of the body.
        const auto review = decode<ParseReview>({{"rating", 4.5}, {"pullNumber", 3}});
        review->setRating(std::nullopt);
        // After clearing, the getter reads none at once, before any save.
        QCOMPARE(review->rating(), std::nullopt);
        const auto run = decode<ParseReviewAgent>({{"rating", 4}});
        run->setRating(std::nullopt);
        const auto entry = decode<ParseUserRepository>({{"lastOpenedAt", DateValue}});
        entry->setLastOpenedAt(std::nullopt);
        const QJsonObject removal{{"__op", "Delete"}};
        QCOMPARE(compact(review->saveBody()), compact({{"rating", removal}}));
        QCOMPARE(compact(run->saveBody()), compact({{"rating", removal}}));
        QCOMPARE(compact(entry->saveBody()), compact({{"lastOpenedAt", removal}}));
    }

    void cloneMakesTheSameTypedClass()
    {
        const QJsonObject row{{"objectId", "r9"}, {"title", "T"}, {"createdAt", "2024-01-02T03:04:05.006Z"}};
        const ParseReview original;
        const std::shared_ptr<ParseReview> copy = original.clone(row);
        QCOMPARE(copy->className(), QStringLiteral("Review"));
        QCOMPARE(copy->objectId(), QStringLiteral("r9"));
        QCOMPARE(copy->title(), QStringLiteral("T"));
        // The createdAt text carries 006 milliseconds, so the check also covers millisecond
        // parsing.
        QCOMPARE(copy->createdAt(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
        // A clone made from a row is clean, while a default-constructed object has no objectId and
        // counts as new.
        QVERIFY(!copy->isDirty());
        QVERIFY(ParseReview().isNew());
    }

    void registrationMakesTypedObjects_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<TypeTest>("isTyped");
        const auto row = [](const char *name, TypeTest test) {
            // The row name doubles as the class name, so each row tests the class it is named
            // after.
            QTest::newRow(name) << QString::fromLatin1(name) << test;
        };
        row("UserRepository",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseUserRepository>(o)); });
        row("Repository",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseRepository>(o)); });
        row("Review", [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseReview>(o)); });
        row("ReviewUser",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseReviewUser>(o)); });
        row("ReviewAgent",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseReviewAgent>(o)); });
        row("ReviewCommit",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseReviewCommit>(o)); });
        row("Agent", [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseAgent>(o)); });
        row("ReviewAnnotation",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseReviewAnnotation>(o)); });
        row("Notification",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<KorvalenNotification>(o)); });
        row("Invitation",
            [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<ParseInvitation>(o)); });
        // The user class name maps to KorvalenUser, so users come back with the app's own getters.
        row("_User", [](const parse::ObjectPtr &o) { return bool(std::dynamic_pointer_cast<KorvalenUser>(o)); });
    }

    void registrationMakesTypedObjects()
    {
        QFETCH(QString, className);
        QFETCH(TypeTest, isTyped);
        registerParseSubClasses(); // a second registration replaces the first
        const parse::ObjectPtr object = parse::ParseObject::fromJson(className, QJsonObject{{"objectId", "x1"}});
        QVERIFY(isTyped(object));
        QCOMPARE(object->className(), className);
        // Objects created from a bare class and id through withoutData must be typed as well, not
        // only those decoded from a row.
        QVERIFY(isTyped(parse::ParseObject::withoutData(className, QStringLiteral("x2"))));
    }

    void recentRepositoryFromRow_data()
    {
        QTest::addColumn<QJsonObject>("columns");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Platform>("platform");
        QTest::newRow("github") << QJsonObject{{"repository", includedRepository("https://github.com/o/r")}}
                                << "https://github.com/o/r" << Platform::github;
        QTest::newRow("gitlab host") << QJsonObject{{"repository",
                                                     includedRepository("https://gitlab.example.org/g/p")}}
                                     << "https://gitlab.example.org/g/p" << Platform::gitlab;
        QTest::newRow("bitbucket") << QJsonObject{{"repository", includedRepository("https://bitbucket.org/w/r")}}
                                   << "https://bitbucket.org/w/r" << Platform::bitbucket;
        QTest::newRow("other host") << QJsonObject{{"repository", includedRepository("https://git.example.com/o/r")}}
                                    << "https://git.example.com/o/r" << Platform::github;
        // The scp-style address form is recognised too, and its url is kept unchanged.
        QTest::newRow("scp form on gitlab") << QJsonObject{{"repository", includedRepository("git@gitlab.com:g/p")}}
                                            << "git@gitlab.com:g/p" << Platform::gitlab;
        QTest::newRow("no repository") << QJsonObject() << "" << Platform::github;
        // A pointer that was not included has no url column, so the url reads as empty.
        QTest::newRow("repository not included")
            << QJsonObject{{"repository", RepositoryPointer}} << "" << Platform::github;
    }

    void recentRepositoryFromRow()
    {
        QFETCH(QJsonObject, columns);
        QFETCH(QString, url);
        QFETCH(Platform, platform);
        QJsonObject row = columns;
        // These columns are the same in every data row, so only the repository part varies.
        row.insert(QStringLiteral("displayName"), QStringLiteral("Shown"));
        row.insert(QStringLiteral("accountName"), QStringLiteral("me@gitlab.com"));
        row.insert(QStringLiteral("lastOpenedAt"), DateValue);
        const RecentRepository recent = RecentRepository::fromParseUserRepository(*userRepositoryRow("ur1", row));
        QCOMPARE(recent.id, QStringLiteral("ur1"));
        QCOMPARE(recent.displayName, QStringLiteral("Shown"));
        QCOMPARE(recent.url, url);
        QCOMPARE(recent.platform, platform);
        QCOMPARE(recent.lastOpenedAt, QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 123), Qt::UTC));
        QCOMPARE(recent.accountName, QStringLiteral("me@gitlab.com"));

        // A default row gives all-empty fields, no date and the github fallback, so a missing row
        // never yields a partly filled model.
        const RecentRepository empty = RecentRepository::fromParseUserRepository(ParseUserRepository());
        QCOMPARE(empty, (RecentRepository{"", "", "", Platform::github, std::nullopt, ""}));
    }

    void repositoryFromRow_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("name");
        // fullName is taken from the first two path segments, without the ".git" suffix. name is
        // the display name when it is not empty, otherwise the second segment.
        QTest::newRow("gitlab group and project") << "https://gitlab.com/group/project.git"
                                                  << "" << Platform::gitlab << "group/project"
                                                  << "project";
        QTest::newRow("display name wins") << "https://github.com/o/r"
                                           << "Mine" << Platform::github << "o/r"
                                           << "Mine";
        QTest::newRow("further segments ignored") << "https://bitbucket.org/w/r/src/main"
                                                  << "" << Platform::bitbucket << "w/r"
                                                  << "r";
        // A single path segment is not enough for a full name, so both fullName and name stay
        // empty.
        QTest::newRow("one segment") << "https://gitlab.com/group"
                                     << "" << Platform::gitlab << ""
                                     << "";
        QTest::newRow("no repository") << ""
                                       << "" << Platform::github << ""
                                       << "";
    }

    void repositoryFromRow()
    {
        QFETCH(QString, url);
        QFETCH(QString, displayName);
        QFETCH(Platform, platform);
        QFETCH(QString, fullName);
        QFETCH(QString, name);
        // displayName is always inserted, even when empty. The repository column is added only
        // when there is an address.
        QJsonObject row{{"displayName", displayName}};
        if (!url.isEmpty())
            row.insert(QStringLiteral("repository"), includedRepository(url));
        const Repository repository = Repository::fromParseUserRepository(*userRepositoryRow("ur1", row));
        QCOMPARE(repository.platform, platform);
        QCOMPARE(repository.fullName, fullName);
        QCOMPARE(repository.name, name);
        QCOMPARE(repository.url, url);
        // A row carries no privacy or update time, so these keep their defaults.
        QVERIFY(!repository.isPrivate);
        QCOMPARE(repository.updatedAt, std::nullopt);
    }

    void repositoryFromRowRejectsAnAddressThatIsNoUri()
    {
        const auto row = userRepositoryRow("ur1", {{"repository", includedRepository("https://[bad/o/r")}});
        // An address that does not parse as a URI throws instead of producing an empty repository.
        QVERIFY_THROWS_EXCEPTION(Exception, Repository::fromParseUserRepository(*row));
    }

    // Two rows of the same backend repository make tabs with one identity; the tab keeps the
    // row itself, so the settings pane can change and save it.
    void openTabFromRow()
    {
        const QJsonObject repository{{"repository", includedRepository("https://github.com/o/r")}};
        QJsonObject first = repository;
        first.insert(QStringLiteral("displayName"), QStringLiteral("One"));
        const auto rowOne = userRepositoryRow("ur1", first);
        const auto rowTwo = userRepositoryRow("ur2", repository);
        const auto account = Account::createGithubAccount(QStringLiteral("token"));
        const OpenTab one = OpenTab::fromParseUserRepository(rowOne, account);
        const OpenTab two = OpenTab::fromParseUserRepository(rowTwo, std::nullopt);
        // The tab id is the repository address, not the row's objectId. That is why two rows for
        // one repository share an identity.
        QCOMPARE(one.id, QStringLiteral("https://github.com/o/r"));
        QCOMPARE(two.id, one.id);
        QCOMPARE(one.repository.name, QStringLiteral("One"));
        QCOMPARE(two.repository.name, QStringLiteral("r"));
        QCOMPARE(one.repository.fullName, QStringLiteral("o/r"));
        // QCOMPARE on std::shared_ptr compares pointers, so the tab holds the very row that was
        // passed in, not a copy.
        QCOMPARE(one.userRepository, rowOne);
        QCOMPARE(one.account, std::optional(account));
        QCOMPARE(two.account, std::nullopt);
        one.userRepository->setDisplayName(QStringLiteral("Renamed"));
        // A change made through the tab is visible in the original row, because both share one
        // object.
        QCOMPARE(rowOne->displayName(), QStringLiteral("Renamed"));

        // A null row gives an empty id and no row, rather than failing.
        const OpenTab none = OpenTab::fromParseUserRepository(nullptr, std::nullopt);
        QCOMPARE(none.id, QString());
        QVERIFY(!none.userRepository);
    }

private:
    template <typename E>
    static void roundTrip(const char *enumeration, const QStringList &names)
    {
        // The number of names must match the enumeration exactly, so a new value cannot be added
        // without a name.
        QCOMPARE(qsizetype(EnumInfo<E>::names.size()), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto value = static_cast<E>(i);
            QCOMPARE(enumName(value), names.at(i));
            QCOMPARE(enumFromName<E>(names.at(i)), std::optional(value));
            QCOMPARE(enumFromNameOrThrow<E>(names.at(i)), value);
            // The debug form is "<Enum>.<name>". That is the form the unknownEnumerationNamesFail
            // rows expect to be refused when stored.
            QCOMPARE(enumDebugName(value), QString::fromLatin1(enumeration) + QLatin1Char('.') + names.at(i));
            // An upper-cased name must not match, which checks that lookup is case-sensitive.
            QCOMPARE(enumFromName<E>(names.at(i).toUpper()), std::nullopt);
        }
        // A name that matches no value throws InvalidEnumValue from the throwing variant.
        QVERIFY_THROWS_EXCEPTION(InvalidEnumValue, enumFromNameOrThrow<E>(QStringLiteral("nonsense")));
    }
};

QTEST_GUILESS_MAIN(BackendRecordsTest)
#include "backend_records_test.moc"
