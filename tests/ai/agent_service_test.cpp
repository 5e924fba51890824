// Agent runs against the real backend for the rows, a fake Git host behind the real
// GitApiService, and a scripted stand-in for the AI call (one run also goes through the
// backend's own sendAiPrompt and its fake vendor).
#include "core/models/backend_classes.h"
#include "core/services/agent_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/vendor_api_exception.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <parse/session_store.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>

using testsupport::waitForTask;

using namespace Qt::Literals::StringLiterals;

namespace {

// Over the single-call limit on its own, so every such file is a chunk.
constexpr qsizetype kChunkSizedFile = 480000;

// Appends the first 12 hex digits of a fresh UUID (the Id128 form has no braces or dashes), so
// names, addresses and repositories don't clash with other runs on the same backend.
QString unique(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The answer a model gives: a fenced JSON review.
QString reviewText(const QJsonArray &annotations, const QString &summary, std::optional<int> rating)
{
    // With no rating, the key is left out entirely; this is how a model's answer without a rating
    // is modelled.
    QJsonObject answer{{"annotations"_L1, annotations}, {"summary"_L1, summary}};
    if (rating)
        answer.insert("rating"_L1, *rating);
    // The JSON is wrapped in prose and a json code fence, as a model might answer, so the service
    // must find the review inside the text.
    return QStringLiteral("Here you go.\n```json\n") + QString::fromUtf8(QJsonDocument(answer).toJson())
        + QStringLiteral("```\n");
}

QJsonObject finding(const QString &path, int line, const QString &type, const QString &body)
{
    return {{"filePath"_L1, path}, {"lineNumber"_L1, line}, {"type"_L1, type}, {"body"_L1, body}};
}

// A stand-in for the backend AI call: answers from a script, one entry per call, then
// with a plain review; records every call.
class ScriptedVendor : public VendorApiService {
public:
    struct Call {
        QString model;
        QString prompt;
        QString vendor;
    };
    using Answer = std::function<PromptReply(const Call &)>;

    static Answer text(const QString &reply)
    {
        return [reply](const Call &) { return PromptReply{reply}; };
    }
    static Answer rating(std::optional<int> value) { return text(reviewText({}, QString(), value)); }
    // Throws a VendorApiException with the given HTTP status and body; only status 429 of this
    // kind is retried.
    static Answer refusal(int status, const QByteArray &body)
    {
        return [status, body](const Call &) -> PromptReply { throw VendorApiException(status, body); };
    }
    // Throws a plain Exception with no status, so it is never taken for a rate limit.
    static Answer failure(const QString &message)
    {
        return [message](const Call &) -> PromptReply { throw Exception(message); };
    }

    // The call is recorded before onCall runs, and onCall runs before the answer, so a test can
    // read or change the run's row while the service waits on the model. The script is used front
    // to back; once it is empty, each further call gets a review rated 4.
    QCoro::Task<PromptReply> sendPrompt(QString model, QString prompt, QString vendor) override
    {
        calls.append(Call{model, prompt, vendor});
        if (onCall)
            onCall(calls.last());
        const Answer answer = script.isEmpty() ? rating(4) : script.takeFirst();
        // The answer is invoked inside the coroutine, so an answer that throws fails the awaited
        // task as a real vendor error would.
        co_return answer(calls.last());
    }

    QList<Answer> script;
    QList<Call> calls;
    std::function<void(const Call &)> onCall;
};

// Stands in for the service's wait between retries: it records the seconds asked for and returns
// at once, so a test with three retries takes no time.
QCoro::Task<> recordWait(QList<qint64> *waits, std::chrono::seconds wait)
{
    waits->append(wait.count());
    co_return;
}

// Reads the stored row straight from the backend through BackendAdmin, not through the fixture's
// signed-in ParseService, so checks see what was actually saved.
QJsonObject row(const QString &className, const QString &objectId)
{
    return BackendAdmin::request("GET", QStringLiteral("classes/%1/%2").arg(className, objectId)).body.toObject();
}

// Writes the columns straight to the stored row and returns whether the request succeeded.
bool update(const QString &className, const QString &objectId, const QJsonObject &columns)
{
    return BackendAdmin::request("PUT", QStringLiteral("classes/%1/%2").arg(className, objectId), columns).ok();
}

QString statusOf(const ParseReviewAgentPtr &run)
{
    // A new run has no status column yet: it reads pending.
    return row(ParseReviewAgent::ClassName, run->objectId()).value("status"_L1).toString(QStringLiteral("pending"));
}

// One signed-in author with a review of `commits` and one run per agent, sorted by name.
// Agent names get a suffix of their own and the rows go again at the end, since other
// suites read the backend's agents at the same time.
struct ReviewFixture {
    // Deletes only the agent rows this fixture created, matched by objectId; agentIds is empty
    // when setUp stopped before creating any.
    ~ReviewFixture()
    {
        if (!agentIds.isEmpty())
            BackendAdmin::deleteRows(ParseAgent::ClassName,
                                     {{"objectId"_L1, QJsonObject{{"$in"_L1, QJsonArray::fromStringList(agentIds)}}}});
    }

    // `text` with the agents "Alpha" and "Beta" under their stored names.
    QString named(QString text) const
    {
        // Every occurrence is replaced, so "Alpha" inside a message such as "of agent Alpha" gets
        // the suffix as well, and "Alpha: ..." becomes "Alpha " followed by the suffix and ":
        // ...".
        return text.replace(QStringLiteral("Alpha"), QStringLiteral("Alpha ") + suffix)
            .replace(QStringLiteral("Beta"), QStringLiteral("Beta ") + suffix);
    }

    bool setUp(const QList<QJsonObject> &agentColumns, const QStringList &commits)
    {
        // A new user for each fixture, so the review and its runs belong to an author no other
        // test uses.
        const QString email = unique(QStringLiteral("agents-")) + QStringLiteral("@korvalen.invalid");
        const QString password = QStringLiteral("Secret-pass-1");
        if (!BackendAdmin::createUser(email, password))
            return false;
        if (!waitForTask(parse.login(email, password)))
            return false;
        const ParseRepositoryPtr repository =
            waitForTask(parse.createRepository(unique(QStringLiteral("https://github.com/octo/"))));
        if (!repository)
            return false;

        QList<QJsonObject> rows;
        for (QJsonObject columns : agentColumns) {
            // The suffix is joined with one space, the same form named() produces.
            columns.insert("name"_L1, columns.value("name"_L1).toString() + u' ' + suffix);
            // A unique model per agent lets a test tell the vendor calls apart by model.
            if (!columns.contains("model"_L1))
                columns.insert("model"_L1, unique(QStringLiteral("model-")));
            if (!columns.contains("vendor"_L1))
                columns.insert("vendor"_L1, QStringLiteral("anthropic"));
            rows.append(columns);
        }
        const QStringList ids = BackendAdmin::createRows(ParseAgent::ClassName, rows);
        // Stored before the count is checked, so the destructor also removes the rows of a partial
        // creation.
        agentIds = ids;
        if (ids.size() != rows.size())
            return false;
        QList<ParseAgentPtr> agents;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QJsonObject json = rows[i];
            json.insert("objectId"_L1, ids[i]);
            // Client-side agent objects built from the same columns and the new ids, handed to
            // createReview without a fetch.
            agents.append(ParseAgent().clone(json));
        }

        review = waitForTask(parse.createReview(agents, commits, repository, {}, QStringLiteral("Agent runs")));
        if (!review)
            return false;
        reload();
        // Orders the review commits as `commits` lists them; a hash missing from the list gets
        // index -1 and sorts first.
        std::sort(reviewCommits.begin(), reviewCommits.end(), [&](const auto &a, const auto &b) {
            return commits.indexOf(a->hash()) < commits.indexOf(b->hash());
        });
        // One run per agent and one review commit per hash; a fixture with no commits compares 0
        // with 0.
        return runs.size() == agentColumns.size() && reviewCommits.size() == commits.size();
    }

    // Fresh rows from the backend, as a screen would load them.
    void reload()
    {
        runs = waitForTask(parse.getReviewAgents(review));
        // Every name carries the same suffix, so runs[i] follows the alphabetical names tests
        // choose: "A completed" to "D disabled", "Alpha" before "Beta".
        std::sort(runs.begin(), runs.end(),
                  [](const auto &a, const auto &b) { return a->agent()->name() < b->agent()->name(); });
        reviewCommits = waitForTask(parse.getReviewCommits(review));
    }

    // Sorted by body: rows saved within the same millisecond have no order of their own.
    QList<ParseReviewAnnotationPtr> annotations()
    {
        auto rows = waitForTask(parse.getReviewAnnotations(review));
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a->body() < b->body(); });
        return rows;
    }

    // Twelve hex digits, shared by every agent of this fixture.
    const QString suffix = unique(QString());
    QStringList agentIds;
    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessions;
    // Declared after storage and sessions, so both are constructed before they are passed to it.
    ParseService parse{storage, sessions, backendClientSettings()};
    ParseReviewPtr review;
    QList<ParseReviewAgentPtr> runs;
    QList<ParseReviewCommitPtr> reviewCommits;
};

