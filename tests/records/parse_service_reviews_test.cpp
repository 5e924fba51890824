// The review records and the workflow of the backend client against the running backend,
// through its access rules: A creates, B is chosen, C stands outside, D owns and E observes.
#include "support/records_fixture.h"

#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <parse/json_codec.h>

#include <QTest>

using namespace records;
using testsupport::waitForTask;

namespace {

// Keeps each commit's hash in list order, so comparing the result against a QStringList checks
// both content and order; an empty input gives an empty list.
QStringList hashesOf(const QList<ParseReviewCommitPtr> &commits)
{
    QStringList hashes;
    for (const auto &commit : commits)
        hashes.append(commit->hash());
    return hashes;
}

// Works for any row type with objectId(); the order is kept, so a QCOMPARE against an expected
// list also checks the order in which the service returned the rows.
template <typename T>
QStringList idsOf(const QList<std::shared_ptr<T>> &objects)
{
    QStringList ids;
    for (const auto &object : objects)
        ids.append(object->objectId());
    return ids;
}

// Linear scan that skips rows without a user pointer and returns the first row whose user has the
// given objectId; gives nullptr when no visible row belongs to that user.
ParseReviewUserPtr rowOf(const QList<ParseReviewUserPtr> &rows, const QString &userId)
{
    for (const auto &row : rows) {
        if (row->user() && row->user()->objectId() == userId)
            return row;
    }
    return nullptr;
}

// The review's row as stored, read with the master key.
QJsonObject storedRow(const QString &className, const QString &objectId)
{
    // Tests compare this server copy with the client's in-memory object, because a refused or
    // partial write can leave the two different.
    return BackendAdmin::request("GET", QStringLiteral("classes/%1/%2").arg(className, objectId)).body.toObject();
}

// Counts, across the four child classes, the rows whose "review" column points at this review. The
// delete tests use it to check that either every child goes or none does; for example, 2 agent
// runs, 131 annotations, 3 commits and 3 users give 139.
qint64 childRows(const ParseReview &review)
{
    qint64 count = 0;
    for (const QString &className : {ParseReviewAgent::ClassName, ParseReviewAnnotation::ClassName,
                                     ParseReviewCommit::ClassName, ParseReviewUser::ClassName})
        count += countPointingAt(className, QStringLiteral("review"), review);
    return count;
}

} // namespace

// Five signed-in users, each with their own TestApp and service, run the review workflow against
// the live backend, so each check goes through the server's access rules for that user.
class ParseServiceReviewsTest : public QObject {
    Q_OBJECT

private:
    // Holds the rows this suite creates, such as users and agents; cleanupTestCase removes them
    // all.
    SuiteRows m_rows;
    // The users' ids build the user pointers passed as chosen users and find each participant's
    // row.
    TestUser m_a, m_b, m_c, m_d, m_e;
    // Null until initTestCase signs the users in; every test depends on these being set.
    TestApp *m_appA = nullptr;
    TestApp *m_appB = nullptr;
    TestApp *m_appC = nullptr;
    TestApp *m_appD = nullptr;
    // E has no service accessor: E only takes part as a chosen user's id, never acting itself.
    TestApp *m_appE = nullptr;
    // Two enabled agents created once for the whole suite, read back through A's service as typed
    // agent objects.
    ParseAgentPtr m_agentOne, m_agentTwo;

    // Shorthand for each user's service; the tests call one of them to act as that user.
    ParseService &a() { return m_appA->service(); }
    ParseService &b() { return m_appB->service(); }
    ParseService &c() { return m_appC->service(); }
    ParseService &d() { return m_appD->service(); }

    // A unique path gives each test its own repository, so that listings and staged-tree-hash
    // lookups see only the reviews that test created.
    ParseRepositoryPtr newRepository()
    {
        const QString url =
            QStringLiteral("https://github.com/") + uniqueTag(QStringLiteral("reviews")) + QStringLiteral("/r");
        return waitForTask(a().createRepository(url));
    }

    // A's review with the chosen users.
    ParseReviewPtr newReview(const ParseRepositoryPtr &repository, ParseService::ChosenUsers chosen = {},
                             QList<ParseAgentPtr> agents = {}, QStringList hashes = {})
    {
        // The title is made unique. createReview takes its arguments in a different order from
        // this helper: agents, hashes, repository, chosen users, title.
        const QString title = uniqueTag(QStringLiteral("Review"));
        return waitForTask(a().createReview(agents, hashes, repository, chosen, title));
    }

    // The same review as another participant fetched it.
    ParseReviewPtr reviewAs(ParseService &service, const ParseReviewPtr &review)
    {
        // Queries by objectId through the given service's client, so that service's session and
        // access rules apply. A query that does not succeed gives nullptr, which the tests read as
        // the review being hidden from that user.
        parse::ParseQuery query(ParseReview::ClassName);
        query.whereEqualTo(QStringLiteral("objectId"), review->objectId());
        const auto row = waitForTask(service.client()->first(query));
        return row.ok() ? std::dynamic_pointer_cast<ParseReview>(row.value()) : nullptr;
    }

