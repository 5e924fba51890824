// The tutorial against the running backend, with GitHub played by the fake HTTP server:
// starting, resuming and abandoning the tutorial review, the hooks that move its steps, and
// the bot's answers.
#include "core/models/parse_review_user.h"
#include "core/services/git_api_service.h"
#include "core/services/tutorial_exception.h"
#include "core/services/tutorial_service.h"
#include "support/backend_admin.h"
#include "support/fake_http_server.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"
#include "support/tutorial_manifests.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

using testsupport::waitForTask;

namespace {

// The repositoryOwner setting; with the manifest's repository name it gives the
// "korvalen-dev/korvalen-tutorial" full name checked below.
const QString Owner = QStringLiteral("korvalen-dev");
// The request path the fake host answers with the manifest; the service adds "?ref=main" (see
// startsTheTutorialReview).
const QByteArray ManifestPath = "/repos/korvalen-dev/korvalen-tutorial/contents/.korvalen-tutorial.yaml";

// Wraps the YAML as base64 in a JSON object with "content" and "encoding" keys, as the contents
// API of GitHub answers.
FakeResponse manifestReply(const QByteArray &yaml)
{
    const QJsonObject content{{QStringLiteral("content"), QString::fromLatin1(yaml.toBase64())},
                              {QStringLiteral("encoding"), QStringLiteral("base64")}};
    return FakeResponse::json(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

// A manifest of the given steps, each "type" or "type:annotationType:filePath".
QByteArray manifestOf(const QStringList &steps)
{
    // Each entry becomes a step with id sN and order N. For example "annotation::lib/util.ts"
    // splits into "annotation", "" and "lib/util.ts": type annotation, no annotationType because
    // the middle part is empty, and filePath lib/util.ts. Every step's botResponse is none, so no
    // step asks the bot to wait.
    QByteArray yaml = "version: 1\ntitle: Steps\nrepository: korvalen-tutorial\n"
                      "commits: {initial: aaaa, rework: bbbb}\nsteps:\n";
    int order = 0;
    for (const QString &step : steps) {
        const QStringList parts = step.split(u':');
        ++order;
        yaml += "  - id: s" + QByteArray::number(order) + "\n    order: " + QByteArray::number(order)
            + "\n    instruction: do it\n    hint: like this\n    expectedAction:\n      type: " + parts[0].toUtf8()
            + "\n";
        if (parts.size() > 1 && !parts[1].isEmpty())
            yaml += "      annotationType: " + parts[1].toUtf8() + "\n";
        if (parts.size() > 2)
            yaml += "      filePath: " + parts[2].toUtf8() + "\n";
        yaml += "    botResponse: {type: none}\n";
    }
    return yaml;
}

// Reads rows through BackendAdmin with a JSON where-clause, percent-encoded into the URL, oldest
// first and at most 1000; a reply without "results" gives an empty array.
QJsonArray rowsWhere(const QString &className, const QJsonObject &where)
{
    const QByteArray json = QJsonDocument(where).toJson(QJsonDocument::Compact);
    const QString query = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(json)));
    return BackendAdmin::request("GET",
                                 QStringLiteral("classes/%1?limit=1000&order=createdAt&where=%2").arg(className, query))
        .body.toObject()
        .value(QStringLiteral("results"))
        .toArray();
}

QJsonArray rowsOfReview(const QString &className, const QString &reviewId)
{
    // Matches rows whose "review" field points at the Review with that id.
    return rowsWhere(className, {{QStringLiteral("review"), records::pointerJson(QStringLiteral("Review"), reviewId)}});
}

bool reviewExists(const QString &reviewId)
{
    return !rowsWhere(QStringLiteral("Review"), {{QStringLiteral("objectId"), reviewId}}).isEmpty();
}

// Holds the bot's wait until the test lets it go, and records how long it was asked to be.
class BotClock : public QObject {
    Q_OBJECT
public:
    // Each call of the returned sleeper records the delay it was given and then suspends until
    // released() is emitted.
    TutorialService::Sleeper sleeper()
    {
        return [this](std::chrono::milliseconds delay) -> QCoro::Task<> {
            asked.append(delay);
            co_await qCoro(this, &BotClock::released);
        };
    }
    // The delays the bot asked for, in order; init() clears it before each test.
    QList<std::chrono::milliseconds> asked;

Q_SIGNALS:
    void released();
};

// The token is what the manifest request must send, as "Bearer gho_token".
Account githubAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("ada"));
    account.token = QStringLiteral("gho_token");
    return account;
}

} // namespace