QJsonObject agentNamed(const QString &name)
{
    return {{"name"_L1, name}, {"enabled"_L1, true}};
}

// A patch of nullopt models a file the host gives no patch for.
CommitFile changedFile(const QString &path, const QString &status, std::optional<QString> patch)
{
    CommitFile file;
    file.filename = path;
    file.status = status;
    file.patch = std::move(patch);
    return file;
}

} // namespace

class AgentServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }
    void init()
    {
        // Each test and data row starts with a reset fake host, a new scripted vendor with an
        // empty script, and no recorded waits.
        m_host.reset();
        m_vendor = std::make_unique<ScriptedVendor>();
        m_waits.clear();
    }

    void skipsRunsThatAreNotPending();
    void reportsEveryFailedAgent_data();
    void reportsEveryFailedAgent();
    void movesStatusesOnTheBackend_data();
    void movesStatusesOnTheBackend();
    void refusedCompletionIsAFailure();
    void buildsTheRequestAndPlacesFindings();
    void retriesOnlyRateLimits_data();
    void retriesOnlyRateLimits();
    void keepsWhatEarlierChunksSaved();
    void averagesChunkRatings_data();
    void averagesChunkRatings();
    void runsOverStagedChanges();
    void restartsARunWhoseClientIsGone();
    void stampsTheRunWhileItGoesOn();
    void failsOnAnAnswerWithoutReview_data();
    void failsOnAnAnswerWithoutReview();
    void runsEndToEndThroughTheBackend_data();
    void runsEndToEndThroughTheBackend();

