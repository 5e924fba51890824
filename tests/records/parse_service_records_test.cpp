// Every typed class saved with every column through the real access rules and read back
// equal, and the repository records of the backend client: canonical rows, the recent list,
// single rows and the other users of a repository.
#include "support/records_fixture.h"

#include "support/backend_admin.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <parse/json_codec.h>

#include <QJsonDocument>
#include <QTest>

using namespace records;
using testsupport::waitForTask;

namespace {

// A column as the comparison sees it: pointers and included objects by their target, dates
// by their instant, everything else by its JSON form.
QString normalised(const QJsonValue &value)
{
    if (parse::codec::isPointerOrObject(value)) {
        const QJsonObject object = value.toObject();
        return QStringLiteral("pointer %1 %2")
            .arg(object.value("className").toString(), object.value("objectId").toString());
    }
    if (const auto date = parse::codec::decodeDate(value))
        return QStringLiteral("date ") + parse::codec::isoText(*date);
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Every column of the saved object reads the same on the copy read back.
bool sameColumns(const parse::ParseObject &saved, const parse::ParseObject &readBack, QString *difference)
{
    if (saved.keys().isEmpty()) {
        *difference = QStringLiteral("nothing was saved");
        return false;
    }
    for (const QString &key : saved.keys()) {
        if (key == QLatin1String("ACL"))
            continue; // kept by the server
        const QString expected = normalised(saved.value(key));
        const QString actual = normalised(readBack.value(key));
        if (expected != actual) {
            *difference = QStringLiteral("%1: saved %2, read %3").arg(key, expected, actual);
            return false;
        }
    }
    if (saved.objectId() != readBack.objectId() || saved.createdAt() != readBack.createdAt()) {
        *difference = QStringLiteral("another row");
        return false;
    }
    return true;
}

#define COMPARE_COLUMNS(saved, readBack)                                                                               \
    do {                                                                                                               \
        QString difference;                                                                                            \
        QVERIFY2(sameColumns(saved, readBack, &difference), qPrintable(difference));                                   \
    } while (false)

// The row with that objectId, read as the app's user (pointer columns included as asked).
template <typename T>
std::shared_ptr<T> readBack(TestApp &app, const QString &objectId, const QStringList &includes = {})
{
    parse::ParseQuery query(T::ClassName);
    query.whereEqualTo(QStringLiteral("objectId"), objectId);
    if (!includes.isEmpty())
        query.include(includes);
    const auto row = waitForTask(app->client()->first(query));
    return row.ok() ? std::dynamic_pointer_cast<T>(row.value()) : nullptr;
}

bool save(TestApp &app, const parse::ObjectPtr &object)
{
    const auto result = waitForTask(app->client()->save(object));
    if (!result.ok())
        qWarning() << "save refused:" << result.error().toString();
    return result.ok();
}

std::optional<parse::ParseFile> upload(TestApp &app, const QString &name)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    const QString type = QStringLiteral("image/png");
    const auto file = waitForTask(app->client()->uploadFile(name, png, type));
    if (!file.ok()) {
        qWarning() << "upload refused:" << file.error().toString();
        return std::nullopt;
    }
    return file.value();
}

QString repositoryUrl(const QString &tag)
{
    return QStringLiteral("https://github.com/") + uniqueTag(tag) + QStringLiteral("/repo");
}

QStringList idsOf(const QList<ParseUserRepositoryPtr> &rows)
{
    QStringList ids;
    for (const auto &row : rows)
        ids.append(row->objectId());
    return ids;
}

} // namespace