// Runs TutorialService against the live backend, with m_github standing in for GitHub and m_clock
// for the bot's wait.
class TutorialServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // Removes the rows recorded by m_rows during the suite.
    void cleanupTestCase() { m_rows.removeAll(); }

    void startsTheTutorialReview();
    void walksTheStepsWithTheBot();
    void matchesTheExpectedAction_data();
    void matchesTheExpectedAction();
    void startFailures_data();
    void startFailures();
    void resumesTheUnfinishedTutorial();
    void keepsTheTutorialWhenTheManifestIsUnavailable_data();
    void keepsTheTutorialWhenTheManifestIsUnavailable();
    void abandons();

private:
    std::unique_ptr<TutorialService> service(records::TestApp &app, const QString &botEmail = {});
    records::TestApp *signedIn(const QString &tag, records::TestUser &user);
    ParseReviewPtr fetchReview(records::TestApp &app, const QString &id);

    // One fake host for the whole suite; init() clears it and serves the default manifest again
    // before each test.
    FakeHttpServer m_github;
    std::unique_ptr<GitApiService> m_git;
    BotClock m_clock;
    records::SuiteRows m_rows;
};

void TutorialServiceTest::initTestCase()
{
    // A failure here ends initTestCase, and then none of the test functions run.
    KORVALEN_REQUIRE_BACKEND();
    QVERIFY2(!TestBackend::get().tutorialBotEmail.isEmpty(), "the backend was started without a tutorial bot");
    // The git service sends its requests to the fake host's URL.
    m_git = std::make_unique<GitApiService>(m_github.url());
}

void TutorialServiceTest::init()
{
    // Routes set by a previous test, such as a failing answer, are dropped first.
    m_github.reset();
    m_github.route(ManifestPath, manifestReply(TutorialManifestYaml));
    m_clock.asked.clear();
}

std::unique_ptr<TutorialService> TutorialServiceTest::service(records::TestApp &app, const QString &botEmail)
{
    TutorialService::Settings settings;
    settings.repositoryOwner = Owner;
    // An empty botEmail means the bot user seeded by the backend; startFailures passes an address
    // that matches no user.
    settings.botEmail = botEmail.isEmpty() ? TestBackend::get().tutorialBotEmail : botEmail;
    // Every service made here shares m_git and m_clock, so delays asked by any of them land in
    // m_clock.asked.
    return std::make_unique<TutorialService>(*m_git, app.service(), app.storage(), settings, m_clock.sleeper());
}

records::TestApp *TutorialServiceTest::signedIn(const QString &tag, records::TestUser &user)
{
    return m_rows.signedInUser(tag, user);
}

ParseReviewPtr TutorialServiceTest::fetchReview(records::TestApp &app, const QString &id)
{
    // Builds an empty ParseReview with only the id, then fetches it; the result is nullptr when
    // the cast or the fetch fails.
    auto review = std::dynamic_pointer_cast<ParseReview>(parse::ParseObject::withoutData(ParseReview::ClassName, id));
    if (!review)
        return nullptr;
    const auto fetched = waitForTask(app->client()->fetch(review));
    return fetched.ok() ? review : nullptr;
}