private:
    // The fullName octo/app matches the contents paths the fake host serves under.
    Repository repository() const
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = QStringLiteral("app");
        repository.fullName = QStringLiteral("octo/app");
        return repository;
    }

    void serveFile(const QString &path, const QString &content)
    {
        // Answers like a contents API, with the file's UTF-8 bytes in base64 under "content". The
        // route holds no ref, and buildsTheRequestAndPlacesFindings receives the same content for
        // ?ref=c1 and ?ref=c2, so one route answers every commit.
        const QJsonObject body{{"content"_L1, QString::fromLatin1(content.toUtf8().toBase64())}};
        m_host.route("/repos/octo/app/contents/" + path.toUtf8(),
                     FakeResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }

    // Files large enough that each goes to a chunk of its own, one per chunk.
    AgentService::FilesByCommit chunkSizedFiles(int chunks, const QString &hash)
    {
        // All files sit under the one hash and share one small patch; their paths run
        // src/big1.cpp, src/big2.cpp and so on.
        QList<CommitFile> files;
        for (int i = 1; i <= chunks; ++i) {
            const QString path = QStringLiteral("src/big%1.cpp").arg(i);
            serveFile(path, QString(kChunkSizedFile, u'x'));
            files.append(changedFile(path, QStringLiteral("modified"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")));
        }
        return {{hash, files}};
    }

    // The waiter records into m_waits, so retry tests can compare the waits that were asked for.
    AgentService service(VendorApiService &vendor, ReviewFixture &fixture)
    {
        return AgentService(fixture.parse, m_git, vendor,
                            [this](std::chrono::seconds wait) { return recordWait(&m_waits, wait); });
    }

    // Passes no account and the fixed repository. Runs are passed as last loaded, so a test that
    // changes rows must reload first.
    QCoro::Task<> runAll(AgentService &agents, ReviewFixture &fixture, AgentService::FilesByCommit files)
    {
        const std::optional<Account> noAccount;
        const Repository repo = repository();
        co_await agents.runAllAgents(noAccount, files, fixture.reviewCommits, repo, fixture.review, fixture.runs);
    }

    // The combined error of a run of every agent; "" when none failed.
    QString runAllError(AgentService &agents, ReviewFixture &fixture, const AgentService::FilesByCommit &files)
    {
        return testsupport::thrownMessage<Exception>(runAll(agents, fixture, files));
    }

    // m_host is declared before m_git, so its URL exists when m_git is built.
    FakeHttpServer m_host;
    GitApiService m_git{m_host.url()};
    std::unique_ptr<ScriptedVendor> m_vendor;
    QList<qint64> m_waits;
};

// Only a pending run of an enabled agent is started. Here none qualifies, so the whole call is a
// no-op without error.
void AgentServiceTest::skipsRunsThatAreNotPending()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("A completed")),
                           agentNamed(QStringLiteral("B failed")),
                           agentNamed(QStringLiteral("C running")),
                           {{"name"_L1, QStringLiteral("D disabled")}, {"enabled"_L1, false}}},
                          {QStringLiteral("c1")}));
    // Runs A to C are moved out of pending directly on the backend; D stays pending but its agent
    // is disabled.
    QVERIFY(
        update(ParseReviewAgent::ClassName, fixture.runs[0]->objectId(), {{"status"_L1, QStringLiteral("completed")}}));
    QVERIFY(
        update(ParseReviewAgent::ClassName, fixture.runs[1]->objectId(), {{"status"_L1, QStringLiteral("failed")}}));
    QVERIFY(
        update(ParseReviewAgent::ClassName, fixture.runs[2]->objectId(), {{"status"_L1, QStringLiteral("running")}}));
    // Reloads so the runs handed to the service carry the statuses just written.
    fixture.reload();
    serveFile(QStringLiteral("a.cpp"), QStringLiteral("int a;\n"));
    AgentService agents = service(*m_vendor, fixture);

    QCOMPARE(
        runAllError(agents, fixture,
                    {{QStringLiteral("c1"),
                      {changedFile(QStringLiteral("a.cpp"), QStringLiteral("added"), QStringLiteral("+int a;"))}}}),
        QString());
    // Nothing ran: no model call was made, and no file was fetched from the host either.
    QVERIFY(m_vendor->calls.isEmpty());
    QVERIFY(m_host.requests().isEmpty());
    const QStringList statuses{QStringLiteral("completed"), QStringLiteral("failed"), QStringLiteral("running"),
                               QStringLiteral("pending")};
    // D still has no status column and reads pending; the running run is left untouched.
    for (qsizetype i = 0; i < statuses.size(); ++i)
        QCOMPARE(statusOf(fixture.runs[i]), statuses[i]);
    QVERIFY(fixture.annotations().isEmpty());
}

void AgentServiceTest::reportsEveryFailedAgent_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("secondFails");
    QTest::addColumn<QString>("error");
    // Messages read "name: Exception: text", one line per failed agent in run order; a refusal
    // reads "sendAiPrompt failed (status): body".
    QTest::newRow("first fails") << true << false << QStringLiteral("Alpha: Exception: vendor down");
    QTest::newRow("both fail")
        << true << true
        << QStringLiteral("Alpha: Exception: vendor down\nBeta: Exception: sendAiPrompt failed (500): oops");
    QTest::newRow("none fails") << false << false << QString();
}

// Agents run one after another; a failure is reported, the next agent still runs.
void AgentServiceTest::reportsEveryFailedAgent()
{
    QFETCH(bool, firstFails);
    QFETCH(bool, secondFails);
    QFETCH(QString, error);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha")), agentNamed(QStringLiteral("Beta"))},
                          {QStringLiteral("c1")}));
    serveFile(QStringLiteral("a.cpp"), QStringLiteral("int a;\n"));
    // One script entry per call: the first is Alpha's, the second Beta's.
    m_vendor->script = {
        firstFails ? ScriptedVendor::failure(QStringLiteral("vendor down")) : ScriptedVendor::rating(3),
        secondFails ? ScriptedVendor::refusal(500, "oops")
                    : ScriptedVendor::text(reviewText(
                        {finding(QStringLiteral("a.cpp"), 1, QStringLiteral("comment"), QStringLiteral("Name it."))},
                        QStringLiteral("Fine."), 4))};
    AgentService agents = service(*m_vendor, fixture);

    QCOMPARE(
        runAllError(agents, fixture,
                    {{QStringLiteral("c1"),
                      {changedFile(QStringLiteral("a.cpp"), QStringLiteral("added"), QStringLiteral("+int a;"))}}}),
        fixture.named(error));
    // Beta is still called after Alpha fails.
    QCOMPARE(m_vendor->calls.size(), 2);
    QCOMPARE(m_vendor->calls[0].model, fixture.runs[0]->agent()->model());
    QCOMPARE(m_vendor->calls[1].model, fixture.runs[1]->agent()->model());
    QCOMPARE(m_vendor->calls[1].vendor, QStringLiteral("anthropic"));
    QCOMPARE(statusOf(fixture.runs[0]), firstFails ? QStringLiteral("failed") : QStringLiteral("completed"));
    QCOMPARE(statusOf(fixture.runs[1]), secondFails ? QStringLiteral("failed") : QStringLiteral("completed"));
    if (!secondFails) {
        const auto saved = fixture.annotations();
        // Beta's finding and its summary "Fine." make two annotations; Alpha's review, with no
        // findings and an empty summary, saves nothing.
        QCOMPARE(saved.size(), 2);
        for (const auto &annotation : saved)
            QCOMPARE(annotation->agent()->objectId(), fixture.runs[1]->agent()->objectId());
    }
}

