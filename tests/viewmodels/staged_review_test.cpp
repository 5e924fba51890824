// The review of a local clone's staged changes from the commits pane, end to end: the real
// git on a temporary clone, the real backend for the rows, and the backend's own AI call
// answered by its fake vendor. The Git host is not asked anything the run needs.
#include "core/services/agent_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/viewmodels/commit_view_model.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/fake_http_server.h"
#include "support/recording_dialogs.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using testsupport::waitForTask;
using Action = CommitViewModel::StagedReviewAction;

namespace {

QJsonObject reviewPointer(const QString &id)
{
    return records::pointerJson(QStringLiteral("Review"), id);
}

QJsonObject reviewRow(const QString &id)
{
    return BackendAdmin::request("GET", QStringLiteral("classes/Review/") + id).body.toObject();
}

qint64 reviewsWithTreeHash(const QString &hash)
{
    return BackendAdmin::countRows(QStringLiteral("Review"), {{QStringLiteral("stagedTreeHash"), hash}});
}

// One user's commits pane on the clone, with the services a running application gives it.
struct Pane {
    Pane(records::TestApp &app, const QString &repositoryUrl, const QString &localPath, FakeHttpServer &host)
        : git(host.url())
        , vendor(app.service(), backendClientSettings())
        , agents(app.service(), git, vendor, [](std::chrono::seconds) -> QCoro::Task<> { co_return; })
        , stagedFiles(stagedDir.path())
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = QStringLiteral("app");
        repository.fullName = QStringLiteral("octo/app");
        repository.url = repositoryUrl;
        model = std::make_unique<CommitViewModel>(
            repository, std::nullopt, localPath,
            CommitViewModel::Services{git, gitCli, app.service(), agents, stagedFiles, dialogs});
        QObject::connect(model.get(), &CommitViewModel::changed, model.get(),
                         [this] { actions.append(model->stagedReviewAction()); });
    }

    // The agents of the list the dialog offers whose objectIds are given.
    QList<ParseAgentPtr> offered(const QStringList &ids) const
    {
        QList<ParseAgentPtr> chosen;
        for (const ParseAgentPtr &agent : model->availableAgents()) {
            if (ids.contains(agent->objectId()))
                chosen.append(agent);
        }
        return chosen;
    }

    GitApiService git;
    GitCliService gitCli;
    CloudVendorApiService vendor;
    AgentService agents;
    QTemporaryDir stagedDir;
    StagedFileStorageService stagedFiles;
    RecordingDialogs dialogs;
    std::unique_ptr<CommitViewModel> model;
    QList<Action> actions;
};

} // namespace

class StagedReviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_rows.removeAll(); }
    void init();

    void reviewsStagedChanges();
    void offersTheAgentsBeforeTheFirstLoadEnds();
    void checksDuplicatesAmongTheUsersOwnReviews();
    void showsAFailureAsAnAlert_data();
    void showsAFailureAsAnAlert();

private:
    // A clone with a modified file, a new file, a deleted file and a mode change staged.
    bool stageChanges(const QByteArray &newFileContent = "fresh\n");
    QString treeHash();
    records::TestApp &signedIn(const QString &tag);

    records::SuiteRows m_rows;
    QStringList m_agentIds;
    QStringList m_agentNames;
    FakeHttpServer m_host;
    std::unique_ptr<TempGitRepo> m_repo;
    QString m_url;
};

void StagedReviewTest::initTestCase()
{
    KORVALEN_REQUIRE_BACKEND();
    TempGitRepo::isolateProcessEnvironment();
    // Named to sort after the seeded agents, which other suites pick by name meanwhile.
    const QString suffix = records::uniqueTag(QString());
    m_agentNames = {QStringLiteral("zz staged first ") + suffix, QStringLiteral("zz staged second ") + suffix};
    QList<QJsonObject> rows;
    for (const QString &name : std::as_const(m_agentNames))
        rows.append({{QStringLiteral("name"), name},
                     {QStringLiteral("model"), QStringLiteral("m1")},
                     {QStringLiteral("vendor"), QStringLiteral("anthropic")},
                     {QStringLiteral("enabled"), true}});
    m_agentIds = m_rows.agents(rows);
    QCOMPARE(m_agentIds.size(), 2);
}