void TutorialServiceTest::startsTheTutorialReview()
{
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-start"), user);
    QVERIFY(app);
    // With a stored GitHub account the manifest request carries its token.
    waitForTask(app->storage().saveAccount(githubAccount()));
    auto tutorial = service(*app);
    QSignalSpy changed(tutorial.get(), &TutorialService::changed);

    // Starts the tutorial from the default manifest that init() routes.
    const TutorialStartResult result = waitForTask(tutorial->startTutorial());
    QCOMPARE(result.repository.fullName, Owner + QStringLiteral("/korvalen-tutorial"));
    QCOMPARE(result.repository.url, QStringLiteral("https://github.com/korvalen-dev/korvalen-tutorial"));
    QCOMPARE(result.account, std::optional<Account>(githubAccount()));
    QVERIFY(tutorial->isActive());
    QCOMPARE(tutorial->currentStepIndex(), 0);
    QCOMPARE(tutorial->activeReviewId(), std::optional<QString>(result.reviewId));
    QCOMPARE(changed.count(), 1);
    // The manifest is read with the stored GitHub account, at "main".
    QCOMPARE(m_github.lastRequest().target, ManifestPath + "?ref=main");
    QCOMPARE(m_github.lastRequest().header("Authorization"), QByteArray("Bearer gho_token"));

    // first() assumes the query found the row; the checks below compare its fields to the
    // manifest.
    const QJsonObject review =
        rowsWhere(QStringLiteral("Review"), {{QStringLiteral("objectId"), result.reviewId}}).first().toObject();
    QCOMPARE(review.value(QStringLiteral("title")).toString(), QStringLiteral("Welcome to Korvalen"));
    QCOMPARE(review.value(QStringLiteral("state")).toString(), QStringLiteral("reviewing"));
    QCOMPARE(review.value(QStringLiteral("tutorial")).toBool(), true);
    QCOMPARE(review.value(QStringLiteral("tutorialStep")).toInt(), 0);
    QCOMPARE(review.value(QStringLiteral("reworkCommitSha")).toString(), ReworkCommit);

    // Labels each ReviewUser row "user" or "bot" by whether it points at the test user, followed
    // by its role and status.
    QStringList people;
    for (const QJsonValue &row : rowsOfReview(QStringLiteral("ReviewUser"), result.reviewId)) {
        const QJsonObject o = row.toObject();
        const bool isUser = o.value(QStringLiteral("user")).toObject().value(QStringLiteral("objectId")) == user.id;
        people.append((isUser ? QStringLiteral("user ") : QStringLiteral("bot "))
                      + o.value(QStringLiteral("role")).toString() + u' '
                      + o.value(QStringLiteral("status")).toString());
    }
    // The rows come in createdAt order, so the bot's row was created before the user's.
    QCOMPARE(people, (QStringList{QStringLiteral("bot author observing"), QStringLiteral("user reviewer pending")}));
    const QJsonArray commits = rowsOfReview(QStringLiteral("ReviewCommit"), result.reviewId);
    QCOMPARE(commits.size(), 1);
    QCOMPARE(commits[0].toObject().value(QStringLiteral("hash")).toString(), InitialCommit);
    // Nobody is told about a tutorial review.
    QCOMPARE(BackendAdmin::countRows(
                 QStringLiteral("Notification"),
                 {{QStringLiteral("review"), records::pointerJson(QStringLiteral("Review"), result.reviewId)}}),
             0);

    // A second start replaces the first review.
    const TutorialStartResult again = waitForTask(tutorial->startTutorial());
    // The second start gives a new review id, and the earlier review no longer exists.
    QVERIFY(again.reviewId != result.reviewId);
    QVERIFY(!reviewExists(result.reviewId));
    QVERIFY(reviewExists(again.reviewId));
}