void AgentServiceTest::movesStatusesOnTheBackend_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("completed") << true;
    QTest::newRow("failed") << false;
}

// A run goes from pending to running before the model call, and to completed or failed after it;
// its rating is stored only on success.
void AgentServiceTest::movesStatusesOnTheBackend()
{
    QFETCH(bool, succeeds);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    QCOMPARE(statusOf(fixture.runs[0]), QStringLiteral("pending"));
    QString statusDuringCall;
    // Reads the stored status while the model call is in progress.
    m_vendor->onCall = [&](const ScriptedVendor::Call &) { statusDuringCall = statusOf(fixture.runs[0]); };
    m_vendor->script = {succeeds ? ScriptedVendor::rating(2) : ScriptedVendor::failure(QStringLiteral("no"))};
    AgentService agents = service(*m_vendor, fixture);

    // An empty file map still makes one model call.
    runAllError(agents, fixture, {});
    QCOMPARE(statusDuringCall, QStringLiteral("running"));
    const QJsonObject run = row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId());
    QCOMPARE(run.value("status"_L1).toString(), succeeds ? QStringLiteral("completed") : QStringLiteral("failed"));
    if (succeeds) {
        QCOMPARE(run.value("rating"_L1).toInt(), 2);
        // With one run, the review's rating equals that run's 2.
        QCOMPARE(row(ParseReview::ClassName, fixture.review->objectId()).value("rating"_L1).toDouble(), 2.0);
    } else {
        // A failed run leaves no rating stored.
        QVERIFY(run.value("rating"_L1).isUndefined() || run.value("rating"_L1).isNull());
    }
}

// Someone else ended the run meanwhile: the refused completion is reported, never success.
void AgentServiceTest::refusedCompletionIsAFailure()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    // Marks the run failed on the backend while the model is answering, so the service's later
    // completion is refused.
    m_vendor->onCall = [&](const ScriptedVendor::Call &) {
        update(ParseReviewAgent::ClassName, fixture.runs[0]->objectId(), {{"status"_L1, QStringLiteral("failed")}});
    };
    AgentService agents = service(*m_vendor, fixture);

    QCOMPARE(
        runAllError(agents, fixture, {}),
        fixture.named(QStringLiteral("Alpha: Exception: The backend did not store the completed run of agent Alpha")));
    // The status written by the other party stays.
    QCOMPARE(statusOf(fixture.runs[0]), QStringLiteral("failed"));
}

// One call over two commits: the prompt holds each file's content at its commit, and each
// finding lands on the last commit that touched its file.
void AgentServiceTest::buildsTheRequestAndPlacesFindings()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1"), QStringLiteral("c2")}));
    serveFile(QStringLiteral("src/a.cpp"), QStringLiteral("int a = 1;\n"));
    // The fetch of b.cpp fails with 500; the run still succeeds, with no content for that file.
    m_host.route("/repos/octo/app/contents/src/b.cpp", FakeResponse::json(R"({"message":"boom"})", 500));
    const AgentService::FilesByCommit files{
        {QStringLiteral("c1"),
         {changedFile(QStringLiteral("src/a.cpp"), QStringLiteral("modified"),
                      QStringLiteral("@@ -1 +1 @@\n-int a;\n+int a = 0;")),
          changedFile(QStringLiteral("old.cpp"), QStringLiteral("removed"), QStringLiteral("@@ -1 +0,0 @@\n-gone"))}},
        {QStringLiteral("c2"),
         {changedFile(QStringLiteral("src/a.cpp"), QStringLiteral("modified"),
                      QStringLiteral("@@ -1 +1 @@\n-int a = 0;\n+int a = 1;")),
          changedFile(QStringLiteral("src/b.cpp"), QStringLiteral("added"), std::nullopt)}},
    };
    m_vendor->script = {ScriptedVendor::text(
        reviewText({finding(QStringLiteral("src/a.cpp"), 3, QStringLiteral("defect"), QStringLiteral("Off by one.")),
                    finding(QStringLiteral("old.cpp"), 0, QStringLiteral("comment"), QStringLiteral("Why?")),
                    finding(QString(), 5, QStringLiteral("comment"), QStringLiteral("General.")),
                    finding(QStringLiteral("ghost.cpp"), 1, QStringLiteral("Defect"), QStringLiteral("Elsewhere."))},
                   QStringLiteral("Mostly fine."), 9))};
    AgentService agents = service(*m_vendor, fixture);

    // Neither the fetch failure nor the odd findings fail the run.
    QCOMPARE(runAllError(agents, fixture, files), QString());

    AgentRequest expected;
    // The instructions used when none are given.
    expected.instructions = QStringLiteral("Review this code for bugs, issues, and improvements.");
    expected.commits = {
        {QStringLiteral("c1"),
         {{QStringLiteral("src/a.cpp"), QStringLiteral("int a = 1;\n"), files[QStringLiteral("c1")][0].patch,
           QStringLiteral("modified")},
          {QStringLiteral("old.cpp"), std::nullopt, files[QStringLiteral("c1")][1].patch, QStringLiteral("removed")}}},
        {QStringLiteral("c2"),
         {{QStringLiteral("src/a.cpp"), QStringLiteral("int a = 1;\n"), files[QStringLiteral("c2")][0].patch,
           QStringLiteral("modified")},
          {QStringLiteral("src/b.cpp"), std::nullopt, std::nullopt, QStringLiteral("added")}}},
    };
    QCOMPARE(m_vendor->calls.size(), 1);
    QCOMPARE(m_vendor->calls[0].prompt, expected.toPromptString());
    QStringList fetched;
    for (const RecordedRequest &request : m_host.requests())
        fetched.append(QString::fromUtf8(request.target));
    // Contents are fetched once per file and commit, with the commit as ref; the removed old.cpp
    // is never fetched.
    QCOMPARE(fetched,
             (QStringList{QStringLiteral("/repos/octo/app/contents/src/a.cpp?ref=c1"),
                          QStringLiteral("/repos/octo/app/contents/src/a.cpp?ref=c2"),
                          QStringLiteral("/repos/octo/app/contents/src/b.cpp?ref=c2")}));

    struct Place {
        QString path;
        qint64 line;
        QString hash;
        AnnotationType type;
        QString body;
        bool operator==(const Place &) const = default;
    };
    QList<Place> places;
    for (const auto &annotation : fixture.annotations()) {
        places.append({annotation->filePath(), annotation->lineNumber(), annotation->hash(), annotation->type(),
                       annotation->body()});
        // Agent findings are stored with no user.
        QVERIFY(!annotation->user());
    }
    const QList<Place> expectedPlaces{
        {QStringLiteral("ghost.cpp"), 1, QString(), AnnotationType::comment, QStringLiteral("Elsewhere.")},
        {QString(), 5, QString(), AnnotationType::comment, QStringLiteral("General.")},
        {QString(), 0, QString(), AnnotationType::comment, QStringLiteral("Mostly fine.")},
        {QStringLiteral("src/a.cpp"), 3, QStringLiteral("c2"), AnnotationType::defect, QStringLiteral("Off by one.")},
        {QStringLiteral("old.cpp"), 0, QStringLiteral("c1"), AnnotationType::comment, QStringLiteral("Why?")},
    };
    QVERIFY(places == expectedPlaces);
    for (const auto &annotation : fixture.annotations()) {
        const QJsonObject stored = row(ParseReviewAnnotation::ClassName, annotation->objectId());
        // The lineNumber column is written only when it is above 0, and hash only when it is not
        // empty.
        QCOMPARE(stored.contains("lineNumber"_L1), annotation->lineNumber() > 0);
        QCOMPARE(stored.contains("hash"_L1), !annotation->hash().isEmpty());
    }
    // The model's 9 is out of range and stored as 5.
    QCOMPARE(row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId()).value("rating"_L1).toInt(), 5);
}