void StagedReviewTest::init()
{
    m_host.reset();
    m_host.setDefaultResponse(FakeResponse::json("[]"));
    m_repo = std::make_unique<TempGitRepo>();
    QVERIFY2(m_repo->isValid(), qPrintable(m_repo->error()));
    // Each test its own repository row, so no other test's reviews are in the way.
    m_url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("staged"));
}

bool StagedReviewTest::stageChanges(const QByteArray &newFileContent)
{
    // The tree hash follows the content alone: a line of this test's own keeps it apart from
    // the other tests' reviews on the shared backend.
    return m_repo->commitFiles({{QStringLiteral("id.txt"), m_url.toUtf8()},
                                {QStringLiteral("src/main.cpp"), "int main() {}\n"},
                                {QStringLiteral("old.txt"), "old\n"},
                                {QStringLiteral("tool.sh"), "echo\n"}})
        && m_repo->write(QStringLiteral("src/main.cpp"), "int main() { return 1; }\n")
        && m_repo->write(QStringLiteral("src/new.cpp"), newFileContent) && m_repo->removeFile(QStringLiteral("old.txt"))
        && m_repo->git({QStringLiteral("update-index"), QStringLiteral("--chmod=+x"), QStringLiteral("tool.sh")})
        && m_repo->stage({QStringLiteral("src/main.cpp"), QStringLiteral("src/new.cpp"), QStringLiteral("old.txt")});
}

QString StagedReviewTest::treeHash()
{
    QByteArray out;
    if (!m_repo->git({QStringLiteral("write-tree")}, &out))
        return {};
    return QString::fromUtf8(out).trimmed();
}

records::TestApp &StagedReviewTest::signedIn(const QString &tag)
{
    records::TestUser user;
    records::TestApp *app = m_rows.signedInUser(tag, user);
    if (!app)
        qFatal("could not sign in a test user");
    return *app;
}

// A run creates the review with its tree hash, stores the staged files, starts it and runs the
// agents; the same staged state is then refused until that review is abandoned.
// The staged review's dialog may open before the pane's first load has brought the agents:
// it offers them all the same.
void StagedReviewTest::offersTheAgentsBeforeTheFirstLoadEnds()
{
    records::TestApp &app = signedIn(QStringLiteral("quick"));
    Pane pane(app, m_url, m_repo->path(), m_host);
    QVERIFY(pane.model->availableAgents().isEmpty());
    QStringList offered;
    for (const ParseAgentPtr &agent : waitForTask(pane.model->agentsToOffer()))
        offered.append(agent->objectId());
    for (const QString &id : std::as_const(m_agentIds))
        QVERIFY2(offered.contains(id), qPrintable(id));
}