    // Looks up the user's row among the rows the given service may read, so the result carries
    // that service's view and session; nullptr when the row is not visible.
    ParseReviewUserPtr participant(ParseService &service, const ParseReviewPtr &review, const TestUser &user)
    {
        return rowOf(waitForTask(service.getReviewUsers(review)), user.id);
    }

private Q_SLOTS:
    // Skips the suite when no backend is reachable, then signs in five separate apps; a failed
    // sign-in leaves a null app and the QVERIFY stops the suite.
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        m_appA = m_rows.signedInUser(QStringLiteral("rev-a"), m_a);
        m_appB = m_rows.signedInUser(QStringLiteral("rev-b"), m_b);
        m_appC = m_rows.signedInUser(QStringLiteral("rev-c"), m_c);
        m_appD = m_rows.signedInUser(QStringLiteral("rev-d"), m_d);
        m_appE = m_rows.signedInUser(QStringLiteral("rev-e"), m_e);
        QVERIFY(m_appA && m_appB && m_appC && m_appD && m_appE);

        // Agent names share a unique tag so they cannot collide with other runs; both are enabled
        // because getAgents leaves disabled rows out.
        const QString tag = uniqueTag(QStringLiteral("agents"));
        const QStringList agentIds = m_rows.agents(
            {QJsonObject{{"name", tag + "-one"}, {"model", "m1"}, {"vendor", "anthropic"}, {"enabled", true}},
             QJsonObject{{"name", tag + "-two"}, {"model", "m2"}, {"vendor", "xai"}, {"enabled", true}}});
        QCOMPARE(agentIds.size(), 2);
        // The ids come back from the admin insert, and the typed objects are matched by objectId
        // from A's listing.
        const QList<ParseAgentPtr> agents = waitForTask(a().getAgents());
        for (const auto &agent : agents) {
            if (agent->objectId() == agentIds[0])
                m_agentOne = agent;
            if (agent->objectId() == agentIds[1])
                m_agentTwo = agent;
        }
        // Both agents must have been offered to A, or later tests would pass null agents.
        QVERIFY(m_agentOne && m_agentTwo);
    }

    // Runs once after every test and removes the fixture's rows.
    void cleanupTestCase() { m_rows.removeAll(); }

    // The isAuthor flag decides the creator's role: true makes A the author and false makes A the
    // owner. In these rows, reviewers and owners start pending, while authors and observers start
    // observing.
    void createReviewRolesAndStatuses_data()
    {
        QTest::addColumn<bool>("isAuthor");
        QTest::addColumn<ReviewUserRole>("chosenRole");
        QTest::addColumn<ReviewUserRole>("creatorRole");
        QTest::addColumn<ReviewerStatus>("creatorStatus");
        QTest::addColumn<ReviewerStatus>("chosenStatus");
        using Role = ReviewUserRole;
        using Status = ReviewerStatus;
        QTest::newRow("author, chosen reviewer")
            << true << Role::reviewer << Role::author << Status::observing << Status::pending;
        QTest::newRow("author, chosen owner")
            << true << Role::owner << Role::author << Status::observing << Status::pending;
        QTest::newRow("owner, chosen observer")
            << false << Role::observer << Role::owner << Status::pending << Status::observing;
        QTest::newRow("owner, chosen author")
            << false << Role::author << Role::owner << Status::pending << Status::observing;
    }

    // Each row checks the roles and starting statuses of the creator and the one chosen user, and
    // also that no extra child rows are written.
    void createReviewRolesAndStatuses()
    {
        QFETCH(bool, isAuthor);
        QFETCH(ReviewUserRole, chosenRole);
        QFETCH(ReviewUserRole, creatorRole);
        QFETCH(ReviewerStatus, creatorStatus);
        QFETCH(ReviewerStatus, chosenStatus);
        const auto repository = newRepository();
        const QString title = QStringLiteral("Roles");
        // No agents, no hashes and no pull number (std::nullopt); isAuthor is the last argument.
        const ParseReviewPtr review = waitForTask(
            a().createReview({}, {}, repository, {{userPointer(m_b.id), chosenRole}}, title, std::nullopt, isAuthor));
        QVERIFY(review);
        // Every new review starts as a draft, owned by the creator, in the given repository.
        QCOMPARE(review->state(), ReviewState::draft);
        QCOMPARE(review->user()->objectId(), m_a.id);
        QCOMPARE(review->repository()->objectId(), repository->objectId());
        QCOMPARE(review->pullNumber(), std::nullopt);

        const auto rows = waitForTask(a().getReviewUsers(review));
        // Exactly two rows: the creator's row is added next to the single chosen user's row.
        QCOMPARE(rows.size(), 2);
        const auto creator = rowOf(rows, m_a.id);
        const auto chosen = rowOf(rows, m_b.id);
        QVERIFY(creator && chosen);
        QCOMPARE(creator->role(), creatorRole);
        QCOMPARE(creator->status(), creatorStatus);
        QCOMPARE(chosen->role(), chosenRole);
        QCOMPARE(chosen->status(), chosenStatus);
        // The chosen row's user comes back with its data loaded, not as a bare pointer.
        QVERIFY(chosen->user()->isDataAvailable()); // included
        // Without agents and hashes nothing else is written.
        QCOMPARE(countPointingAt(ParseReviewAgent::ClassName, QStringLiteral("review"), *review), 0);
        QCOMPARE(countPointingAt(ParseReviewCommit::ClassName, QStringLiteral("review"), *review), 0);
        QCOMPARE(countPointingAt(ParseReviewUser::ClassName, QStringLiteral("review"), *review), 2);
    }

    // Agents, hashes and a pull number all given at creation must each be written to their own
    // child rows.
    void createReviewWritesAgentsCommitsAndPullNumber()
    {
        const auto repository = newRepository();
        const QString title = QStringLiteral("From a pull request");
        // The pull number 17 follows the title in createReview's argument list.
        const ParseReviewPtr review = waitForTask(a().createReview(
            {m_agentOne, m_agentTwo}, {QStringLiteral("h1"), QStringLiteral("h2")}, repository,
            {{userPointer(m_b.id), ReviewUserRole::reviewer}, {userPointer(m_e.id), ReviewUserRole::observer}}, title,
            17));
        QVERIFY(review);
        QCOMPARE(review->pullNumber(), std::optional<qint64>(17));
        const auto runs = waitForTask(a().getReviewAgents(review));
        QCOMPARE(runs.size(), 2);
        // Runs report pending even though no status column is stored, so a missing status reads as
        // pending.
        for (const auto &run : runs) {
            QCOMPARE(run->status(), AgentStatus::pending);
            QVERIFY(run->agent()->isDataAvailable());
            QVERIFY(!run->has(QStringLiteral("status"))); // not written at creation
        }
        // Commits come back in the order the hashes were given.
        QCOMPARE(hashesOf(waitForTask(a().getReviewCommits(review))), (QStringList{"h1", "h2"}));
        // Three rows: the creator A plus the chosen B and E.
        QCOMPARE(waitForTask(a().getReviewUsers(review)).size(), 3);

        // A fresh app that is initialized but never signed in cannot create a review and lists no
        // reviews.
        const auto signedOut = std::make_unique<TestApp>();
        waitForTask(signedOut->service().initialize());
        QVERIFY(!waitForTask(signedOut->service().createReview({}, {}, repository, {}, title)));
        QVERIFY(waitForTask(signedOut->service().getReviewsForRepository(repository)).isEmpty());
    }

    // A user sees exactly the reviews they take part in, newest first.
    void reviewsAreListedForTheirParticipantsOnly()
    {
        // Three reviews are created in order: two include B and one does not.
        const auto repository = newRepository();
        const auto older = newReview(repository, {{userPointer(m_b.id), ReviewUserRole::reviewer}});
        const auto newer = newReview(repository, {{userPointer(m_b.id), ReviewUserRole::observer}});
        const auto withoutB = newReview(repository);
        QVERIFY(older && newer && withoutB);

        // The creator sees all three, newest first; withoutB was created last, so it comes first.
        QCOMPARE(idsOf(waitForTask(a().getReviewsForRepository(repository))),
                 (QStringList{withoutB->objectId(), newer->objectId(), older->objectId()}));
        // B sees only the two reviews B takes part in, whatever B's role.
        const auto forB = waitForTask(b().getReviewsForRepository(repository));
        QCOMPARE(idsOf(forB), (QStringList{newer->objectId(), older->objectId()}));
        // The first listed review's creator pointer comes loaded with its data.
        QCOMPARE(forB.first()->user()->objectId(), m_a.id);
        QVERIFY(forB.first()->user()->isDataAvailable()); // creator included
        QCOMPARE(forB.first()->title(), newer->title());

        // The outsider finds nothing, not even through the rows.
        QVERIFY(waitForTask(c().getReviewsForRepository(repository)).isEmpty());
        QVERIFY(waitForTask(c().getReviewUsers(older)).isEmpty());
        QVERIFY(waitForTask(c().getReviewCommits(older)).isEmpty());
        QVERIFY(waitForTask(c().getReviewAnnotations(older)).isEmpty());
        // Even a direct fetch by objectId gives C nothing.
        QVERIFY(!reviewAs(c(), older));
        // C cannot add an annotation to a review C cannot see.
        QVERIFY(!waitForTask(c().createReviewAnnotation(QStringLiteral("sneaky"), older)));
        // Another repository's reviews are not listed.
        QVERIFY(waitForTask(a().getReviewsForRepository(newRepository())).isEmpty());
    }

    // More reviews than one request's page: every one listed once, newest first, as one page
    // lists them; and with a participant's rows spread over pages too.
    void reviewsPastOnePageAreListedOnceInOrder()
    {
        // Seven reviews; prepending each id builds the expected newest-first order.
        const auto repository = newRepository();
        QStringList newestFirst;
        for (int i = 0; i < 7; ++i) {
            const auto review = newReview(repository, {{userPointer(m_b.id), ReviewUserRole::reviewer}});
            QVERIFY(review);
            newestFirst.prepend(review->objectId());
        }
        QCOMPARE(idsOf(waitForTask(a().getReviewsForRepository(repository))), newestFirst);
        // Page sizes 1 and 3 split the seven reviews into 7 and 3 requests, so results must be
        // stitched together without duplicates or gaps. The page size is set back before the
        // QCOMPAREs, so a failing compare, which returns early, cannot leave a small page for
        // later tests.
        for (int page : {1, 3}) {
            a().setLargestPage(page);
            b().setLargestPage(page);
            const auto forA = waitForTask(a().getReviewsForRepository(repository));
            const auto forB = waitForTask(b().getReviewsForRepository(repository));
            a().setLargestPage(ParseService::kServerPageLimit);
            b().setLargestPage(ParseService::kServerPageLimit);
            QCOMPARE(idsOf(forA), newestFirst);
            QCOMPARE(idsOf(forB), newestFirst);
            // The oldest review, on the last page, still has its creator loaded.
            QVERIFY(forB.last()->user()->isDataAvailable());
        }
    }

    // The hashes are given out of sorted order (h3, h1, h2), so getting that same order back shows
    // the commits come in creation order, not hash order.
    void commitsComeInCreationOrder()
    {
        const auto review = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}}, {},
                                      {QStringLiteral("h3"), QStringLiteral("h1"), QStringLiteral("h2")});
        QVERIFY(review);
        // A hash the review holds already is refused by the backend and not given.
        const auto added = waitForTask(a().addCommitsToReview({QStringLiteral("h4"), QStringLiteral("h1")}, review));
        QCOMPARE(hashesOf(added), QStringList{"h4"});
        // The returned commit has been saved, so it carries an objectId.
        QVERIFY(!added.first()->objectId().isEmpty());
        // An empty hash list writes nothing and gives an empty result.
        QVERIFY(waitForTask(a().addCommitsToReview({}, review)).isEmpty());
        // Any participant may add commits (a pull request's, when first opened).
        QCOMPARE(hashesOf(waitForTask(b().addCommitsToReview({QStringLiteral("h5")}, review))), QStringList{"h5"});
        // All five commits from both participants, in creation order: the initial three, then h4
        // and then h5.
        QCOMPARE(hashesOf(waitForTask(b().getReviewCommits(review))), (QStringList{"h3", "h1", "h2", "h4", "h5"}));
        // An outsider's rows are refused and not given.
        QVERIFY(waitForTask(c().addCommitsToReview({QStringLiteral("h6")}, review)).isEmpty());
    }

    // Rows saved in one batch share their creation millisecond: they still come in one order,
    // the same on every read, by creation time and then by objectId.
    void annotationsOfOneMillisecondKeepOneOrder()
    {
        // Forty annotations inserted through the admin in one batch, so that several share a
        // creation millisecond.
        const auto review = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}});
        QVERIFY(review);
        QList<QJsonObject> rows;
        for (int i = 0; i < 40; ++i)
            rows.append({{"review", pointerJson(ParseReview::ClassName, review->objectId())},
                         {"user", pointerJson(QStringLiteral("_User"), m_a.id)},
                         {"body", QStringLiteral("note %1").arg(i)}});
        QCOMPARE(BackendAdmin::createRows(ParseReviewAnnotation::ClassName, rows).size(), 40);
        const auto first = waitForTask(a().getReviewAnnotations(review));
        QCOMPARE(first.size(), 40);
        // Set when any two neighbours share a createdAt; without such a tie, the tie-break on
        // objectId would go unchecked.
        bool tie = false;
        for (qsizetype i = 1; i < first.size(); ++i) {
            const auto &before = *first.at(i - 1);
            const auto &row = *first.at(i);
            QVERIFY(before.createdAt() && row.createdAt());
            tie = tie || *before.createdAt() == *row.createdAt();
            // Strict ordering on the pair (createdAt, objectId): each row must come after the one
            // before it, so ties are broken by objectId and no row appears twice.
            QVERIFY2(std::pair(*before.createdAt(), before.objectId()) < std::pair(*row.createdAt(), row.objectId()),
                     qPrintable(row.objectId()));
        }
        QVERIFY2(tie, "the batch should hold rows of one millisecond");
        // Another participant's read gives the same order.
        QCOMPARE(idsOf(waitForTask(b().getReviewAnnotations(review))), idsOf(first));
    }

    // Three kinds of annotation: a general one by A, a located defect by B, and one written for an
    // agent; all three must be readable by B in creation order.
    void annotationsOfTheThreeKinds()
    {
        const auto review = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}}, {m_agentOne});
        QVERIFY(review);
        // No type or location is passed, so the annotation takes the comment type and no file
        // position.
        const auto general = waitForTask(a().createReviewAnnotation(QStringLiteral("Overall fine"), review));
        const auto line =
            waitForTask(b().createReviewAnnotation(QStringLiteral("Null here"), review, AnnotationType::defect,
                                                   {QStringLiteral("src/main.cpp"), 12, QStringLiteral("h1")}));
        // The agent's findings come while its run goes on.
        const auto runs = waitForTask(a().getReviewAgents(review));
        // One agent was given, so there is one run; it must be started before the agent's
        // annotation is created.
        QVERIFY(runs.size() == 1 && waitForTask(a().startAgent(runs.first())));
        const auto byAgent = waitForTask(
            a().createAgentAnnotation(m_agentOne, QStringLiteral("Consider a test"), review, AnnotationType::comment,
                                      {QStringLiteral("src/util.cpp"), 3, QStringLiteral("h1")}));
        QVERIFY(general && line && byAgent);

        const auto annotations = waitForTask(b().getReviewAnnotations(review));
        QCOMPARE(idsOf(annotations), (QStringList{general->objectId(), line->objectId(), byAgent->objectId()}));
        const auto &first = annotations[0];
        QCOMPARE(first->body(), QStringLiteral("Overall fine"));
        QCOMPARE(first->type(), AnnotationType::comment);
        // A general annotation has no location: the getters give an empty string and 0, and the
        // filePath column is absent.
        QCOMPARE(first->filePath(), QString());
        QCOMPARE(first->lineNumber(), 0);
        QCOMPARE(first->hash(), QString());
        QVERIFY(!first->has(QStringLiteral("filePath")));
        // The creator's user pointer is loaded, and no agent is set.
        QCOMPARE(first->user()->objectId(), m_a.id);
        QVERIFY(first->user()->isDataAvailable());
        QVERIFY(!first->agent());

        const auto &second = annotations[1];
        QCOMPARE(second->type(), AnnotationType::defect);
        QCOMPARE(second->filePath(), QStringLiteral("src/main.cpp"));
        QCOMPARE(second->lineNumber(), 12);
        QCOMPARE(second->hash(), QStringLiteral("h1"));
        QCOMPARE(second->user()->objectId(), m_b.id);

        const auto &third = annotations[2];
        // An agent's annotation carries the agent and no user.
        QVERIFY(!third->user());
        QCOMPARE(third->agent()->name(), m_agentOne->name());
        QCOMPARE(third->lineNumber(), 3);

        // A signed-out app cannot annotate.
        const auto signedOut = std::make_unique<TestApp>();
        waitForTask(signedOut->service().initialize());
        QVERIFY(!waitForTask(signedOut->service().createReviewAnnotation(QStringLiteral("x"), review)));

        // A single annotation is deleted through the one-object delete, by its author.
        QVERIFY(!waitForTask(c().deleteUserRepository(second)));
        QVERIFY(waitForTask(b().deleteUserRepository(second)));
        QCOMPARE(waitForTask(a().getReviewAnnotations(review)).size(), 2);
    }

    // Four agents share a tag: two enabled, one disabled, and one with no enabled column. Only the
    // two enabled ones may be listed, sorted by name.
    void getAgentsSkipsDisabledRowsAndSortsByName()
    {
        const QString tag = uniqueTag(QStringLiteral("AA-sorted"));
        const QStringList ids = m_rows.agents(
            {QJsonObject{{"name", tag + "-b"}, {"model", "m"}, {"vendor", "xai"}, {"enabled", true}},
             QJsonObject{{"name", tag + "-a"}, {"model", "m"}, {"vendor", "anthropic"}, {"enabled", true}},
             QJsonObject{{"name", tag + "-c"}, {"model", "m"}, {"vendor", "xai"}, {"enabled", false}},
             QJsonObject{{"name", tag + "-d"}, {"model", "m"}, {"vendor", "unknown"}}});
        QCOMPARE(ids.size(), 4);

        // Any signed-in user, even outsider C, may list the agents.
        const auto agents = waitForTask(c().getAgents());
        QStringList names;
        for (const auto &agent : agents) {
            names.append(agent->name());
            // Every agent offered reports itself enabled.
            QVERIFY(agent->enabled());
        }
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // The whole list must already be in sorted order.
        QCOMPARE(names, sorted);
        QVERIFY(names.indexOf(tag + "-a") >= 0);
        // The "-a" and "-b" agents share the unique tag, so no other name can sort between them.
        QCOMPARE(names.indexOf(tag + "-b"), names.indexOf(tag + "-a") + 1);
        QVERIFY(!names.contains(tag + "-c"));
        QVERIFY(!names.contains(tag + "-d")); // no enabled column: not offered, though it reads enabled
        // Other agent rows the backend holds already follow the same rule: the first name must be
        // offered and the second must not.
        QVERIFY(names.contains(QStringLiteral("Claude Reviewer")));
        QVERIFY(!names.contains(QStringLiteral("Claude Quick Reviewer")));
    }

    // An abandoned review with the hash is no longer found, while an approved review with the same
    // hash is, and only within its own repository.
    void stagedTreeHashSkipsAbandonedReviews()
    {
        const auto repository = newRepository();
        const QString hash = uniqueTag(QStringLiteral("tree"));
        const auto abandoned = newReview(repository);
        // The staged tree hash is written through a plain client save, not through a dedicated
        // service call.
        abandoned->setStagedTreeHash(hash);
        QVERIFY(waitForTask(a().client()->save(abandoned)).ok());
        // Found while the review is still a draft.
        QVERIFY(waitForTask(a().findReviewByStagedTreeHash(repository, hash)));
        QVERIFY(waitForTask(a().abandonReview(abandoned)));
        QVERIFY(!waitForTask(a().findReviewByStagedTreeHash(repository, hash)));

        const auto approved = newReview(repository);
        approved->setStagedTreeHash(hash);
        QVERIFY(waitForTask(a().client()->save(approved)).ok());
        // The review goes from draft to reviewing to approved before the lookup.
        QVERIFY(waitForTask(a().startReview(approved)));
        QVERIFY(waitForTask(a().approveReview(approved)));
        const auto found = waitForTask(a().findReviewByStagedTreeHash(repository, hash));
        QVERIFY(found);
        QCOMPARE(found->objectId(), approved->objectId());
        // The same hash in another repository matches nothing.
        QVERIFY(!waitForTask(a().findReviewByStagedTreeHash(newRepository(), hash)));
    }

    // Past the server's default page of 100 rows, every child goes before the review.
    void deleteReviewRemovesEveryRow()
    {
        // B and D as users, two agents, three commits, plus 130 admin-inserted annotations and one
        // by B.
        const auto review =
            newReview(newRepository(),
                      {{userPointer(m_b.id), ReviewUserRole::reviewer}, {userPointer(m_d.id), ReviewUserRole::owner}},
                      {m_agentOne, m_agentTwo}, {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")});
        QVERIFY(review);
        QList<QJsonObject> annotations;
        for (int i = 0; i < 130; ++i) {
            annotations.append({{"review", pointerJson(ParseReview::ClassName, review->objectId())},
                                {"user", pointerJson(QStringLiteral("_User"), m_a.id)},
                                {"body", QStringLiteral("note %1").arg(i)}});
        }
        QCOMPARE(BackendAdmin::createRows(ParseReviewAnnotation::ClassName, annotations).size(), 130);
        QVERIFY(waitForTask(b().createReviewAnnotation(QStringLiteral("from B"), review)));
        QCOMPARE(waitForTask(a().getReviewAnnotations(review)).size(), 131);
        // 2 agent runs, 131 annotations, 3 commits, and 3 user rows (A, B and D).
        QCOMPARE(childRows(*review), 2 + 131 + 3 + 3);

        // Every child row and the review itself are gone afterwards.
        QVERIFY(waitForTask(a().deleteReview(review)));
        QCOMPARE(childRows(*review), 0);
        QCOMPARE(BackendAdmin::countRows(ParseReview::ClassName, {{"objectId", review->objectId()}}), 0);
        // Deleting an already deleted review reports failure.
        QVERIFY(!waitForTask(a().deleteReview(review)));
    }

    // Only the creator deletes a review; anyone else is refused before anything goes.
    void deleteReviewByAnotherUserDeletesNothing()
    {
        // One chosen reviewer, one agent and one commit.
        const auto review = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}}, {m_agentOne},
                                      {QStringLiteral("h1")});
        QVERIFY(review);
        QVERIFY(waitForTask(b().createReviewAnnotation(QStringLiteral("B's own"), review)));
        const qint64 before = childRows(*review);
        // 1 agent run, 1 commit, 1 annotation, and 2 user rows (A and B).
        QCOMPARE(before, 1 + 1 + 1 + 2);

        const auto seenByB = reviewAs(b(), review);
        QVERIFY(seenByB);
        // B's refused delete must leave every child row in place, so the refusal comes before any
        // child is removed.
        QVERIFY(!waitForTask(b().deleteReview(seenByB)));
        QCOMPARE(childRows(*review), before);
        // Without knowing the creator the server refuses the first row, and nothing goes.
        auto bare = std::make_shared<ParseReview>();
        // The object holds only the pointer JSON, so it has no creator.
        bare->setFromJson(review->toPointer());
        QVERIFY(!waitForTask(b().deleteReview(bare)));
        QCOMPARE(childRows(*review), before);
        QCOMPARE(BackendAdmin::countRows(ParseReview::ClassName, {{"objectId", review->objectId()}}), 1);
    }

    // Each refused change must leave the in-memory object as it was before the call: same value,
    // not dirty, and matching the stored row.
    void refusedTransitionsRestoreTheValue()
    {
        const auto review = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}});
        QVERIFY(review);

        // B is no manager of the review: the table allows the start, the server does not.
        const auto asB = reviewAs(b(), review);
        // The refusal rolls back the local state, so B's copy still reads draft with nothing
        // unsaved, and the server row is unchanged.
        QVERIFY(!waitForTask(b().startReview(asB)));
        QCOMPARE(asB->state(), ReviewState::draft);
        QVERIFY(!asB->isDirty());
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("state").toString(),
                 QStringLiteral("draft"));

        // A rating the server refuses takes the status change back with it.
        const auto bRow = participant(b(), review, m_b);
        // B's status moves from pending to inProgress; the approval that follows is refused, and
        // its status and rating changes are both undone.
        QVERIFY(waitForTask(b().startReviewing(bRow)));
        QVERIFY(!waitForTask(b().approveAsReviewer(bRow, 9, asB)));
        QCOMPARE(bRow->status(), ReviewerStatus::inProgress);
        QCOMPARE(bRow->rating(), std::nullopt);
        QVERIFY(!bRow->isDirty());
        QCOMPARE(storedRow(ParseReviewUser::ClassName, bRow->objectId()).value("status").toString(),
                 QStringLiteral("inProgress"));

        // B may not change A's row.
        const auto aRowAsB = participant(b(), review, m_a);
        QVERIFY(aRowAsB);
        // B sees A's row: the creator, as author, is observing.
        QCOMPARE(aRowAsB->status(), ReviewerStatus::observing);
        QVERIFY(!waitForTask(b().startReviewing(aRowAsB))); // observing goes nowhere
        QCOMPARE(aRowAsB->status(), ReviewerStatus::observing);

        // The table's refusals change nothing, in memory or on the server.
        QVERIFY(waitForTask(a().startReview(review)));
        QVERIFY(waitForTask(a().approveReview(review)));
        const auto updated = review->updatedAt();
        QVERIFY(!waitForTask(a().startReview(review)));
        QVERIFY(!waitForTask(a().abandonReview(review)));
        QVERIFY(!waitForTask(a().submitRework(review)));
        QCOMPARE(review->state(), ReviewState::approved);
        QVERIFY(!review->isDirty());
        QCOMPARE(review->updatedAt(), updated);
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("updatedAt").toString(),
                 parse::codec::isoText(*updated));
    }

    // Covers a reviewer's request for changes and the state rules of agent runs.
    void reviewerAndAgentSteps()
    {
        const auto review =
            newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}}, {m_agentOne, m_agentTwo});
        // A's start moves the review from draft to reviewing on the server.
        QVERIFY(waitForTask(a().startReview(review)));
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("state").toString(),
                 QStringLiteral("reviewing"));

        // A reviewer's request for changes sends the review to rework.
        const auto bRow = participant(b(), review, m_b);
        const auto asB = reviewAs(b(), review);
        QVERIFY(!waitForTask(b().requestChangesAndRework(bRow, asB))); // pending cannot request changes
        QCOMPARE(asB->state(), ReviewState::reviewing);
        QVERIFY(waitForTask(b().startReviewing(bRow)));
        // Once B is inProgress, the request changes B's row and also moves the review to
        // reworking.
        QVERIFY(waitForTask(b().requestChangesAndRework(bRow, asB)));
        QCOMPARE(bRow->status(), ReviewerStatus::changesRequested);
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("state").toString(),
                 QStringLiteral("reworking"));

        // Agent runs: running, then completed or failed; restart from running or failed only.
        const auto runs = waitForTask(a().getReviewAgents(review));
        QCOMPARE(runs.size(), 2);
        const auto &one = runs[0];
        const auto &two = runs[1];
        // A pending run cannot be completed, and a running one cannot be started again.
        QVERIFY(!waitForTask(a().completeAgent(one, review)));
        QVERIFY(waitForTask(a().startAgent(one)));
        QVERIFY(!waitForTask(a().startAgent(one)));
        // The rating is set locally; the restart clears it both locally and on the server.
        one->setRating(2);
        QVERIFY(waitForTask(a().restartAgent(one)));
        QCOMPARE(one->status(), AgentStatus::pending);
        QCOMPARE(one->rating(), std::nullopt);
        QVERIFY(!storedRow(ParseReviewAgent::ClassName, one->objectId()).contains("rating"));
        QVERIFY(waitForTask(a().startAgent(one)));
        QVERIFY(waitForTask(a().completeAgent(one, review)));
        // A completed run cannot be restarted.
        QVERIFY(!waitForTask(a().restartAgent(one)));
        QCOMPARE(one->status(), AgentStatus::completed);
        // A failed run can be restarted, which puts it back to pending on the server.
        QVERIFY(waitForTask(a().startAgent(two)));
        QVERIFY(waitForTask(a().failAgent(two)));
        QVERIFY(waitForTask(a().restartAgent(two)));
        QCOMPARE(storedRow(ParseReviewAgent::ClassName, two->objectId()).value("status").toString(),
                 QStringLiteral("pending"));
        // A participant who does not steer the review may not run its agents.
        const auto runsAsB = waitForTask(b().getReviewAgents(review));
        // B's listing may come in any order, so the run is picked by objectId.
        const auto twoAsB = runsAsB[0]->objectId() == two->objectId() ? runsAsB[0] : runsAsB[1];
        // B is a reviewer, and starting the run is refused; B's copy stays pending.
        QVERIFY(!waitForTask(b().startAgent(twoAsB)));
        QCOMPARE(twoAsB->status(), AgentStatus::pending);
    }

    // Rework puts every reviewer, the owner and every agent run back to pending; the author
    // and observers keep theirs, and ratings stay.
    void submitReworkResetsExactlyTheJudges()
    {
        // B is a reviewer, D the owner and E an observer, with two agents. B approves with 5, D
        // requests changes, one run completes with rating 3 and the other fails.
        const auto review = newReview(newRepository(),
                                      {{userPointer(m_b.id), ReviewUserRole::reviewer},
                                       {userPointer(m_d.id), ReviewUserRole::owner},
                                       {userPointer(m_e.id), ReviewUserRole::observer}},
                                      {m_agentOne, m_agentTwo});
        QVERIFY(review);
        QVERIFY(waitForTask(a().startReview(review)));
        const auto bRow = participant(b(), review, m_b);
        QVERIFY(waitForTask(b().startReviewing(bRow)));
        QVERIFY(waitForTask(b().approveAsReviewer(bRow, 5)));
        const auto dRow = participant(d(), review, m_d);
        const auto asD = reviewAs(d(), review);
        QVERIFY(waitForTask(d().startReviewing(dRow)));
        QVERIFY(waitForTask(d().requestChangesAndRework(dRow, asD)));
        const auto runs = waitForTask(a().getReviewAgents(review));
        QVERIFY(waitForTask(a().startAgent(runs[0])));
        runs[0]->setRating(3);
        QVERIFY(waitForTask(a().completeAgent(runs[0], review)));
        QVERIFY(waitForTask(a().startAgent(runs[1])));
        QVERIFY(waitForTask(a().failAgent(runs[1])));

        QCOMPARE(review->state(), ReviewState::reviewing); // A's copy is stale: the server says reworking
        const auto fresh = reviewAs(a(), review);
        QCOMPARE(fresh->state(), ReviewState::reworking);
        // A second copy is kept in the reworking state to try a repeated rework later.
        const auto secondCopy = reviewAs(a(), review);
        // Only the fresh copy knows the server's reworking state; the rework moves it to
        // reviewing.
        QVERIFY(waitForTask(a().submitRework(fresh)));
        QCOMPARE(fresh->state(), ReviewState::reviewing);

        const auto rows = waitForTask(c().getReviewUsers(review)); // the outsider sees none of it
        QVERIFY(rows.isEmpty());
        const auto after = waitForTask(a().getReviewUsers(review));
        // A, the author, and E, the observer, keep observing; B and D go back to pending, and B
        // keeps rating 5.
        QCOMPARE(rowOf(after, m_a.id)->status(), ReviewerStatus::observing);
        QCOMPARE(rowOf(after, m_b.id)->status(), ReviewerStatus::pending);
        QCOMPARE(rowOf(after, m_b.id)->rating(), std::optional<qint64>(5));
        QCOMPARE(rowOf(after, m_d.id)->status(), ReviewerStatus::pending);
        QCOMPARE(rowOf(after, m_e.id)->status(), ReviewerStatus::observing);
        for (const auto &run : waitForTask(a().getReviewAgents(review)))
            QCOMPARE(run->status(), AgentStatus::pending);
        // The completed run's rating of 3 survives the reset to pending.
        QCOMPARE(storedRow(ParseReviewAgent::ClassName, runs[0]->objectId()).value("rating").toInt(), 3);
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("state").toString(),
                 QStringLiteral("reviewing"));

        // B approves the new round; A's second copy, still reworking, submits the rework once
        // more: refused, and B keeps its approval.
        const auto bAgain = participant(b(), review, m_b);
        QVERIFY(waitForTask(b().startReviewing(bAgain)));
        QVERIFY(waitForTask(b().approveAsReviewer(bAgain, 4)));
        // The second copy still reads reworking, but the server is reviewing again, so this rework
        // is refused and B's new approval is not reset.
        QVERIFY(!waitForTask(a().submitRework(secondCopy)));
        QCOMPARE(storedRow(ParseReviewUser::ClassName, bAgain->objectId()).value("status").toString(),
                 QStringLiteral("approved"));

        // From a draft, rework goes straight to reviewing.
        const auto draft = newReview(newRepository(), {{userPointer(m_b.id), ReviewUserRole::reviewer}});
        // The draft skips reworking and is stored as reviewing.
        QVERIFY(waitForTask(a().submitRework(draft)));
        QCOMPARE(storedRow(ParseReview::ClassName, draft->objectId()).value("state").toString(),
                 QStringLiteral("reviewing"));
    }

    // The review's rating is the mean of every rating given by reviewers and agents, and it is
    // cleared when there are none.
    void reviewRatingIsTheMeanOfEveryRating()
    {
        const auto review = newReview(
            newRepository(),
            {{userPointer(m_b.id), ReviewUserRole::reviewer}, {userPointer(m_d.id), ReviewUserRole::reviewer}},
            {m_agentOne});
        QVERIFY(review);
        QVERIFY(waitForTask(a().startReview(review)));

        // Nothing rated yet: no rating, and a stale one is cleared.
        review->setRating(2.5);
        QVERIFY(waitForTask(a().client()->save(review)).ok());
        waitForTask(a().recalculateReviewRating(review));
        QCOMPARE(review->rating(), std::nullopt);
        QVERIFY(!storedRow(ParseReview::ClassName, review->objectId()).contains("rating"));

        // An approval with a rating but without the review leaves the review's rating alone.
        const auto bRow = participant(b(), review, m_b);
        QVERIFY(waitForTask(b().startReviewing(bRow)));
        // B's approval without the review object leaves the stored review unrated until B
        // recalculates with its own fetched copy, which gives 4.0.
        QVERIFY(waitForTask(b().approveAsReviewer(bRow, 4)));
        QVERIFY(!storedRow(ParseReview::ClassName, review->objectId()).contains("rating"));
        waitForTask(b().recalculateReviewRating(reviewAs(b(), review)));
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("rating").toDouble(), 4.0);

        const auto dRow = participant(d(), review, m_d);
        const auto asD = reviewAs(d(), review);
        QVERIFY(waitForTask(d().startReviewing(dRow)));
        // Passing D's copy recalculates as part of the approval: (4 + 5) / 2 = 4.5, both on D's
        // copy and on the server.
        QVERIFY(waitForTask(d().approveAsReviewer(dRow, 5, asD)));
        QCOMPARE(asD->rating(), std::optional(4.5));
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("rating").toDouble(), 4.5);

        // [4, 5] with the agent's 3 gives 4.0.
        const auto run = waitForTask(a().getReviewAgents(review)).first();
        QVERIFY(waitForTask(a().startAgent(run)));
        run->setRating(3);
        // Completing with the review recalculates: (4 + 5 + 3) / 3 = 4.0, written and left not
        // dirty.
        QVERIFY(waitForTask(a().completeAgent(run, review)));
        QCOMPARE(review->rating(), std::optional(4.0));
        QVERIFY(!review->isDirty());
        QCOMPARE(storedRow(ParseReview::ClassName, review->objectId()).value("rating").toDouble(), 4.0);
    }

    // Only the rating column goes out: another participant's state change made meanwhile
    // survives, and the caller's own unsaved change stays unsaved.
    void recalculationWritesOnlyTheRating()
    {
        // A's copy stays reviewing while D, the owner, moves the server row to reworking.
        const auto review = newReview(newRepository(), {{userPointer(m_d.id), ReviewUserRole::owner}});
        QVERIFY(waitForTask(a().startReview(review)));
        const auto asD = reviewAs(d(), review);
        QVERIFY(waitForTask(d().requestRework(asD)));

        // An unsaved local change that the recalculation must not send.
        review->setTitle(QStringLiteral("Not saved yet"));
        const auto dRow = participant(d(), review, m_d);
        QVERIFY(waitForTask(d().startReviewing(dRow)));
        QVERIFY(waitForTask(d().approveAsReviewer(dRow, 2)));
        // D's approval of 2 is the only rating, so the rating becomes 2.0.
        waitForTask(a().recalculateReviewRating(review));

        const QJsonObject stored = storedRow(ParseReview::ClassName, review->objectId());
        QCOMPARE(stored.value("state").toString(), QStringLiteral("reworking"));
        QCOMPARE(stored.value("rating").toDouble(), 2.0);
        QVERIFY(stored.value("title").toString() != QStringLiteral("Not saved yet"));
        QCOMPARE(review->rating(), std::optional(2.0));
        QCOMPARE(review->title(), QStringLiteral("Not saved yet"));
        // Only the unsaved title remains dirty, and updatedAt now matches the server after the
        // rating-only write.
        QCOMPARE(review->dirtyKeys(), QSet<QString>{QStringLiteral("title")});
        QCOMPARE(review->updatedAt(), parse::codec::decodeDate(stored.value("updatedAt")));
    }
};

// Runs the suite without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(ParseServiceReviewsTest)
#include "parse_service_reviews_test.moc"