void AgentServiceTest::retriesOnlyRateLimits_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QList<ScriptedVendor::Answer>>("script");
    QTest::addColumn<QList<qint64>>("waits");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("status");

    // Only a VendorApiException with status 429 counts as a rate limit.
    const auto limited = ScriptedVendor::refusal(429, R"({"code":429,"error":"Rate limit reached"})");
    // Two chunks: every call below is the first chunk's until it succeeds.
    QTest::newRow("no rate limit") << true << QList<ScriptedVendor::Answer>{} << QList<qint64>{} << 2
                                   << QStringLiteral("completed");
    // Waits grow by 60 seconds per retry: 60, then 120. Two refused calls, then the first chunk
    // and the second succeed, for 4 calls in all.
    QTest::newRow("two rate limits") << true << QList{limited, limited} << QList<qint64>{60, 120} << 4
                                     << QStringLiteral("completed");
    // Three retries are the most: 3 refused calls plus 2 chunks make 5 calls.
    QTest::newRow("three rate limits") << true << QList{limited, limited, limited} << QList<qint64>{60, 120, 180} << 5
                                       << QStringLiteral("completed");
    // The fourth 429 is not retried: the first chunk fails after 4 calls, and the second chunk is
    // never sent.
    QTest::newRow("four rate limits") << true << QList{limited, limited, limited, limited}
                                      << QList<qint64>{60, 120, 180} << 4 << QStringLiteral("failed");
    // A 500 whose body names 429, or a plain error naming it, fails at once.
    QTest::newRow("other status naming 429") << true << QList{ScriptedVendor::refusal(500, "upstream answered 429")}
                                             << QList<qint64>{} << 1 << QStringLiteral("failed");
    QTest::newRow("plain error naming 429") << true << QList{ScriptedVendor::failure(QStringLiteral("HTTP 429"))}
                                            << QList<qint64>{} << 1 << QStringLiteral("failed");
    // A request that fits in one call is not retried at all.
    QTest::newRow("single call is not retried")
        << false << QList{limited} << QList<qint64>{} << 1 << QStringLiteral("failed");
}

// Each row counts the waits requested, the model calls made and the final status; an error is
// thrown exactly when the run fails.
void AgentServiceTest::retriesOnlyRateLimits()
{
    QFETCH(bool, chunked);
    QFETCH(QList<ScriptedVendor::Answer>, script);
    QFETCH(QList<qint64>, waits);
    QFETCH(int, calls);
    QFETCH(QString, status);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    serveFile(QStringLiteral("a.cpp"), QStringLiteral("int a;\n"));
    // Chunked rows send two chunk-sized files; the other row sends one small file in a single
    // call.
    const AgentService::FilesByCommit files = chunked
        ? chunkSizedFiles(2, QStringLiteral("c1"))
        : AgentService::FilesByCommit{
            {QStringLiteral("c1"),
             {changedFile(QStringLiteral("a.cpp"), QStringLiteral("added"), QStringLiteral("+int a;"))}}};
    m_vendor->script = script;
    AgentService agents = service(*m_vendor, fixture);

    const QString error = runAllError(agents, fixture, files);
    QCOMPARE(m_waits, waits);
    QCOMPARE(m_vendor->calls.size(), calls);
    QCOMPARE(statusOf(fixture.runs[0]), status);
    QCOMPARE(error.isEmpty(), status == QStringLiteral("completed"));
    // A retry sends the same prompt again.
    for (qsizetype i = 1; i <= waits.size() && i < m_vendor->calls.size(); ++i)
        QCOMPARE(m_vendor->calls[i].prompt, m_vendor->calls[0].prompt);
}