void StagedReviewTest::reviewsStagedChanges()
{
    QVERIFY(stageChanges());
    const QString hash = treeHash();
    QVERIFY(!hash.isEmpty());
    records::TestApp &app = signedIn(QStringLiteral("stager"));
    Pane pane(app, m_url, m_repo->path(), m_host);
    CommitViewModel &model = *pane.model;
    QSignalSpy created(&model, &CommitViewModel::stagedReviewCreated);

    waitForTask(model.initialize());
    const QList<ParseAgentPtr> chosen = pane.offered(m_agentIds);
    QCOMPARE(chosen.size(), 2);
    waitForTask(model.selectStagedFiles());
    QCOMPARE(model.files().size(), 4);
    QCOMPARE(model.stagedReviewAction(), Action::review);

    // The user picks a commit while the run is under way: the run keeps the staged list.
    pane.actions.clear();
    auto run = model.reviewStagedChanges(chosen);
    QCOMPARE(model.stagedReviewAction(), Action::reviewing);
    auto picked = model.selectCommit(
        Commit{QStringLiteral("c1"), QStringLiteral("Other"), QStringLiteral("Ada"), std::nullopt, std::nullopt});
    waitForTask(std::move(run));
    waitForTask(std::move(picked));

    QVERIFY2(!model.reviewError(), qPrintable(model.reviewError().value_or(QString())));
    QVERIFY(pane.dialogs.alerts.isEmpty());
    QVERIFY(!model.isCreatingReview());
    QVERIFY(model.createdReview());
    const QString id = model.createdReview()->objectId();
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().toString(), id);
    QCOMPARE(pane.actions.last(), Action::viewReview);

    const QJsonObject review = reviewRow(id);
    QCOMPARE(review.value(QStringLiteral("state")).toString(), QStringLiteral("reviewing"));
    QCOMPARE(review.value(QStringLiteral("stagedTreeHash")).toString(), hash);
    QCOMPARE(review.value(QStringLiteral("title")).toString(),
             CommitViewModel::stagedReviewTitle(QDate::currentDate()));
    QVERIFY(!review.contains(QStringLiteral("pullNumber")));
    QCOMPARE(BackendAdmin::countRows(QStringLiteral("ReviewCommit"), {{QStringLiteral("review"), reviewPointer(id)}}),
             0);
    QCOMPARE(BackendAdmin::countRows(QStringLiteral("ReviewAgent"),
                                     {{QStringLiteral("review"), reviewPointer(id)},
                                      {QStringLiteral("status"), QStringLiteral("completed")}}),
             2);
    // The fake vendor notes the first file it is given (git lists the deletion first), and a
    // summary, per agent.
    QCOMPARE(BackendAdmin::countRows(QStringLiteral("ReviewAnnotation"),
                                     {{QStringLiteral("review"), reviewPointer(id)},
                                      {QStringLiteral("filePath"), QStringLiteral("old.txt")}}),
             2);
    QCOMPARE(
        BackendAdmin::countRows(QStringLiteral("ReviewAnnotation"), {{QStringLiteral("review"), reviewPointer(id)}}),
        4);

    const auto stored = waitForTask(pane.stagedFiles.loadStagedFiles(id));
    QVERIFY(stored);
    QStringList names;
    for (const CommitFile &file : *stored) {
        names.append(file.filename);
        // A mode change has no hunk, so nothing to store; every other file keeps its diff.
        QCOMPARE(file.patch.has_value(), file.filename != QLatin1String("tool.sh"));
        if (file.patch)
            QVERIFY2(file.patch->startsWith(QLatin1String("@@")), qPrintable(*file.patch));
    }
    names.sort();
    QCOMPARE(names,
             (QStringList{QStringLiteral("old.txt"), QStringLiteral("src/main.cpp"), QStringLiteral("src/new.cpp"),
                          QStringLiteral("tool.sh")}));

    // Back in the staged files the header keeps offering the review it made.
    waitForTask(model.selectStagedFiles());
    QCOMPARE(model.stagedReviewAction(), Action::viewReview);

    // The same staged state again: refused, named, shown, and nothing new on the backend.
    waitForTask(model.reviewStagedChanges(chosen));
    const QString duplicate = QStringLiteral("Exception: A review of these staged changes already exists: \"%1\"")
                                  .arg(review.value(QStringLiteral("title")).toString());
    QCOMPARE(model.reviewError().value_or(QString()), duplicate);
    QVERIFY(!model.createdReview());
    QCOMPARE(model.stagedReviewAction(), Action::review);
    QCOMPARE(pane.dialogs.alerts.size(), 1);
    QCOMPARE(pane.dialogs.alerts.first().title, QStringLiteral("Review Error"));
    QCOMPARE(pane.dialogs.alerts.first().message, duplicate);
    QVERIFY(pane.dialogs.alerts.first().error);
    QCOMPARE(reviewsWithTreeHash(hash), 1);
    QCOMPARE(created.size(), 1);

    // Once that review is abandoned, the same staged state can be reviewed again.
    QVERIFY(BackendAdmin::request("PUT", QStringLiteral("classes/Review/") + id,
                                  QJsonObject{{QStringLiteral("state"), QStringLiteral("abandoned")}})
                .ok());
    waitForTask(model.reviewStagedChanges(chosen));
    QVERIFY2(!model.reviewError(), qPrintable(model.reviewError().value_or(QString())));
    QVERIFY(model.createdReview());
    QVERIFY(model.createdReview()->objectId() != id);
    QCOMPARE(reviewsWithTreeHash(hash), 2);
    QCOMPARE(created.size(), 2);
}