class ParseServiceRecordsTest : public QObject {
    Q_OBJECT

private:
    SuiteRows m_rows;
    TestUser m_a, m_b, m_c;
    TestApp *m_appA = nullptr;
    TestApp *m_appB = nullptr;
    TestApp *m_appC = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        m_appA = m_rows.signedInUser(QStringLiteral("records-a"), m_a);
        m_appB = m_rows.signedInUser(QStringLiteral("records-b"), m_b);
        m_appC = m_rows.signedInUser(QStringLiteral("records-c"), m_c);
        QVERIFY(m_appA && m_appB && m_appC);
    }

    void cleanupTestCase() { m_rows.removeAll(); }

    void everyClassRoundTrips()
    {
        TestApp &a = *m_appA;
        TestApp &b = *m_appB;

        // The user: display name and picture, read by another user.
        const KorvalenUserPtr me = a->currentUser();
        me->setDisplayName(QStringLiteral("Ann Records"));
        const auto avatar = upload(a, QStringLiteral("avatar.png"));
        QVERIFY(avatar);
        me->setAvatarFile(*avatar);
        QVERIFY(save(a, me));

        // Repository and UserRepository; B adds the same repository, so each sees the other.
        const QString url = repositoryUrl("roundtrip");
        const ParseUserRepositoryPtr entry =
            waitForTask(a->addRepository(QStringLiteral("ann@github.com"), QStringLiteral("Shown name"), url + ".git",
                                         QStringLiteral("/Users/ann/src/repo")));
        QVERIFY(entry);
        QVERIFY(waitForTask(b->addRepository(QString(), QStringLiteral("Theirs"), url)));
        const auto meSeen = readBack<KorvalenUser>(b, me->objectId());
        QVERIFY(meSeen);
        QCOMPARE(meSeen->displayName(), QStringLiteral("Ann Records"));
        QCOMPARE(meSeen->avatarUrl(), me->avatarUrl());
        QVERIFY(meSeen->avatarUrl());
        QCOMPARE(meSeen->nameForDisplay(QStringLiteral("Someone")), QStringLiteral("Ann Records"));
        QVERIFY(waitForTask(a->updateLastOpenedAt(entry)));
        const ParseRepositoryPtr repository = entry->repository();
        QVERIFY(repository && !repository->objectId().isEmpty());
        COMPARE_COLUMNS(*repository, *readBack<ParseRepository>(b, repository->objectId()));
        const auto entrySeen = waitForTask(a->getUserRepositoryById(entry->objectId()));
        QVERIFY(entrySeen);
        COMPARE_COLUMNS(*entry, *entrySeen);
        QCOMPARE(entrySeen->repository()->url(), repository->url());
        QCOMPARE(entrySeen->localPathMac(), QStringLiteral("/Users/ann/src/repo"));
        QCOMPARE(entrySeen->platformLocalPath(), QStringLiteral("/Users/ann/src/repo"));
        QCOMPARE(entrySeen->accountName(), QStringLiteral("ann@github.com"));
        QCOMPARE(entrySeen->displayName(), QStringLiteral("Shown name"));
        QCOMPARE(entrySeen->user()->objectId(), m_a.id);
        QVERIFY(entrySeen->lastOpenedAt());

        // Agent, written with the master key only, with every column.
        const auto agentPicture = upload(a, QStringLiteral("agent.png"));
        QVERIFY(agentPicture);
        const QString agentName = uniqueTag(QStringLiteral("zz-roundtrip"));
        const QStringList agentIds = m_rows.agents({QJsonObject{{"name", agentName},
                                                                {"model", "model-7"},
                                                                {"vendor", "xai"},
                                                                {"enabled", true},
                                                                {"avatarFile", agentPicture->toJson()}}});
        QCOMPARE(agentIds.size(), 1);
        const auto agent = readBack<ParseAgent>(a, agentIds.first());
        QVERIFY(agent);
        QCOMPARE(agent->name(), agentName);
        QCOMPARE(agent->model(), QStringLiteral("model-7"));
        QCOMPARE(agent->vendor(), ModelVendor::xai);
        QVERIFY(agent->enabled());
        QCOMPARE(agent->avatarFile()->name, agentPicture->name);
        QCOMPARE(agent->avatarUrl(), std::optional(agentPicture->url));

        // Review with every column; B takes part as a reviewer.
        const ParseReviewPtr review = waitForTask(a->createReview({agent}, {QStringLiteral("c0ffee")}, repository,
                                                                  {{userPointer(m_b.id), ReviewUserRole::reviewer}},
                                                                  QStringLiteral("Round trip"), 12));
        QVERIFY(review);
        review->setStagedTreeHash(QStringLiteral("tree-1"));
        review->setReworkCommitSha(QStringLiteral("sha-1"));
        review->setTutorialStep(2);
        QVERIFY(save(a, review));
        const auto reviewSeen = readBack<ParseReview>(b, review->objectId(), {QStringLiteral("user")});
        QVERIFY(reviewSeen);
        COMPARE_COLUMNS(*review, *reviewSeen);
        QCOMPARE(reviewSeen->title(), QStringLiteral("Round trip"));
        QCOMPARE(reviewSeen->state(), ReviewState::draft);
        QCOMPARE(reviewSeen->pullNumber(), std::optional<qint64>(12));
        QCOMPARE(reviewSeen->rating(), std::nullopt);
        QCOMPARE(reviewSeen->stagedTreeHash(), std::optional(QStringLiteral("tree-1")));
        QVERIFY(!reviewSeen->isTutorial());
        QCOMPARE(reviewSeen->tutorialStep(), 2);
        QCOMPARE(reviewSeen->user()->displayName(), QStringLiteral("Ann Records"));
        QCOMPARE(reviewSeen->repository()->objectId(), repository->objectId());

        // ReviewUser: B rates its own row with its approval.
        const auto rowsOfB = waitForTask(b->getReviewUsers(reviewSeen));
        ParseReviewUserPtr bRow;
        for (const auto &row : rowsOfB) {
            if (row->user()->objectId() == m_b.id)
                bRow = row;
        }
        QVERIFY(bRow);
        QVERIFY(waitForTask(b->startReviewing(bRow)));
        QVERIFY(waitForTask(b->approveAsReviewer(bRow, 4)));
        const auto bRowSeen = readBack<ParseReviewUser>(a, bRow->objectId());
        COMPARE_COLUMNS(*bRow, *bRowSeen);
        QCOMPARE(bRowSeen->role(), ReviewUserRole::reviewer);
        QCOMPARE(bRowSeen->status(), ReviewerStatus::approved);
        QCOMPARE(bRowSeen->rating(), std::optional<qint64>(4));
        QCOMPARE(bRowSeen->review()->objectId(), review->objectId());
        QCOMPARE(normalised(bRowSeen->value(QStringLiteral("repo"))), normalised(repository->toPointer()));

        // ReviewAgent with a rating.
        const auto runs = waitForTask(a->getReviewAgents(review));
        QCOMPARE(runs.size(), 1);
        const ParseReviewAgentPtr run = runs.first();
        run->setRating(5);
        QVERIFY(save(a, run));
        const auto runSeen = readBack<ParseReviewAgent>(b, run->objectId(), {QStringLiteral("agent")});
        COMPARE_COLUMNS(*run, *runSeen);
        QCOMPARE(runSeen->status(), AgentStatus::pending);
        QCOMPARE(runSeen->rating(), std::optional<qint64>(5));
        QCOMPARE(runSeen->agent()->name(), agentName);

        // The review's rating: the server's mean of B's 4 and the agent's 5.
        waitForTask(a->recalculateReviewRating(review));
        QCOMPARE(readBack<ParseReview>(b, review->objectId())->rating(), std::optional(4.5));

        // ReviewCommit.
        const auto commits = waitForTask(a->getReviewCommits(review));
        QCOMPARE(commits.size(), 1);
        COMPARE_COLUMNS(*commits.first(), *readBack<ParseReviewCommit>(b, commits.first()->objectId()));
        QCOMPARE(commits.first()->hash(), QStringLiteral("c0ffee"));

        // ReviewAnnotation by a user, with every column, and by an agent.
        const ParseReviewAnnotationPtr annotation =
            waitForTask(a->createReviewAnnotation(QStringLiteral("Off by one"), review, AnnotationType::defect,
                                                  {QStringLiteral("src/a.cpp"), 41, QStringLiteral("c0ffee")}));
        QVERIFY(annotation);
        const auto annotationSeen =
            readBack<ParseReviewAnnotation>(b, annotation->objectId(), {QStringLiteral("user")});
        COMPARE_COLUMNS(*annotation, *annotationSeen);
        QCOMPARE(annotationSeen->type(), AnnotationType::defect);
        QCOMPARE(annotationSeen->lineNumber(), 41);
        QCOMPARE(annotationSeen->user()->displayName(), QStringLiteral("Ann Records"));
        QVERIFY(!annotationSeen->agent());
        // An agent's findings are saved while its run goes on.
        QVERIFY(waitForTask(a->startAgent(run)));
        const ParseReviewAnnotationPtr byAgent =
            waitForTask(a->createAgentAnnotation(agent, QStringLiteral("Looks fine"), review, AnnotationType::comment));
        QVERIFY(byAgent);
        const auto byAgentSeen = readBack<ParseReviewAnnotation>(b, byAgent->objectId(), {QStringLiteral("agent")});
        COMPARE_COLUMNS(*byAgent, *byAgentSeen);
        QCOMPARE(byAgentSeen->agent()->name(), agentName);
        QVERIFY(!byAgentSeen->user());

        // Notification from A to B; the target reads it and marks it read.
        auto notification = std::make_shared<KorvalenNotification>();
        notification->setTargetUser(*userPointer(m_b.id));
        notification->setCreator(*me);
        notification->setReview(*review);
        notification->setMessage(QStringLiteral("Ann Records added you"));
        notification->setType(NotificationType::reviewCreated);
        notification->setIsRead(false);
        QVERIFY(save(a, notification));
        const auto notificationSeen =
            readBack<KorvalenNotification>(b, notification->objectId(), {QStringLiteral("review")});
        QVERIFY(notificationSeen);
        COMPARE_COLUMNS(*notification, *notificationSeen);
        QCOMPARE(notificationSeen->review()->title(), QStringLiteral("Round trip"));
        QCOMPARE(notificationSeen->type(), NotificationType::reviewCreated);
        notificationSeen->setIsRead(true);
        notificationSeen->setType(NotificationType::reviewerStatusChanged);
        QVERIFY(save(b, notificationSeen));
        const auto notificationAgain = readBack<KorvalenNotification>(b, notification->objectId());
        QVERIFY(notificationAgain->isRead());
        QCOMPARE(notificationAgain->type(), NotificationType::reviewerStatusChanged);

        // Invitation: made on the server, read by the application.
        const QStringList invitationIds =
            BackendAdmin::createRows(ParseInvitation::ClassName, {QJsonObject{{"type", "team"}}});
        QCOMPARE(invitationIds.size(), 1);
        const auto invitation = readBack<ParseInvitation>(a, invitationIds.first());
        QVERIFY(invitation);
        QCOMPARE(invitation->type(), std::optional(QStringLiteral("team")));
        BackendAdmin::request("DELETE", QStringLiteral("classes/Invitation/") + invitationIds.first());
    }

    // The clone URL and the web URL of one repository lead to one Repository row; each call
    // makes a new entry of the user.
    void addRepositoryTwiceMakesOneRepositoryRow()
    {
        TestApp &a = *m_appA;
        const QString web = repositoryUrl(QStringLiteral("twice"));
        const auto first =
            waitForTask(a->addRepository(QString(), QStringLiteral("One"), web + QStringLiteral(".git")));
        const auto second = waitForTask(a->addRepository(QString(), QStringLiteral("Two"), web + QStringLiteral("/")));
        QVERIFY(first && second);
        QVERIFY(first->objectId() != second->objectId());
        QCOMPARE(first->repository()->objectId(), second->repository()->objectId());
        QCOMPARE(first->repository()->url(), web);
        QCOMPARE(BackendAdmin::countRows(ParseRepository::ClassName, {{"url", web}}), 1);
        QCOMPARE(countPointingAt(ParseUserRepository::ClassName, QStringLiteral("repository"), *first->repository()),
                 2);
        QCOMPARE(first->localPathMac(), QString());
        QCOMPARE(first->lastOpenedAt(), std::nullopt);

        // Lookups compare exactly; only the canonical form is stored.
        QCOMPARE(waitForTask(a->findRepositoryByUrl(web))->objectId(), first->repository()->objectId());
        QVERIFY(!waitForTask(a->findRepositoryByUrl(web + QStringLiteral(".git"))));
        // Creating a known url again gives the row that exists (the server refuses a second one).
        const auto again = waitForTask(m_appB->service().createRepository(web));
        QVERIFY(again);
        QCOMPARE(again->objectId(), first->repository()->objectId());
        QCOMPARE(BackendAdmin::countRows(ParseRepository::ClassName, {{"url", web}}), 1);
    }

    // A row stored under the form of earlier versions (".git" kept before a final "/") is
    // the row a new entry joins; with both forms stored, the canonical one wins.
    void addRepositoryFindsRowsOfTheEarlierForm()
    {
        TestApp &a = *m_appA;
        const QString web = repositoryUrl(QStringLiteral("earlier"));
        const auto earlier = waitForTask(a->createRepository(web + QStringLiteral(".git")));
        QVERIFY(earlier);
        const auto entry = waitForTask(
            a->addRepository(QString(), QStringLiteral("E"), QStringLiteral(" ") + web + QStringLiteral(".git/ ")));
        QVERIFY(entry);
        QCOMPARE(entry->repository()->objectId(), earlier->objectId());
        QCOMPARE(BackendAdmin::countRows(ParseRepository::ClassName, {{"url", web}}), 0);

        const auto canonical = waitForTask(a->createRepository(web));
        QVERIFY(canonical);
        const auto again = waitForTask(a->addRepository(QString(), QStringLiteral("F"), web + QStringLiteral(".git/")));
        QVERIFY(again);
        QCOMPARE(again->repository()->objectId(), canonical->objectId());
    }

    // At most ten rows, newest opening first; a cleared or closed row leaves the list.
    void recentRepositories()
    {
        TestUser user;
        TestApp *signedIn = m_rows.signedInUser(QStringLiteral("recent"), user);
        QVERIFY(signedIn);
        TestApp &app = *signedIn;
        const auto repository = waitForTask(app->createRepository(repositoryUrl(QStringLiteral("recent"))));
        QVERIFY(repository);
        QList<ParseUserRepositoryPtr> rows;
        for (int day = 1; day <= 13; ++day) {
            const QString name = QStringLiteral("r%1").arg(day);
            const auto row = waitForTask(app->createUserRepository(QString(), name, QString(), repository));
            QVERIFY(row);
            if (day <= 12) {
                row->setLastOpenedAt(QDateTime(QDate(2024, 3, day), QTime(12, 0), Qt::UTC));
                QVERIFY(save(app, row));
            }
            rows.append(row);
        }
        QVERIFY(waitForTask(app->updateLastOpenedAt(rows[2])));
        QVERIFY(rows[2]->lastOpenedAt() > QDateTime::currentDateTimeUtc().addSecs(-600));
        QVERIFY(waitForTask(app->clearLastOpenedAt(rows[11])));
        QCOMPARE(rows[11]->lastOpenedAt(), std::nullopt);

        auto recent = waitForTask(app->getRecentUserRepositories());
        const auto id = [&](int day) { return rows[day - 1]->objectId(); };
        QCOMPARE(idsOf(recent), (QStringList{id(3), id(11), id(10), id(9), id(8), id(7), id(6), id(5), id(4), id(2)}));
        QCOMPARE(recent.first()->repository()->url(), repository->url()); // included

        QVERIFY(waitForTask(app->closeUserRepository(recent[1])));
        recent = waitForTask(app->getRecentUserRepositories());
        QCOMPARE(idsOf(recent), (QStringList{id(3), id(10), id(9), id(8), id(7), id(6), id(5), id(4), id(2), id(1)}));

        // Nobody else's rows: the other users have their own lists.
        QVERIFY(!idsOf(waitForTask(m_appB->service().getRecentUserRepositories())).contains(id(3)));
    }

    void singleRowsAndDeletes()
    {
        TestApp &a = *m_appA;
        const auto entry = waitForTask(
            a->addRepository(QStringLiteral("acc"), QStringLiteral("Single"), repositoryUrl(QStringLiteral("single"))));
        QVERIFY(entry);
        const auto found = waitForTask(a->getUserRepositoryById(entry->objectId()));
        QVERIFY(found);
        QVERIFY(found->repository()->isDataAvailable());
        QCOMPARE(found->repository()->url(), entry->repository()->url());
        QVERIFY(!waitForTask(a->getUserRepositoryById(QStringLiteral("NoSuchRow123"))));

        // Another user may not delete the entry; its own user may, and the repository stays.
        QVERIFY(!waitForTask(m_appB->service().deleteUserRepository(found)));
        QVERIFY(waitForTask(a->deleteUserRepository(found)));
        QVERIFY(!waitForTask(a->getUserRepositoryById(entry->objectId())));
        QVERIFY(waitForTask(a->findRepositoryByUrl(entry->repository()->url())));
        QVERIFY(!waitForTask(a->deleteUserRepository(found)));
        QVERIFY(!waitForTask(a->deleteUserRepository(nullptr)));
        // A refused save answers false.
        QVERIFY(!waitForTask(a->updateLastOpenedAt(found)));
    }

    // The other users of a repository, one row each, with the user included.
    void repositoryUsersAreDistinct()
    {
        const QString url = repositoryUrl(QStringLiteral("users"));
        QVERIFY(waitForTask(m_appA->service().addRepository(QString(), QStringLiteral("A1"), url)));
        QVERIFY(waitForTask(m_appA->service().addRepository(QString(), QStringLiteral("A2"), url)));
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("B%1").arg(i);
            const QString path = QStringLiteral("/b/secret/path");
            QVERIFY(waitForTask(m_appB->service().addRepository(QStringLiteral("b@github.com"), name, url, path)));
        }
        const auto cEntry = waitForTask(m_appC->service().addRepository(QString(), QStringLiteral("C"), url));
        QVERIFY(cEntry);

        const auto forA = waitForTask(m_appA->service().getRepositoryUsers(cEntry->repository()));
        QStringList users;
        for (const auto &row : forA) {
            users.append(row->user()->objectId());
            QVERIFY(row->user()->isDataAvailable());
            QCOMPARE(row->user()->username(), std::optional(row->user()->objectId() == m_b.id ? m_b.email : m_c.email));
            // Where another user keeps the clone, and with which account, stays theirs.
            QCOMPARE(row->localPathMac(), QString());
            QCOMPARE(row->accountName(), QString());
        }
        users.sort();
        QStringList expected{m_b.id, m_c.id};
        expected.sort();
        QCOMPARE(users, expected);

        const auto forB = waitForTask(m_appB->service().getRepositoryUsers(cEntry->repository()));
        QCOMPARE(forB.size(), 2);
    }

    void signedOutRepositoryOperationsGiveNothing()
    {
        TestApp app;
        waitForTask(app->initialize());
        QVERIFY(waitForTask(app->getRecentUserRepositories()).isEmpty());
        const auto repository = waitForTask(m_appA->service().createRepository(repositoryUrl(QStringLiteral("out"))));
        QVERIFY(repository);
        QVERIFY(!waitForTask(app->createUserRepository(QString(), QStringLiteral("x"), QString(), repository)));
        QVERIFY(waitForTask(app->getRepositoryUsers(repository)).isEmpty());
        QVERIFY(!waitForTask(app->addRepository(QString(), QStringLiteral("x"), repository->url())));
    }
};

QTEST_GUILESS_MAIN(ParseServiceRecordsTest)
#include "parse_service_records_test.moc"
