// Quitting while this application runs an agent: the real window, the real question, a real
// run on the running backend; only the model vendor is held, so the run stays under way.
#include "core/errors/exception.h"
#include "core/services/agent_service.h"
#include "core/services/git_api_service.h"
#include "core/services/navigation_service.h"
#include "core/services/vendor_api_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/logger.h"
#include "mac/app/app_router.h"
#include "mac/app/main_window.h"
#include "mac/app/quit_guard.h"
#include "mac/app/termination_signals.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/macos_card_dialog.h"
#include "support/backend_admin.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;
using testsupport::waitForTask;

namespace {

// A model vendor that answers only when told to, with a failure.
class HeldVendor : public QObject, public VendorApiService {
    Q_OBJECT
public:
    // Never returns a reply: it waits for released() and then throws. An agent run that reaches it
    // therefore stays under way until the test emits released, and then fails.
    QCoro::Task<PromptReply> sendPrompt(QString, QString, QString) override
    {
        co_await qCoro(this, &HeldVendor::released);
        throw Exception(QStringLiteral("The vendor went away"));
    }
Q_SIGNALS:
    void released();
};

// Reads the run's stored status from the backend through an admin request, so the checks see what
// was saved. A missing status reads as an empty string.
QString runStatus(const QString &runId)
{
    return BackendAdmin::request("GET", QStringLiteral("classes/ReviewAgent/") + runId)
        .body.toObject()
        .value("status"_L1)
        .toString();
}

// Searches every top-level widget and returns the first visible MacosCardDialog, or null when no
// question is showing.
MacosCardDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MacosCardDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class QuitGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        MacosTheme::instance().install();
        // Installed once for the suite. Each row sets its own handler with setTerminationHandler
        // and clears it at the end.
        quitOnTerminationSignals();
    }
    void cleanupTestCase() { m_rows.removeAll(); }

    void asksBeforeEndingARun_data();
    void asksBeforeEndingARun();

private:
    records::SuiteRows m_rows;
};

void QuitGuardTest::asksBeforeEndingARun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("button"); // in the question; "" when none is asked
    QTest::addColumn<bool>("quits");
    // Columns: how the quit is asked for, whether a run is under way, which button answers the
    // question, and whether the quit callback must run. The SIGTERM row asks no question even
    // while a run is under way.
    QTest::newRow("Ctrl+Q, nothing running") << "ctrl+q" << false << "" << true;
    QTest::newRow("Ctrl+Q, keep running") << "ctrl+q" << true << "cancelButton" << false;
    QTest::newRow("Ctrl+Q, quit anyway") << "ctrl+q" << true << "confirmButton" << true;
    QTest::newRow("closing the window, quit anyway") << "close" << true << "confirmButton" << true;
    QTest::newRow("SIGTERM") << "sigterm" << true << "" << true;
}

void QuitGuardTest::asksBeforeEndingARun()
{
    QFETCH(QString, how);
    QFETCH(bool, running);
    QFETCH(QString, button);
    QFETCH(bool, quits);

    records::TestUser user;
    // Each row signs in its own user through the suite's rows, which cleanupTestCase removes.
    records::TestApp *app = m_rows.signedInUser(QStringLiteral("quit"), user);
    QVERIFY(app);
    ParseService &parse = app->service();
    // A unique tag in the repository URL keeps rows from sharing a repository.
    const ParseRepositoryPtr repository = waitForTask(parse.createRepository(
        QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("quit"))));
    QVERIFY(repository);
    const QStringList agentIds = m_rows.agents({{{"name"_L1, records::uniqueTag(QStringLiteral("Linter"))},
                                                 {"model"_L1, QStringLiteral("m1")},
                                                 {"vendor"_L1, QStringLiteral("anthropic")},
                                                 {"enabled"_L1, true}}});
    QCOMPARE(agentIds.size(), 1);
    auto agent = std::make_shared<ParseAgent>();
    agent->setFromJson({{"objectId"_L1, agentIds.first()}});
    // One agent and one commit give exactly one run record, the record whose stored status the row
    // then watches.
    const ParseReviewPtr review =
        waitForTask(parse.createReview({agent}, {QStringLiteral("c1")}, repository, {}, QStringLiteral("Quit"), {}));
    QVERIFY(review);
    const QList<ParseReviewAgentPtr> runs = waitForTask(parse.getReviewAgents(review));
    QCOMPARE(runs.size(), 1);
    const QString runId = runs.first()->objectId();

    GitApiService git;
    HeldVendor vendor;
    AgentService agents(parse, git, vendor);
    if (running) {
        // The detached run reaches the held vendor and stays there; hasRunsUnderWay and the stored
        // "running" status confirm it is under way before any quit is asked for.
        startDetached(agents.runAgent(std::nullopt, {}, waitForTask(parse.getReviewCommits(review)), Repository(),
                                      review, runs.first()),
                      QStringLiteral("agent run"), Logger("korvalen.test"));
        QTRY_VERIFY_WITH_TIMEOUT(agents.hasRunsUnderWay(), 10000);
        QCOMPARE(runStatus(runId), QStringLiteral("running"));
    }

    int quitCalls = 0;
    QString statusAtQuit;
    NavigationService navigation;
    MainWindow window(navigation, AppRouter(navigation, {}));
    // The quit callback records the stored status at the moment of quitting. This lets the row
    // check that the run was marked failed before the quit, not after it.
    QuitGuard guard(agents, &QuitGuard::askWithAlert, [&] {
        ++quitCalls;
        statusAtQuit = runStatus(runId);
    });
    window.setQuitGuard(&guard);
    // A signal goes through quitWithoutAsking, so no question is shown, yet the SIGTERM row still
    // expects the run to be stored as failed.
    setTerminationHandler(
        [&guard] { startDetached(guard.quitWithoutAsking(), QStringLiteral("quit"), Logger("korvalen.test")); });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    if (how == "ctrl+q"_L1)
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    else if (how == "close"_L1)
        QVERIFY(!window.close()); // held until the question is answered
    else
        std::raise(SIGTERM);

    if (!button.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(shownDialog(), 5000);
        MacosCardDialog *dialog = shownDialog();
        auto *choice = dialog->findChild<QPushButton *>(button);
        QVERIFY(choice);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("Keep Running"));
        // Nothing has quit while the question is open.
        QCOMPARE(quitCalls, 0);
        choice->click();
    }
    if (quits) {
        QTRY_COMPARE_WITH_TIMEOUT(quitCalls, 1, 10000);
        // Stored before the end, not left running for everyone.
        if (running)
            QCOMPARE(statusAtQuit, QStringLiteral("failed"));
    } else {
        // After "Keep Running" the dialog closes, and the run stays under way and stored as
        // running.
        QTRY_VERIFY_WITH_TIMEOUT(!shownDialog(), 5000);
        QCOMPARE(quitCalls, 0);
        QVERIFY(agents.hasRunsUnderWay());
        QCOMPARE(runStatus(runId), QStringLiteral("running"));
    }
    QVERIFY(!shownDialog());
    // Cleared so a later signal does not reach this row's guard, which is destroyed when the row
    // ends.
    setTerminationHandler({});

    // The held answer comes: the run ends here.
    if (running) {
        // Releasing the vendor lets the detached run end before this row's vendor, services and
        // guard go out of scope. In quit rows the run was already stored as failed, and it stays
        // failed.
        Q_EMIT vendor.released();
        QTRY_VERIFY_WITH_TIMEOUT(!agents.hasRunsUnderWay(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runStatus(runId), QStringLiteral("failed"), 10000);
    }
}

QTEST_MAIN(QuitGuardTest)
#include "quit_guard_test.moc"