// Another user's review of the same staged state in the same repository is neither found nor
// named: that user gets a review of their own.
void StagedReviewTest::checksDuplicatesAmongTheUsersOwnReviews()
{
    QVERIFY(stageChanges());
    const QString hash = treeHash();
    records::TestApp &first = signedIn(QStringLiteral("first"));
    records::TestApp &second = signedIn(QStringLiteral("second"));
    Pane mine(first, m_url, m_repo->path(), m_host);
    Pane theirs(second, m_url, m_repo->path(), m_host);

    for (Pane *pane : {&mine, &theirs}) {
        waitForTask(pane->model->initialize());
        waitForTask(pane->model->selectStagedFiles());
        waitForTask(pane->model->reviewStagedChanges(pane->offered(m_agentIds.mid(0, 1))));
        QVERIFY2(!pane->model->reviewError(), qPrintable(pane->model->reviewError().value_or(QString())));
        QVERIFY(pane->model->createdReview());
    }
    QVERIFY(mine.model->createdReview()->objectId() != theirs.model->createdReview()->objectId());
    QCOMPARE(reviewsWithTreeHash(hash), 2);
}

void StagedReviewTest::showsAFailureAsAnAlert_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("newFile");
    QTest::addColumn<QString>("message"); // the whole text, or the start of each agent's line
    QTest::addColumn<bool>("reviewKept");

    QTest::newRow("an agent fails") << true << QByteArray("// FAKE-VENDOR: status 500\n")
                                    << QStringLiteral("Exception: %1: ") << true;
    QTest::newRow("nobody is signed in") << false << QByteArray("fresh\n")
                                         << QStringLiteral("Exception: Failed to create repository") << false;
}

void StagedReviewTest::showsAFailureAsAnAlert()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, newFile);
    QFETCH(QString, message);
    QFETCH(bool, reviewKept);
    QVERIFY(stageChanges(newFile));
    const QString hash = treeHash();
    records::TestApp signedOut;
    waitForTask(signedOut->initialize());
    records::TestApp &app = signedIn ? this->signedIn(QStringLiteral("failing")) : signedOut;
    records::TestApp &lister = signedIn ? app : this->signedIn(QStringLiteral("lister"));
    // The dialog's agents, as a signed-in user's list gives them.
    Pane listing(lister, m_url, m_repo->path(), m_host);
    waitForTask(listing.model->initialize());
    const QList<ParseAgentPtr> chosen = listing.offered(m_agentIds.mid(0, 1));
    QCOMPARE(chosen.size(), 1);

    Pane pane(app, m_url, m_repo->path(), m_host);
    QSignalSpy created(pane.model.get(), &CommitViewModel::stagedReviewCreated);
    waitForTask(pane.model->selectStagedFiles());
    pane.actions.clear();
    waitForTask(pane.model->reviewStagedChanges(chosen));

    const QString error = pane.model->reviewError().value_or(QString());
    if (reviewKept)
        QVERIFY2(error.startsWith(message.arg(m_agentNames.first())), qPrintable(error));
    else
        QCOMPARE(error, message);
    QVERIFY(!pane.model->createdReview());
    QCOMPARE(created.size(), 0);
    QCOMPARE(pane.dialogs.alerts.size(), 1);
    QCOMPARE(pane.dialogs.alerts.first().title, QStringLiteral("Review Error"));
    QCOMPARE(pane.dialogs.alerts.first().message, error);
    QVERIFY(pane.actions.contains(Action::reviewing));
    QCOMPARE(pane.model->stagedReviewAction(), Action::review);
    // What the run wrote before the failure stays: a started review whose agent failed.
    QCOMPARE(reviewsWithTreeHash(hash), reviewKept ? 1 : 0);
    if (reviewKept)
        QCOMPARE(BackendAdmin::countRows(QStringLiteral("Review"),
                                         {{QStringLiteral("stagedTreeHash"), hash},
                                          {QStringLiteral("state"), QStringLiteral("reviewing")}}),
                 1);
}

QTEST_GUILESS_MAIN(StagedReviewTest)
#include "staged_review_test.moc"