void TutorialServiceTest::walksTheStepsWithTheBot()
{
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-walk"), user);
    QVERIFY(app);
    auto tutorial = service(*app);
    const TutorialStartResult result = waitForTask(tutorial->startTutorial());
    ParseReviewPtr review = fetchReview(*app, result.reviewId);
    QVERIFY(review);

    // One cell selection completes "select_cell" (its file deeper in the tree) and then
    // "select_commit".
    tutorial->onUserSelectedCell(QStringLiteral("packages/web/src/app.js"));
    // Index 0 → 1 on the cell and 1 → 2 on the commit.
    tutorial->onUserSelectedCommit();
    QCOMPARE(tutorial->currentStepIndex(), 2);
    tutorial->onUserStartedReviewing();
    QCOMPARE(tutorial->currentStepIndex(), 3);

    // The defect step: the bot answers on the same file, line and commit, after the delay.
    const QString hash(40, u'1');
    // The task starts running at once and stops in the bot's sleeper, so the step has already
    // moved on while the reply is still pending.
    QCoro::Task<> posted = tutorial->onUserAnnotationPosted(QStringLiteral("src/app.js"), hash, true, 7, review);
    QCOMPARE(tutorial->currentStepIndex(), 4);
    // QTRY_COMPARE runs the event loop until the sleeper has been called.
    QTRY_COMPARE(m_clock.asked.size(), 1);
    // The defect step gives no delay, so the reader's default of 1000 ms is asked for.
    QCOMPARE(m_clock.asked[0], std::chrono::milliseconds(1000));
    // No annotation exists yet: the reply waits for the clock.
    QCOMPARE(rowsOfReview(QStringLiteral("ReviewAnnotation"), result.reviewId).size(), 0);
    // Lets the sleeper go; waitForTask then runs the task until the reply is saved.
    Q_EMIT m_clock.released();
    waitForTask(std::move(posted));
    QJsonArray annotations = rowsOfReview(QStringLiteral("ReviewAnnotation"), result.reviewId);
    QCOMPARE(annotations.size(), 1);
    const QJsonObject reply = annotations[0].toObject();
    QCOMPARE(reply.value(QStringLiteral("body")).toString(), QStringLiteral("Good catch, I'll fix it."));
    QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("comment"));
    QCOMPARE(reply.value(QStringLiteral("filePath")).toString(), QStringLiteral("src/app.js"));
    QCOMPARE(reply.value(QStringLiteral("lineNumber")).toInt(), 7);
    QCOMPARE(reply.value(QStringLiteral("hash")).toString(), hash);
    // The reply belongs to another user than the tester.
    QVERIFY(reply.value(QStringLiteral("user")).toObject().value(QStringLiteral("objectId")).toString() != user.id);

    // The comment step takes its own delay.
    posted = tutorial->onUserAnnotationPosted(QStringLiteral("README.md"), hash, false, 1, review);
    QCOMPARE(tutorial->currentStepIndex(), 5);
    QTRY_COMPARE(m_clock.asked.size(), 2);
    QCOMPARE(m_clock.asked[1], std::chrono::milliseconds(2500));
    Q_EMIT m_clock.released();
    waitForTask(std::move(posted));

    // Requesting changes: the user's row and the review go to rework first, as the
    // workspace does; the tutorial adds the rework commit and submits the rework.
    const auto rows = waitForTask(app->service().getReviewUsers(review));
    ParseReviewUserPtr own;
    for (const auto &row : rows) {
        if (row->user() && row->user()->objectId() == user.id)
            own = row;
    }
    QVERIFY(own);
    QVERIFY(waitForTask(app->service().startReviewing(own)));
    QVERIFY(waitForTask(app->service().requestChangesAndRework(own, review)));
    // After this the review has two commits, the second being the rework commit, and its state is
    // back to reviewing.
    waitForTask(tutorial->onUserRequestedChanges(review));
    QCOMPARE(tutorial->currentStepIndex(), 6);
    const QJsonArray commits = rowsOfReview(QStringLiteral("ReviewCommit"), result.reviewId);
    QCOMPARE(commits.size(), 2);
    QCOMPARE(commits[1].toObject().value(QStringLiteral("hash")).toString(), ReworkCommit);
    review = fetchReview(*app, result.reviewId);
    QCOMPARE(review->state(), ReviewState::reviewing);

    // Made only now so that it counts just the approval's emissions.
    QSignalSpy changed(tutorial.get(), &TutorialService::changed);
    waitForTask(tutorial->onUserApproved(review));
    QCOMPARE(fetchReview(*app, result.reviewId)->state(), ReviewState::approved);
    QVERIFY(!tutorial->isActive());
    QCOMPARE(tutorial->activeReviewId(), std::nullopt);
    // The index stays at 6 once the last step is done, but currentStep() returns nothing.
    QCOMPARE(tutorial->currentStepIndex(), 6);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tutorial->currentStep());
}

