// What the backend client sends, seen from a recording stand-in for the server: the failures
// the real server cannot be made to give on cue (a creator's row refused, one refused delete
// among many), the steps that must send nothing, and the one column a rating update writes.
#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <parse/session_store.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using testsupport::waitForTask;

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FakeResponse rows(const QJsonArray &results)
{
    return FakeResponse::json(json({{"results", results}}));
}

FakeResponse refusal()
{
    return FakeResponse::json(json({{"code", 119}, {"error", "This is not allowed."}}), 403);
}

FakeResponse updated()
{
    return FakeResponse::json(json({{"updatedAt", "2024-06-01T10:00:00.000Z"}}));
}

template <typename T>
std::shared_ptr<T> row(const QJsonObject &columns)
{
    return T().clone(columns);
}

QStringList lines(const QList<RecordedRequest> &requests, qsizetype from)
{
    QStringList list;
    for (qsizetype i = from; i < requests.size(); ++i)
        list.append(QString::fromLatin1(requests[i].method + ' ' + requests[i].path()));
    return list;
}

} // namespace

using Step = std::function<QCoro::Task<bool>(ParseService &)>;
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(std::optional<double>)

class ParseServiceRequestsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::shared_ptr<MemoryKeyValueBackend> m_keys;
    std::unique_ptr<SecureStorageService> m_storage;
    std::unique_ptr<parse::MemorySessionStore> m_sessions;
    std::unique_ptr<ParseService> m_service;
    qsizetype m_start = 0;

    QStringList sent() const { return lines(m_server->requests(), m_start); }
    QJsonObject body(qsizetype index) const
    {
        return QJsonDocument::fromJson(m_server->requests().at(m_start + index).body).object();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        m_keys = std::make_shared<MemoryKeyValueBackend>();
        m_storage = std::make_unique<SecureStorageService>(m_keys);
        m_sessions = std::make_unique<parse::MemorySessionStore>();
        parse::ClientSettings settings;
        settings.applicationId = QStringLiteral("app");
        settings.clientKey = QStringLiteral("client");
        settings.serverUrl = QUrl(m_server->url() + QStringLiteral("/parse"));
        settings.requestTimeout = std::chrono::seconds(10);
        m_service = std::make_unique<ParseService>(*m_storage, *m_sessions, settings);
        waitForTask(m_service->initialize());
        m_server->route(
            "/parse/login",
            FakeResponse::json(json({{"objectId", "user1"}, {"sessionToken", "r:token"}, {"username", "a@x.org"}})));
        QVERIFY(waitForTask(m_service->login(QStringLiteral("a@x.org"), QStringLiteral("Secret-Pass-1"))));
        m_server->reset();
        m_start = m_server->requests().size();
    }

    void cleanup()
    {
        m_service.reset();
        m_server.reset();
    }

    // Without its creator's row the review would be invisible to the one who made it.
    void createReviewDeletesTheReviewWhenTheCreatorsRowIsRefused()
    {
        m_server->enqueue(
            FakeResponse::json(json({{"objectId", "rev1"}, {"createdAt", "2024-06-01T10:00:00.000Z"}}), 201));
        m_server->enqueue(refusal());
        m_server->enqueue(FakeResponse::json("{}"));
        const auto repository = row<ParseRepository>({{"objectId", "repo1"}});
        const auto agent = row<ParseAgent>({{"objectId", "agent1"}});
        auto other = std::make_shared<KorvalenUser>();
        other->setFromJson(QJsonObject{{"objectId", "user2"}});
        const QString title = QStringLiteral("T");
        const auto review = waitForTask(m_service->createReview({agent}, {QStringLiteral("h1")}, repository,
                                                                {{other, ReviewUserRole::reviewer}}, title));
        QVERIFY(!review);
        QCOMPARE(sent(),
                 (QStringList{"POST /parse/classes/Review", "POST /parse/classes/ReviewUser",
                              "DELETE /parse/classes/Review/rev1"}));
        QCOMPARE(body(1).value("role").toString(), QStringLiteral("author"));
    }

    // A refused child delete ends the delete: nothing more goes, the review stays.
    void deleteReviewStopsAtTheFirstRefusal()
    {
        m_server->enqueue(rows({QJsonObject{{"objectId", "ra1"}}, QJsonObject{{"objectId", "ra2"}}}));
        m_server->enqueue(refusal());
        const auto review = row<ParseReview>({{"objectId", "rev1"}});
        QVERIFY(!waitForTask(m_service->deleteReview(review)));
        QCOMPARE(sent(), (QStringList{"POST /parse/classes/ReviewAgent", "DELETE /parse/classes/ReviewAgent/ra1"}));
    }

    void deleteReviewOfAnotherCreatorSendsNothing()
    {
        const auto review = row<ParseReview>(
            {{"objectId", "rev1"},
             {"user", QJsonObject{{"__type", "Pointer"}, {"className", "_User"}, {"objectId", "user2"}}}});
        QVERIFY(!waitForTask(m_service->deleteReview(review)));
        QVERIFY(sent().isEmpty());
    }

    // A change the tables forbid, or one from a value that names nothing, is refused here.
    void refusedStepsSendNothing_data()
    {
        QTest::addColumn<Step>("step");
        const auto review = [](const char *state) {
            return row<ParseReview>({{"objectId", "rev1"}, {"state", state}});
        };
        const auto participant = [](const char *status) {
            return row<ParseReviewUser>({{"objectId", "ru1"}, {"status", status}});
        };
        const auto run = [](const char *status) {
            return row<ParseReviewAgent>({{"objectId", "ra1"}, {"status", status}});
        };
        QTest::newRow("start an approved review")
            << Step([=](ParseService &s) { return s.startReview(review("approved")); });
        QTest::newRow("abandon an abandoned review")
            << Step([=](ParseService &s) { return s.abandonReview(review("abandoned")); });
        QTest::newRow("rework a draft") << Step([=](ParseService &s) { return s.requestRework(review("draft")); });
        QTest::newRow("approve a draft") << Step([=](ParseService &s) { return s.approveReview(review("draft")); });
        QTest::newRow("submit an approved review")
            << Step([=](ParseService &s) { return s.submitRework(review("approved")); });
        QTest::newRow("observer starts reviewing")
            << Step([=](ParseService &s) { return s.startReviewing(participant("observing")); });
        QTest::newRow("pending approves")
            << Step([=](ParseService &s) { return s.approveAsReviewer(participant("pending"), 5); });
        QTest::newRow("pending asks changes") << Step(
            [=](ParseService &s) { return s.requestChangesAndRework(participant("pending"), review("reviewing")); });
        QTest::newRow("complete a pending run")
            << Step([=](ParseService &s) { return s.completeAgent(run("pending"), review("reviewing")); });
        QTest::newRow("fail a completed run") << Step([=](ParseService &s) { return s.failAgent(run("completed")); });
        QTest::newRow("start a running run") << Step([=](ParseService &s) { return s.startAgent(run("running")); });
        QTest::newRow("restart a completed run")
            << Step([=](ParseService &s) { return s.restartAgent(run("completed")); });
        QTest::newRow("restart a pending run") << Step([=](ParseService &s) { return s.restartAgent(run("pending")); });
        QTest::newRow("unreadable review state")
            << Step([=](ParseService &s) { return s.startReview(review("Draft")); });
        QTest::newRow("unreadable state on rework")
            << Step([=](ParseService &s) { return s.submitRework(review("superseded")); });
        QTest::newRow("unreadable reviewer status") << Step(
            [=](ParseService &s) { return s.approveAsReviewer(participant("waiting"), 4, review("reviewing")); });
        QTest::newRow("unreadable run status") << Step([=](ParseService &s) { return s.restartAgent(run("queued")); });
        QTest::newRow("unreadable run status on start")
            << Step([=](ParseService &s) { return s.startAgent(run("queued")); });
    }

    void refusedStepsSendNothing()
    {
        QFETCH(Step, step);
        // A stored value that names nothing is logged, never thrown.
        if (QByteArray(QTest::currentDataTag()).startsWith("unreadable"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no value named")));
        QVERIFY(!waitForTask(step(*m_service)));
        QVERIFY(sent().isEmpty());
    }

    // Every refused save is logged once, at warning, with the backend's reason and nothing of
    // the session.
    void refusedSavesSayWhy_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("className");
        QTest::newRow("workflow") << Step([](ParseService &s) {
            return s.startReview(row<ParseReview>({{"objectId", "rev1"}, {"state", "draft"}}));
        }) << QStringLiteral("Review");
        QTest::newRow("last opened") << Step([](ParseService &s) {
            return s.updateLastOpenedAt(row<ParseUserRepository>({{"objectId", "ur1"}}));
        }) << QStringLiteral("UserRepository");
        QTest::newRow("repository entry") << Step([](ParseService &s) {
            auto entry = row<ParseUserRepository>({{"objectId", "ur1"}});
            entry->setDisplayName(QStringLiteral("Renamed"));
            return s.updateUserRepository(entry);
        }) << QStringLiteral("UserRepository");
    }

    void refusedSavesSayWhy()
    {
        QFETCH(Step, step);
        QFETCH(QString, className);
        m_server->enqueue(refusal());
        QTest::failOnWarning(QRegularExpression(QStringLiteral("r:token")));
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("Saving a %1 row failed (code 119): This is not allowed.").arg(className)));
        QVERIFY(!waitForTask(step(*m_service)));
        QCOMPARE(sent().size(), 1);
    }

    // A row whose role names nothing is left alone like an observer's; the others go on.
    void submitReworkPassesOverAnUnreadableRole()
    {
        m_server->enqueue(updated());
        m_server->enqueue(rows({QJsonObject{{"objectId", "ru1"}, {"role", "reviewer"}, {"status", "approved"}},
                                QJsonObject{{"objectId", "ru2"}, {"role", "superseded"}, {"status", "approved"}},
                                QJsonObject{{"objectId", "ru3"}, {"role", "author"}, {"status", "observing"}},
                                QJsonObject{{"objectId", "ru4"}, {"role", "owner"}, {"status", "changesRequested"}}}));
        m_server->enqueue(updated());
        m_server->enqueue(updated());
        m_server->enqueue(rows({QJsonObject{{"objectId", "ra1"}, {"status", "completed"}, {"rating", 4}}}));
        m_server->enqueue(updated());
        const auto review = row<ParseReview>({{"objectId", "rev1"}, {"state", "reworking"}});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("ReviewUserRole: no value named \"superseded\"")));
        QVERIFY(waitForTask(m_service->submitRework(review)));
        QCOMPARE(sent(),
                 (QStringList{"PUT /parse/classes/Review/rev1", "POST /parse/classes/ReviewUser",
                              "PUT /parse/classes/ReviewUser/ru1", "PUT /parse/classes/ReviewUser/ru4",
                              "POST /parse/classes/ReviewAgent", "PUT /parse/classes/ReviewAgent/ra1"}));
        QCOMPARE(json(body(0)), json({{"state", "reviewing"}}));
        QCOMPARE(json(body(2)), json({{"status", "pending"}}));
        QCOMPARE(json(body(5)), json({{"status", "pending"}}));
    }

    // Only the rating goes out, computed from the rows as they are now; the caller's own
    // unsaved change stays unsaved.
    void recalculationSendsOnlyTheRating_data()
    {
        QTest::addColumn<QJsonArray>("participants");
        QTest::addColumn<QJsonArray>("runs");
        QTest::addColumn<QJsonValue>("sentRating");
        QTest::addColumn<std::optional<double>>("rating");
        const QJsonObject removal{{"__op", "Delete"}};
        QTest::newRow("4 and 5 with an agent's 3")
            << QJsonArray{QJsonObject{{"objectId", "u1"}, {"rating", 4}},
                          QJsonObject{{"objectId", "u2"}, {"rating", 5}}, QJsonObject{{"objectId", "u3"}}}
            << QJsonArray{QJsonObject{{"objectId", "a1"}, {"rating", 3}}, QJsonObject{{"objectId", "a2"}}}
            << QJsonValue(4) << std::optional(4.0);
        QTest::newRow("4 and 5") << QJsonArray{QJsonObject{{"objectId", "u1"}, {"rating", 4}},
                                               QJsonObject{{"objectId", "u2"}, {"rating", 5}}}
                                 << QJsonArray{} << QJsonValue(4.5) << std::optional(4.5);
        QTest::newRow("whatever the role or status")
            << QJsonArray{QJsonObject{{"objectId", "u1"}, {"rating", 1}, {"role", "observer"}, {"status", "pending"}},
                          QJsonObject{{"objectId", "u2"}, {"rating", 2}, {"role", "bogus"}}}
            << QJsonArray{QJsonObject{{"objectId", "a1"}, {"rating", 0}, {"status", "failed"}}} << QJsonValue(1)
            << std::optional(1.0);
        QTest::newRow("nothing rated") << QJsonArray{QJsonObject{{"objectId", "u1"}}} << QJsonArray{}
                                       << QJsonValue(removal) << std::optional<double>();
    }

    void recalculationSendsOnlyTheRating()
    {
        QFETCH(QJsonArray, participants);
        QFETCH(QJsonArray, runs);
        QFETCH(QJsonValue, sentRating);
        QFETCH(std::optional<double>, rating);
        m_server->enqueue(rows(participants));
        m_server->enqueue(rows(runs));
        m_server->enqueue(updated());
        const auto review =
            row<ParseReview>({{"objectId", "rev1"}, {"state", "reviewing"}, {"title", "T"}, {"rating", 2.5}});
        review->setTitle(QStringLiteral("Changed here"));
        waitForTask(m_service->recalculateReviewRating(review));
        QCOMPARE(sent(),
                 (QStringList{"POST /parse/classes/ReviewUser", "POST /parse/classes/ReviewAgent",
                              "PUT /parse/classes/Review/rev1"}));
        QCOMPARE(json(body(2)), json({{"rating", sentRating}}));
        QCOMPARE(review->rating(), rating);
        QCOMPARE(review->title(), QStringLiteral("Changed here"));
        QCOMPARE(review->dirtyKeys(), QSet<QString>{QStringLiteral("title")});
        QCOMPARE(review->updatedAt(), QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC));
        // The title still goes with the next save, and only it.
        QCOMPARE(json(review->saveBody()), json({{"title", "Changed here"}}));
    }

    // A refused rating update leaves the review as it was.
    void refusedRecalculationChangesNothing()
    {
        m_server->enqueue(rows({QJsonObject{{"objectId", "u1"}, {"rating", 5}}}));
        m_server->enqueue(rows({}));
        m_server->enqueue(refusal());
        const auto review = row<ParseReview>({{"objectId", "rev1"}, {"rating", 2.5}});
        waitForTask(m_service->recalculateReviewRating(review));
        QCOMPARE(review->rating(), std::optional(2.5));
        QVERIFY(!review->isDirty());
    }
};

QTEST_GUILESS_MAIN(ParseServiceRequestsTest)
#include "parse_service_requests_test.moc"
