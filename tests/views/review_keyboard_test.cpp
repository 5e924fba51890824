// The review screen walked with the keyboard against the running backend: with a review
// open, on each of its tabs and in both appearances, every Tab stop shows the focus ring.
#include "support/review_participants.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/views/review/review_view.h"
#include "support/focus_walk.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using testsupport::unseenStops;
using testsupport::waitForTask;

namespace {

// Every dialog of the screen answers "cancelled"; the walk opens none.
class CancelledDialogs : public ReviewDialogs {
public:
    // Each override finishes at once with std::nullopt, so any dialog the screen tries to open
    // counts as cancelled and no modal window can block the walk.
    QCoro::Task<std::optional<AddReviewResult>> showAddReviewDialog(QWidget *, std::optional<Account>,
                                                                    ParseRepositoryPtr, Repository) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *, std::optional<Account>, QSet<QString>,
                                                                 Repository) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *) override { co_return std::nullopt; }
};

} // namespace

// Runs everyStopShowsTheFocus once per data row, under the light appearance and then the dark one.
class ReviewKeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        // Checked before anything else, because every Participant built in the test is given this
        // directory's path.
        QVERIFY(m_stagedDir.isValid());
        MacosTheme::instance().install();
        registerParseSubClasses();
    }
    // Called once after the last test function, so rows signed in through m_rows during both data
    // rows are removed together.
    void cleanupTestCase() { m_rows.removeAll(); }

    void everyStopShowsTheFocus_data();
    void everyStopShowsTheFocus();

private:
    records::SuiteRows m_rows;
    QTemporaryDir m_stagedDir;
};

// Two rows, so the same walk is checked under both appearances.
void ReviewKeyboardTest::everyStopShowsTheFocus_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The author's screen of a review being reviewed, with a commit's diff open, a comment with a
// link, a reviewer and a waiting agent: the list's buttons, the header's actions, the tabs,
// the matrix, the diff panel, the comment box and the people's controls all show the focus.
void ReviewKeyboardTest::everyStopShowsTheFocus()
{
    QFETCH(bool, dark);
    // Set before any widget of the screen is built, so the whole screen is drawn in the chosen
    // appearance.
    MacosTheme::instance().setBrightnessOverride(dark ? Brightness::dark : Brightness::light);
    FakeHttpServer host;
    GitApiService git(host.url());
    // repoTag is static, so it is set here, before ada is constructed from it.
    Participant::repoTag = records::uniqueTag(QStringLiteral("repo"));
    records::TestUser adaUser, bobUser;
    records::TestApp *adaApp = m_rows.signedInUser(QStringLiteral("ada"), adaUser);
    records::TestApp *bobApp = m_rows.signedInUser(QStringLiteral("bob"), bobUser);
    QVERIFY(adaApp && bobApp);
    Participant ada(*adaApp, adaUser, git, githubAccount(), m_stagedDir.path());
    // An enabled agent gives the review a waiting run, which puts the agent's controls on the
    // people tab.
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("Careful "));
    QVERIFY(agent);
    ParseService &parse = adaApp->service();
    // The repository row is made from ada's own repository URL, so the review created next belongs
    // to the repository her screen loads.
    const ParseRepositoryPtr repository =
        waitForTask(parse.createRepository(ParseService::sanitizeUrl(ada.model->repository().url)));
    QVERIFY(repository);
    // The fake host answers for commit k1 with a single file, a.c, which the matrix and the diff
    // need; selectCell below looks up that file.
    host.route(RepoPath + "/commits/k1",
               FakeResponse::json(json(commitJson(QStringLiteral("k1"), QStringLiteral("2024-01-01T00:00:00Z"),
                                                  {fileJson(QStringLiteral("a.c"))}))));
    const ParseReviewPtr review = waitForTask(parse.createReview(
        {agent}, {QStringLiteral("k1")}, repository, {{records::userPointer(bobUser.id), ReviewUserRole::reviewer}},
        QStringLiteral("Parser fix"), std::nullopt));
    QVERIFY(review);
    // The state is written on the backend directly, so the author's header shows the reviewing
    // actions without anyone clicking Start Review.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));

    CancelledDialogs dialogs;
    ReviewView view(*ada.model, dialogs, parse, review->objectId());
    // Every confirmation answers false, so nothing the walk might touch goes ahead.
    view.setAlert([](QWidget *, ReviewAlert) -> QCoro::Task<bool> { co_return false; });
    view.resize(1200, 760);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // The long timeout covers the first load over the backend; the walk needs the review page, not
    // the no-selection page.
    QTRY_VERIFY_WITH_TIMEOUT(view.detailPage() == view.reviewPage() && !ada.model->isLoadingReviews(), 20000);
    // A comment with a Markdown link gives the comments tab a link as a stop.
    QVERIFY(waitForTask(ada.model->postAnnotation(QStringLiteral("See [the notes](https://example.com/notes)."))));
    ada.model->selectCell(QStringLiteral("k1"),
                          *ada.model->getFileForCommit(QStringLiteral("k1"), QStringLiteral("a.c")));
    QTRY_COMPARE_WITH_TIMEOUT(view.commentsTab()->cards().size(), 1, 15000);

    // Tab indexes 0 to 2 are the three tabs of the review page.
    for (int tab = 0; tab < 3; ++tab) {
        ada.model->setSelectedTabIndex(tab);
        QCoreApplication::processEvents();
        // Every walk starts from the list's create button with a Tab reason, so each tab is walked
        // from the same first stop.
        view.listPanel()->createButton()->setFocus(Qt::TabFocusReason);
        const QStringList unseen = unseenStops(&view);
        QVERIFY2(unseen.isEmpty(),
                 qPrintable(QStringLiteral("tab %1, no focus ring on: ").arg(tab) + unseen.join(QStringLiteral(", "))));
    }
    // Cuts the model's connections to the view before the end of the scope destroys view and then
    // ada.
    view.viewModel()->disconnect(&view);
}

QTEST_MAIN(ReviewKeyboardTest)
#include "review_keyboard_test.moc"