// Each row is a manifest built by manifestOf, one user action and the step index expected
// afterwards. A cell action calls onUserSelectedCell and then onUserSelectedCommit: with
// select_cell then select_commit both match and the index reaches 2; in the opposite order the
// cell does not match select_commit, the commit does, and the index stops at 1.
void TutorialServiceTest::matchesTheExpectedAction_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("stepAfter");

    const QStringList defectStep{QStringLiteral("annotation:defect")};
    const QStringList commentStep{QStringLiteral("annotation")};
    const QStringList otherTypeStep{QStringLiteral("annotation:question")};
    const QStringList cellStep{QStringLiteral("select_cell::src/app.js")};
    const QStringList annotatedFile{QStringLiteral("annotation::lib/util.ts")};
    QTest::newRow("defect step, defect") << defectStep << "defect a.txt" << 1;
    QTest::newRow("defect step, comment") << defectStep << "comment a.txt" << 0;
    QTest::newRow("comment step, comment") << commentStep << "comment a.txt" << 1;
    QTest::newRow("comment step, defect") << commentStep << "defect a.txt" << 0;
    // An annotation step whose type is not defect is met by a plain comment.
    QTest::newRow("another annotation type asks a comment") << otherTypeStep << "comment a.txt" << 1;
    // "packages/lib/util.ts" ends with the asked path, so it matches; "lib/util.ts.orig" below
    // does not end with it.
    QTest::newRow("annotation on the file") << annotatedFile << "comment packages/lib/util.ts" << 1;
    QTest::newRow("annotation on another file") << annotatedFile << "comment lib/util.ts.orig" << 0;
    QTest::newRow("cell of the file") << cellStep << "cell src/app.js" << 1;
    QTest::newRow("cell of the file deeper") << cellStep << "cell web/src/app.js" << 1;
    // The path occurs inside "src/app.js/index.js" but not at its end, so the step does not match.
    QTest::newRow("cell of a file containing the path") << cellStep << "cell src/app.js/index.js" << 0;
    QTest::newRow("cell, no path asked") << QStringList{QStringLiteral("select_cell")} << "cell any.c" << 1;
    QTest::newRow("cell then commit") << (cellStep + QStringList{QStringLiteral("select_commit")}) << "cell src/app.js"
                                      << 2;
    QTest::newRow("commit before cell") << (QStringList{QStringLiteral("select_commit")} + cellStep)
                                        << "cell src/app.js" << 1;
    QTest::newRow("cell for a reviewing step") << QStringList{QStringLiteral("start_reviewing")} << "cell a.c" << 0;
    QTest::newRow("reviewing") << QStringList{QStringLiteral("start_reviewing")} << "started" << 1;
    QTest::newRow("reviewing for an approval step") << QStringList{QStringLiteral("approve")} << "started" << 0;
}

void TutorialServiceTest::matchesTheExpectedAction()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, action);
    QFETCH(int, stepAfter);
    m_github.route(ManifestPath, manifestReply(manifestOf(steps)));
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-match"), user);
    QVERIFY(app);
    auto tutorial = service(*app);
    const TutorialStartResult result = waitForTask(tutorial->startTutorial());
    const ParseReviewPtr review = fetchReview(*app, result.reviewId);

    // "comment packages/lib/util.ts" splits into kind "comment" and path "packages/lib/util.ts".
    const QString kind = action.section(u' ', 0, 0);
    const QString path = action.section(u' ', 1);
    if (kind == QLatin1String("cell")) {
        // As the workspace calls them for one selection.
        tutorial->onUserSelectedCell(path);
        tutorial->onUserSelectedCommit();
    } else if (kind == QLatin1String("started")) {
        tutorial->onUserStartedReviewing();
    } else {
        // An annotation counts as a defect only when the kind is "defect"; the hash and line
        // number are arbitrary.
        waitForTask(
            tutorial->onUserAnnotationPosted(path, QStringLiteral("aaaa"), kind == QLatin1String("defect"), 3, review));
    }
    QCOMPARE(tutorial->currentStepIndex(), stepAfter);
    // The tutorial stays active while steps remain: with one step done in a one-step manifest, 1 <
    // 1 is false, so it is inactive.
    QCOMPARE(tutorial->isActive(), stepAfter < steps.size());
    // No reply was asked for.
    QVERIFY(m_clock.asked.isEmpty());
}