// A failing chunk fails the run but leaves the earlier chunks' findings and summary in place.
void AgentServiceTest::keepsWhatEarlierChunksSaved()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1"), QStringLiteral("c2")}));
    // Three chunk-sized files under c1, with big1 under c2 as well, so big1's flat entry has two
    // diffs and c2 as its last commit.
    AgentService::FilesByCommit files = chunkSizedFiles(3, QStringLiteral("c1"));
    files.insert(QStringLiteral("c2"), {files[QStringLiteral("c1")][0]});
    // The first chunk answers with a finding and a rating of 2; the second fails, so the third is
    // never sent.
    m_vendor->script = {
        ScriptedVendor::text(
            reviewText({finding(QStringLiteral("src/big1.cpp"), 7, QStringLiteral("defect"), QStringLiteral("Leak."))},
                       QStringLiteral("Chunk one."), 2)),
        ScriptedVendor::failure(QStringLiteral("vendor down")),
    };
    AgentService agents = service(*m_vendor, fixture);

    QCOMPARE(runAllError(agents, fixture, files), fixture.named(QStringLiteral("Alpha: Exception: vendor down")));
    QCOMPARE(m_vendor->calls.size(), 2);
    QVERIFY(m_vendor->calls[0].prompt.contains(QStringLiteral("--- File: src/big1.cpp (modified) ---\n")));
    QVERIFY(m_vendor->calls[0].prompt.contains(QStringLiteral("--- Diff 2 ---\n")));
    QVERIFY(m_vendor->calls[1].prompt.contains(QStringLiteral("--- File: src/big2.cpp (modified) ---\n")));
    const auto saved = fixture.annotations();
    QCOMPARE(saved.size(), 2);
    // The summary has no hash, while the finding takes c2.
    QCOMPARE(saved[0]->body(), QStringLiteral("Chunk one."));
    QCOMPARE(saved[0]->hash(), QString());
    QCOMPARE(saved[1]->body(), QStringLiteral("Leak."));
    QCOMPARE(saved[1]->filePath(), QStringLiteral("src/big1.cpp"));
    QCOMPARE(saved[1]->lineNumber(), qint64(7));
    QCOMPARE(saved[1]->hash(), QStringLiteral("c2"));
    QCOMPARE(saved[1]->type(), AnnotationType::defect);
    QCOMPARE(statusOf(fixture.runs[0]), QStringLiteral("failed"));
}

void AgentServiceTest::averagesChunkRatings_data()
{
    QTest::addColumn<QList<int>>("ratings"); // -1: that chunk gave none
    QTest::addColumn<int>("expected");       // -1: the run ends without rating
    QTest::newRow("3 and 4") << QList<int>{3, 4} << 4;
    QTest::newRow("3, 3 and 4") << QList<int>{3, 3, 4} << 3;
    QTest::newRow("half rounds up") << QList<int>{2, 3} << 3;
    QTest::newRow("chunks without rating are left out") << QList<int>{-1, 1} << 1;
    // With no chunk rating, the run's old rating and the review's mean are both cleared, not kept.
    QTest::newRow("no rating clears the old one") << QList<int>{-1, -1} << -1;
    // Chunk ratings are clamped first and then averaged with halves rounded up: {9, 4} becomes {5,
    // 4}, mean 4.5, stored as 5.
    QTest::newRow("out of range clamped first") << QList<int>{9, 4} << 5;
    QTest::newRow("below 0") << QList<int>{-7} << 0;
}

// The run's rating is the mean of its chunk ratings, and the review's rating follows it.
void AgentServiceTest::averagesChunkRatings()
{
    QFETCH(QList<int>, ratings);
    QFETCH(int, expected);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    // A run back to pending after rework keeps its old rating, and the review its mean.
    QVERIFY(update(ParseReviewAgent::ClassName, fixture.runs[0]->objectId(), {{"rating"_L1, 1}}));
    // The review also carries the old mean of 1.
    QVERIFY(update(ParseReview::ClassName, fixture.review->objectId(), {{"rating"_L1, 1}}));
    fixture.reload();
    // One chunk per entry; -1 becomes an answer without a rating key.
    for (int rating : std::as_const(ratings))
        m_vendor->script.append(ScriptedVendor::rating(rating == -1 ? std::nullopt : std::optional<int>(rating)));
    AgentService agents = service(*m_vendor, fixture);

    QCOMPARE(runAllError(agents, fixture, chunkSizedFiles(int(ratings.size()), QStringLiteral("c1"))), QString());
    QCOMPARE(m_vendor->calls.size(), ratings.size());
    const QJsonObject run = row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId());
    const QJsonValue review = row(ParseReview::ClassName, fixture.review->objectId()).value("rating"_L1);
    QCOMPARE(run.value("status"_L1).toString(), QStringLiteral("completed"));
    if (expected < 0) {
        QVERIFY(run.value("rating"_L1).isNull() || run.value("rating"_L1).isUndefined());
        QVERIFY(review.isNull() || review.isUndefined());
    } else {
        QCOMPARE(run.value("rating"_L1).toInt(-1), expected);
        QCOMPARE(review.toDouble(-1), double(expected));
    }
}