// The third column tells whether the review from an earlier successful start still exists after
// the failed start; only the row with an unknown bot address expects it gone.
void TutorialServiceTest::startFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keepsTheEarlierTutorial");

    const QString noManifest = QStringLiteral("Failed to load tutorial manifest from GitHub.");
    QTest::newRow("signed out") << "signed out"
                                << "No user is signed in." << true;
    QTest::newRow("no manifest file") << "404" << noManifest << true;
    QTest::newRow("host unreachable") << "no reply" << noManifest << true;
    QTest::newRow("host error") << "502" << noManifest << true;
    QTest::newRow("not YAML") << "yaml" << noManifest << true;
    QTest::newRow("a required key missing") << "missing key" << noManifest << true;
    QTest::newRow("no bot user") << "no bot"
                                 << "Tutorial bot user not found." << false;
}

void TutorialServiceTest::startFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QFETCH(bool, keepsTheEarlierTutorial);
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-fail"), user);
    QVERIFY(app);
    // The earlier tutorial is started by a separate service, with the default manifest and the
    // backend's bot.
    const QString earlier = waitForTask(service(*app)->startTutorial()).reviewId;

    auto tutorial =
        service(*app, failure == QLatin1String("no bot") ? QStringLiteral("nobody@korvalen.invalid") : QString());
    if (failure == QLatin1String("signed out"))
        waitForTask(app->service().logout());
    else if (failure == QLatin1String("404"))
        m_github.route(ManifestPath, FakeResponse::json("{\"message\":\"Not Found\"}", 404));
    else if (failure == QLatin1String("no reply"))
        m_github.route(ManifestPath, FakeResponse::noReply());
    else if (failure == QLatin1String("502"))
        m_github.route(ManifestPath, FakeResponse::json("{}", 502));
    else if (failure == QLatin1String("yaml"))
        m_github.route(ManifestPath, manifestReply("steps: [unclosed\n"));
    else if (failure == QLatin1String("missing key"))
        m_github.route(ManifestPath, manifestReply(TutorialManifestYaml.mid(TutorialManifestYaml.indexOf("title:"))));

    QSignalSpy changed(tutorial.get(), &TutorialService::changed);
    // thrownMessage gives an empty string when the start does not throw, which makes this
    // comparison fail.
    QCOMPARE(testsupport::thrownMessage<TutorialException>(tutorial->startTutorial()), message);
    QVERIFY(!tutorial->isActive());
    // A failed start emits no changed signal.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(reviewExists(earlier), keepsTheEarlierTutorial);
}

void TutorialServiceTest::resumesTheUnfinishedTutorial()
{
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-resume"), user);
    QVERIFY(app);
    const QString finished = waitForTask(service(*app)->startTutorial()).reviewId;
    // A second tutorial review beside it, as an older version of the application left them.
    auto unfinished = std::make_shared<ParseReview>();
    unfinished->setUser(*app->service().currentUser());
    unfinished->setRepository(*fetchReview(*app, finished)->repository());
    unfinished->setTitle(QStringLiteral("Welcome to Korvalen"));
    unfinished->setState(ReviewState::reviewing);
    unfinished->setIsTutorial(true);
    QVERIFY(waitForTask(app->service().client()->save(unfinished)).ok());
    // Marks the first tutorial review approved through BackendAdmin, so only the one saved above
    // is unfinished.
    QVERIFY(BackendAdmin::request("PUT", QStringLiteral("classes/Review/") + finished,
                                  QJsonObject{{QStringLiteral("state"), QStringLiteral("approved")}})
                .ok());

    auto tutorial = service(*app);
    QSignalSpy changed(tutorial.get(), &TutorialService::changed);
    // Resumes the unfinished review and removes the approved tutorial review.
    const auto resumed = waitForTask(tutorial->checkForActiveTutorial());
    QVERIFY(resumed);
    QCOMPARE(resumed->reviewId, unfinished->objectId());
    QCOMPARE(resumed->repository.name, QStringLiteral("korvalen-tutorial"));
    // No GitHub account was stored in this test, so the result carries none.
    QCOMPARE(resumed->account, std::nullopt);
    QVERIFY(tutorial->isActive());
    QCOMPARE(tutorial->currentStepIndex(), 0);
    QCOMPARE(tutorial->activeReviewId(), std::optional<QString>(unfinished->objectId()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!reviewExists(finished));
    QVERIFY(tutorial->manifest());

    // Signed out there is nothing to resume.
    waitForTask(app->service().logout());
    // Checked with a new service after the logout.
    QCOMPARE(waitForTask(service(*app)->checkForActiveTutorial()).has_value(), false);
}

// Each row is the fake host's answer to the manifest request on the next launch, whether a GitHub
// account is stored, and whether the running tutorial review still exists afterwards. Only the 404
// rows expect it removed.
void TutorialServiceTest::keepsTheTutorialWhenTheManifestIsUnavailable_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<bool>("kept");

    QTest::newRow("no reply") << FakeResponse::noReply() << true << true;
    QTest::newRow("server error") << FakeResponse::json("{}", 503) << true << true;
    QTest::newRow("rate limited anonymously")
        << FakeResponse::json("{\"message\":\"API rate limit exceeded\"}", 403) << false << true;
    QTest::newRow("broken manifest") << manifestReply("version: [\n") << true << true;
    // The host says plainly that there is no manifest: the review cannot be resumed.
    QTest::newRow("no manifest, anonymous") << FakeResponse::json("{\"message\":\"Not Found\"}", 404) << false << false;
    QTest::newRow("no manifest, with an account")
        << FakeResponse::json("{\"message\":\"Not Found\"}", 404) << true << false;
}

void TutorialServiceTest::keepsTheTutorialWhenTheManifestIsUnavailable()
{
    QFETCH(FakeResponse, answer);
    QFETCH(bool, withAccount);
    QFETCH(bool, kept);
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-offline"), user);
    QVERIFY(app);
    // The tutorial is started with the default route, before this row's answer replaces it.
    const QString running = waitForTask(service(*app)->startTutorial()).reviewId;
    if (withAccount)
        waitForTask(app->storage().saveAccount(githubAccount()));

    // The next launch: a new service that has not read the manifest yet.
    m_github.route(ManifestPath, answer);
    auto tutorial = service(*app);
    // Whatever the answer, no tutorial is resumed on this attempt.
    QCOMPARE(waitForTask(tutorial->checkForActiveTutorial()).has_value(), false);
    QVERIFY(!tutorial->isActive());
    QCOMPARE(reviewExists(running), kept);

    if (kept) {
        // Once the host answers again, the same tutorial is resumed.
        m_github.route(ManifestPath, manifestReply(TutorialManifestYaml));
        // The same service instance now reads the manifest and resumes the review started at the
        // top of the test.
        const auto resumed = waitForTask(tutorial->checkForActiveTutorial());
        QVERIFY(resumed);
        QCOMPARE(resumed->reviewId, running);
    }
}

void TutorialServiceTest::abandons()
{
    records::TestUser user;
    records::TestApp *app = signedIn(QStringLiteral("tutorial-abandon"), user);
    QVERIFY(app);
    auto tutorial = service(*app);

    // Without a running tutorial only the state is reset.
    QSignalSpy changed(tutorial.get(), &TutorialService::changed);
    // Even with nothing to abandon, changed is emitted once.
    waitForTask(tutorial->abandonTutorial());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tutorial->isActive());

    const QString running = waitForTask(tutorial->startTutorial()).reviewId;
    // This completes the select_cell step only; onUserSelectedCommit is not called, so the index
    // stops at 1.
    tutorial->onUserSelectedCell(QStringLiteral("src/app.js"));
    QCOMPARE(tutorial->currentStepIndex(), 1);
    changed.clear();
    waitForTask(tutorial->abandonTutorial());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tutorial->isActive());
    QCOMPARE(tutorial->currentStepIndex(), 0);
    QCOMPARE(tutorial->activeReviewId(), std::nullopt);
    QVERIFY(!reviewExists(running));
    // Abandoning also removes the review's ReviewUser rows.
    QCOMPARE(rowsOfReview(QStringLiteral("ReviewUser"), running).size(), 0);
    // The manifest stays loaded: the next start asks the host no more.
    const qsizetype asked = m_github.requests().size();
    waitForTask(tutorial->startTutorial());
    // Counted against the requests made before the restart: starting again sends the host no new
    // request.
    QCOMPARE(m_github.requests().size(), asked);
}

QTEST_GUILESS_MAIN(TutorialServiceTest)
#include "tutorial_service_test.moc"