// Staged changes run each agent over one prompt built from the diffs alone, without the host.
void AgentServiceTest::runsOverStagedChanges()
{
    ReviewFixture fixture;
    // No commits: a staged review has no review commits.
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha")), agentNamed(QStringLiteral("Beta"))}, {}));
    const QList<StagedDiffEntry> staged{
        {QStringLiteral("src/new.cpp"), QStringLiteral("added"), QStringLiteral("@@ -0,0 +1 @@\n+int n;"),
         QStringLiteral("int n;\n")},
        {QStringLiteral("gone.cpp"), QStringLiteral("removed"), std::nullopt, std::nullopt},
    };
    // Alpha answers; Beta is refused with 429.
    m_vendor->script = {
        ScriptedVendor::text(
            reviewText({finding(QStringLiteral("src/new.cpp"), 1, QStringLiteral("defect"), QStringLiteral("Unused."))},
                       QString(), 3)),
        ScriptedVendor::refusal(429, "slow down"),
    };
    AgentService agents = service(*m_vendor, fixture);

    const QString error =
        testsupport::thrownMessage<Exception>(agents.runAllAgentsWithLocalDiffs(staged, fixture.review, fixture.runs));
    QCOMPARE(error, fixture.named(QStringLiteral("Beta: Exception: sendAiPrompt failed (429): slow down")));
    // Beta's 429 is not retried: no wait is recorded.
    QVERIFY(m_waits.isEmpty());
    QCOMPARE(m_vendor->calls.size(), 2);
    // The prompt is exactly the staged prompt, with no instructions and nothing fetched from the
    // host.
    QCOMPARE(m_vendor->calls[0].prompt, AgentRequest::buildStagedPromptString(staged));
    QVERIFY(m_host.requests().isEmpty());

    const auto saved = fixture.annotations();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0]->filePath(), QStringLiteral("src/new.cpp"));
    QCOMPARE(saved[0]->lineNumber(), qint64(1));
    // Staged findings have no commit, so no hash column is written.
    QVERIFY(!row(ParseReviewAnnotation::ClassName, saved[0]->objectId()).contains("hash"_L1));
    const QJsonObject first = row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId());
    QCOMPARE(first.value("status"_L1).toString(), QStringLiteral("completed"));
    QCOMPARE(first.value("rating"_L1).toInt(), 3);
    QCOMPARE(statusOf(fixture.runs[1]), QStringLiteral("failed"));
}

// A client killed during its run leaves it running with findings saved: everyone sees it
// failed once the lease is over, it can be restarted, and the restart posts none of them again.
void AgentServiceTest::restartsARunWhoseClientIsGone()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    // Leaves the run running with a finding and a summary saved, as a client that died mid-run
    // would.
    QVERIFY(waitForTask(fixture.parse.startAgent(fixture.runs[0])));
    const ParseAgentPtr agent = fixture.runs[0]->agent();
    // A place of path, line and commit; the {} below gives a finding with none.
    const ParseService::AnnotationPlace place{QStringLiteral("a.cpp"), 1, QStringLiteral("c1")};
    QVERIFY(waitForTask(fixture.parse.createAgentAnnotation(agent, QStringLiteral("Leak."), fixture.review,
                                                            AnnotationType::defect, place)));
    QVERIFY(waitForTask(fixture.parse.createAgentAnnotation(agent, QStringLiteral("Fine."), fixture.review,
                                                            AnnotationType::comment, {})));
    fixture.reload();

    AgentService agents = service(*m_vendor, fixture);
    // Right after its start, the run reads running.
    QCOMPARE(agents.runStatus(*fixture.runs[0]), AgentStatus::running);
    AgentService::Liveness later;
    // A clock one hour ahead is past the lease, so the same row reads failed; this service is
    // given no waiter.
    later.now = [] { return QDateTime::currentDateTimeUtc().addSecs(3600); };
    const AgentService afterTheLease(fixture.parse, m_git, *m_vendor, {}, later);
    QCOMPARE(afterTheLease.runStatus(*fixture.runs[0]), AgentStatus::failed);

    // After the restart, the service runs the agent again, as the completed status below shows.
    QVERIFY(waitForTask(fixture.parse.restartAgent(fixture.runs[0])));
    fixture.reload();
    serveFile(QStringLiteral("a.cpp"), QStringLiteral("int *a = new int;\n"));
    serveFile(QStringLiteral("b.cpp"), QStringLiteral("int b;\n"));
    // The same findings again, with one the first run had not come to, and the same
    // finding on another line.
    m_vendor->script = {ScriptedVendor::text(
        reviewText({finding(QStringLiteral("a.cpp"), 1, QStringLiteral("defect"), QStringLiteral("Leak.")),
                    finding(QStringLiteral("b.cpp"), 2, QStringLiteral("comment"), QStringLiteral("Name it.")),
                    finding(QStringLiteral("a.cpp"), 2, QStringLiteral("defect"), QStringLiteral("Leak."))},
                   QStringLiteral("Fine."), 3))};
    const AgentService::FilesByCommit files{
        {QStringLiteral("c1"),
         {changedFile(QStringLiteral("a.cpp"), QStringLiteral("added"), QStringLiteral("+int *a = new int;")),
          changedFile(QStringLiteral("b.cpp"), QStringLiteral("added"), QStringLiteral("+int b;"))}}};
    QCOMPARE(runAllError(agents, fixture, files), QString());
    QCOMPARE(statusOf(fixture.runs[0]), QStringLiteral("completed"));
    QStringList saved;
    for (const auto &annotation : fixture.annotations())
        saved.append(QStringLiteral("%1:%2 %3")
                         .arg(annotation->filePath())
                         .arg(annotation->lineNumber())
                         .arg(annotation->body()));
    saved.sort();
    QCOMPARE(saved,
             (QStringList{QStringLiteral(":0 Fine."), QStringLiteral("a.cpp:1 Leak."), QStringLiteral("a.cpp:2 Leak."),
                          QStringLiteral("b.cpp:2 Name it.")}));
}

// The run's row is stamped while the model thinks, so a long run is never taken for one
// whose client is gone.
void AgentServiceTest::stampsTheRunWhileItGoesOn()
{
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    // heartbeatAt is read as a Date column, an object whose iso string holds the time.
    const auto stamp = [&] {
        const QJsonObject at =
            row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId()).value("heartbeatAt"_L1).toObject();
        return QDateTime::fromString(at.value("iso"_L1).toString(), Qt::ISODateWithMs);
    };
    QDateTime started;
    bool beaten = false;
    // Blocks inside the model call, running the event loop for up to 15 seconds, until the stamp
    // moves past the one read at the call's start.
    m_vendor->onCall = [&](const ScriptedVendor::Call &) {
        started = stamp();
        beaten = QTest::qWaitFor([&] { return stamp() > started; }, 15000);
    };
    AgentService::Liveness often;
    // A 20 ms heartbeat keeps the test short.
    often.heartbeat = std::chrono::milliseconds(20);
    AgentService agents(
        fixture.parse, m_git, *m_vendor, [](std::chrono::seconds) -> QCoro::Task<> { co_return; }, often);

    QCOMPARE(runAllError(agents, fixture, {}), QString());
    QVERIFY2(started.isValid(), "starting the run stamps it");
    QVERIFY(beaten);
}

void AgentServiceTest::failsOnAnAnswerWithoutReview_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("saved"); // bodies, sorted

    // One finding written out whole, used inside the cut and sloppy answers.
    const QString whole =
        QStringLiteral(R"({"filePath": "a.cpp", "lineNumber": 1, "type": "defect", "body": "Leak."})");
    // Prose, an empty answer and an answer cut inside its first finding hold nothing readable, so
    // the run fails and nothing is saved.
    QTest::newRow("prose") << QStringLiteral("The code looks fine to me.") << QStringLiteral("failed") << QStringList{};
    QTest::newRow("empty") << QString() << QStringLiteral("failed") << QStringList{};
    QTest::newRow("cut before any finding")
        << QStringLiteral("```json\n{\"annotations\": [{\"filePath\": \"a.cpp\", \"li") << QStringLiteral("failed")
        << QStringList{};
    // Cut inside the second finding: the first is kept, there is no summary, and the run
    // completes.
    QTest::newRow("cut after one finding")
        << (QStringLiteral("```json\n{\"annotations\": [") + whole + QStringLiteral(", {\"body\": \"Ano"))
        << QStringLiteral("completed") << QStringList{QStringLiteral("Leak.")};
    // A trailing comma and a // comment are tolerated, so both the finding and the summary are
    // saved.
    QTest::newRow("trailing comma and comment")
        << (QStringLiteral("{\"annotations\": [") + whole + QStringLiteral(",], // done\n\"summary\": \"Ok.\",}"))
        << QStringLiteral("completed") << QStringList{QStringLiteral("Leak."), QStringLiteral("Ok.")};
}

// An answer that holds no review fails the run and saves nothing of its text; a sloppy
// or cut one keeps every finding written out whole.
void AgentServiceTest::failsOnAnAnswerWithoutReview()
{
    QFETCH(QString, answer);
    QFETCH(QString, status);
    QFETCH(QStringList, saved);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    m_vendor->script = {ScriptedVendor::text(answer)};
    AgentService agents = service(*m_vendor, fixture);

    const QString error = runAllError(agents, fixture, {});
    QCOMPARE(statusOf(fixture.runs[0]), status);
    if (status == QStringLiteral("failed"))
        QVERIFY2(error.startsWith(fixture.named(
                     QStringLiteral("Alpha: Exception: The model's answer holds no review that can be read"))),
                 qPrintable(error));
    else
        QCOMPARE(error, QString());
    QStringList bodies;
    for (const auto &annotation : fixture.annotations())
        bodies.append(annotation->body());
    QCOMPARE(bodies, saved);
}

void AgentServiceTest::runsEndToEndThroughTheBackend_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rating");
    QTest::addColumn<QString>("error");
    QTest::newRow("review") << QStringLiteral("int main() {}\n") << QStringLiteral("completed") << 4 << QString();
    // The served file's content steers the backend's fake vendor: a rating of 11 is stored as 5.
    QTest::newRow("rating out of range") << QStringLiteral("// FAKE-VENDOR: rating 11\n") << QStringLiteral("completed")
                                         << 5 << QString();
    // A 429 from that vendor fails the run without a retry, since the prompt fits in one call, and
    // nothing is saved.
    QTest::newRow("rate limited") << QStringLiteral("// FAKE-VENDOR: 429\n") << QStringLiteral("failed") << -1
                                  << QStringLiteral("Alpha: Exception: sendAiPrompt failed (429): ");
}

// The real AI call: the backend's sendAiPrompt, signed in as the review's author, relays
// to its fake vendor, which reviews the prompt's first file.
void AgentServiceTest::runsEndToEndThroughTheBackend()
{
    QFETCH(QString, content);
    QFETCH(QString, status);
    QFETCH(int, rating);
    QFETCH(QString, error);
    ReviewFixture fixture;
    QVERIFY(fixture.setUp({agentNamed(QStringLiteral("Alpha"))}, {QStringLiteral("c1")}));
    serveFile(QStringLiteral("src/main.cpp"), content);
    // The real AI client, going through the fixture's signed-in ParseService.
    CloudVendorApiService vendor(fixture.parse, backendClientSettings());
    AgentService agents = service(vendor, fixture);

    const QString thrown = runAllError(
        agents, fixture,
        {{QStringLiteral("c1"),
          {changedFile(QStringLiteral("src/main.cpp"), QStringLiteral("added"), QStringLiteral("+int main() {}"))}}});
    // Errors are compared by prefix, since anything may follow "(429): ".
    QVERIFY2(error.isEmpty() ? thrown.isEmpty() : thrown.startsWith(fixture.named(error)), qPrintable(thrown));
    const QJsonObject run = row(ParseReviewAgent::ClassName, fixture.runs[0]->objectId());
    QCOMPARE(run.value("status"_L1).toString(), status);
    if (rating < 0) {
        QVERIFY(fixture.annotations().isEmpty());
        return;
    }
    QCOMPARE(run.value("rating"_L1).toInt(-1), rating);
    const auto saved = fixture.annotations();
    // Sorted by body, "Fake review note" comes before "Fake review:" because a space sorts before
    // a colon.
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0]->body(), QStringLiteral("Fake review note on src/main.cpp."));
    QCOMPARE(saved[0]->filePath(), QStringLiteral("src/main.cpp"));
    QCOMPARE(saved[0]->lineNumber(), qint64(1));
    QCOMPARE(saved[0]->hash(), QStringLiteral("c1"));
    QCOMPARE(saved[1]->body(), QStringLiteral("Fake review: nothing serious found."));
    // The review's rating is the single run's rating.
    QCOMPARE(row(ParseReview::ClassName, fixture.review->objectId()).value("rating"_L1).toDouble(), double(rating));
}

QTEST_GUILESS_MAIN(AgentServiceTest)
#include "agent_service_test.moc"
