// The Reviews pane offscreen, each participant's screen over its own backend session, with
// the dialogs and confirmations answered from a script.
#include "support/review_participants.h"

#include "core/services/parse_service.h"
#include "mac/app/termination_signals.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/annotation_card.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/views/review/participant_card.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_files_tab.h"
#include "mac/ui/views/review/review_header.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/views/review/review_people_tab.h"
#include "mac/ui/views/review/review_view.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/diff_comment_input.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/markdown_view.h"
#include "mac/ui/widgets/segmented_control.h"
#include "support/backend_admin.h"
#include "support/drawn_text.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

using testsupport::waitForTask;

namespace {

// Answers each dialog with the next scripted value; none when the script has run out.
class ScriptedDialogs : public ReviewDialogs {
public:
    // Records the repository it was given, so emptyList can tell whether the dialog was shown at
    // all, then hands out the next scripted review.
    QCoro::Task<std::optional<AddReviewResult>> showAddReviewDialog(QWidget *, std::optional<Account>,
                                                                    ParseRepositoryPtr repository, Repository) override
    {
        shownFor = repository;
        // takeFirst consumes the script: with one entry scripted, a second call returns
        // std::nullopt, which the caller reads as cancelled.
        co_return created.isEmpty() ? std::nullopt : std::optional<AddReviewResult>(created.takeFirst());
    }
    QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *, std::optional<Account>,
                                                                 QSet<QString> existing, Repository) override
    {
        // Keeps the hashes the view passed as already in the review; inputsPerRole expects exactly
        // {p1}.
        existingHashes = existing;
        co_return commits.isEmpty() ? std::nullopt : commits.takeFirst();
    }
    QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *) override
    {
        // Counted whether or not a rating is scripted, so lifeCycle can see the dialog was shown
        // even when it answered nothing.
        ++ratingsAsked;
        co_return ratings.isEmpty() ? std::nullopt : ratings.takeFirst();
    }

    // Each list is consumed from the front, one entry for each dialog shown.
    QList<AddReviewResult> created;
    QList<std::optional<QStringList>> commits;
    // A std::nullopt entry stands for a dialog cancelled in the middle of the script.
    QList<std::optional<int>> ratings;
    ParseRepositoryPtr shownFor;
    QSet<QString> existingHashes;
    int ratingsAsked = 0;
};

// One participant's pane.
struct Screen {
    // dialogs, answers and alerts are declared before view, so they are constructed first and
    // already exist when the view is given them.
    Screen(Participant &who, std::optional<QString> reviewId) : view(*who.model, dialogs, who.app.service(), reviewId)
    {
        // Every alert title is recorded; answers are used in order, and an empty script answers
        // false, i.e. cancel.
        view.setAlert([this](QWidget *, ReviewAlert alert) -> QCoro::Task<bool> {
            alerts.append(alert.title);
            co_return answers.isEmpty() ? false : answers.takeFirst();
        });
        view.resize(1200, 760);
        view.show();
    }
    // Runs before the members are destroyed, so a late signal from the model no longer reaches a
    // view being torn down.
    ~Screen() { view.viewModel()->disconnect(&view); }

    QString buttonLabel() const
    {
        // Empty when the header shows no action button, as when a badge takes its place.
        return view.header()->actionButton() ? view.header()->actionButton()->text() : QString();
    }
    // Read from the header's computed area rather than from a widget; empty when the area has no
    // badge.
    QString badgeText() const { return view.header()->area().badge ? view.header()->area().badge->text : QString(); }
    // True once the detail side shows the review page and the load has finished; tests poll it
    // with QTRY.
    bool ready() const { return view.detailPage() == view.reviewPage() && !view.viewModel()->isLoadingReviews(); }
    // Triggers the matching action directly, so no popup has to be opened; the test fails when no
    // entry has exactly this text.
    void chooseFromMenu(const QString &label)
    {
        QMenu *menu = view.header()->menu();
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            if (action->text() == label) {
                action->trigger();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no menu entry ") + label));
    }

    ScriptedDialogs dialogs;
    QList<bool> answers;
    QStringList alerts;
    ReviewView view;
};

} // namespace

// Each test function gets a new fake git host in init and loses its participants in cleanup;
// backend rows stay until cleanupTestCase.
class ReviewViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        QVERIFY(m_stagedDir.isValid());
        MacosTheme::instance().install();
        // Pinned once, so every test function runs under the same appearance.
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }
    void init()
    {
        // A new fake host for each test, so routes set by one test never answer another.
        m_host = std::make_unique<FakeHttpServer>();
        m_git = std::make_unique<GitApiService>(m_host->url());
        // A new repository tag for each test; makeReview then creates the test's repository row
        // once, through m_repository.
        Participant::repoTag = records::uniqueTag(QStringLiteral("repo"));
    }
    void cleanup()
    {
        // Participants are cleared before m_git is reset, because each one was built with a
        // reference to *m_git.
        m_people.clear();
        m_git.reset();
        m_host.reset();
        // Reset so that the next test's first makeReview creates its repository row again.
        m_repository.reset();
    }
    void cleanupTestCase() { m_rows.removeAll(); }

    void emptyList();
    void lifeCycle();
    void refusedTransitionKeepsTheOldState();
    void commentsAndTyping();
    void liveChangesInALongList();
    void terminationDuringABurstOfLiveEdits();
    void runUntilTerminated();
    void inputsPerRole();
    void agentsTab();

private:
    // Keeps the Participant in m_people, so the returned reference stays valid until cleanup;
    // passing std::nullopt as account makes a participant without a Git account, as agentsTab
    // does. A failed sign-in aborts the whole run with qFatal instead of failing one test.
    Participant &join(const QString &tag, std::optional<Account> account = githubAccount())
    {
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(tag, user);
        if (!app)
            qFatal("could not sign in a test user");
        m_people.push_back(std::make_unique<Participant>(*app, user, *m_git, account, m_stagedDir.path()));
        return *m_people.back();
    }
    // The first call in a test creates the repository row from the creator's repository URL and
    // caches it; later calls reuse it. Every hash is routed to a fake commit with one file, a.c,
    // before the review is created, and every review is titled "Parser fix".
    ParseReviewPtr makeReview(Participant &creator, const QList<QPair<Participant *, ReviewUserRole>> &others,
                              const QStringList &hashes, QList<ParseAgentPtr> agents = {})
    {
        ParseService &parse = creator.app.service();
        if (!m_repository)
            m_repository =
                waitForTask(parse.createRepository(ParseService::sanitizeUrl(creator.model->repository().url)));
        ParseService::ChosenUsers chosen;
        // The others become the chosen users with their roles; the creator is not in this list.
        for (const auto &[who, role] : others)
            chosen.append({records::userPointer(who->user.id), role});
        for (const QString &hash : hashes)
            m_host->route(RepoPath + "/commits/" + hash.toUtf8(),
                          FakeResponse::json(json(commitJson(hash, QStringLiteral("2024-01-01T00:00:00Z"),
                                                             {fileJson(QStringLiteral("a.c"))}))));
        return waitForTask(
            parse.createReview(agents, hashes, m_repository, chosen, QStringLiteral("Parser fix"), std::nullopt));
    }
    // Reads the state straight from the backend, past every participant's model, so a test can
    // tell a saved state from one only shown on screen.
    static QString storedState(const ParseReviewPtr &review)
    {
        return BackendAdmin::request("GET", QStringLiteral("classes/Review/") + review->objectId())
            .body.toObject()
            .value("state"_L1)
            .toString();
    }

    // m_rows and m_stagedDir live for the whole suite; the members below them are reset per test.
    records::SuiteRows m_rows;
    QTemporaryDir m_stagedDir;
    std::unique_ptr<FakeHttpServer> m_host;
    std::unique_ptr<GitApiService> m_git;
    std::vector<std::unique_ptr<Participant>> m_people;
    // Filled by the first makeReview of a test and null until then.
    ParseRepositoryPtr m_repository;
};

// A user without reviews sees the empty list and no selection; the refresh button waits for
// the load, "Create Review" does not.
void ReviewViewTest::emptyList()
{
    Participant &ada = join(QStringLiteral("ada"));
    Screen screen(ada, std::nullopt);
    // Create Review is enabled at once, before the load finishes, whereas refresh is checked only
    // after it.
    QVERIFY(screen.view.listPanel()->createButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!ada.model->isLoadingReviews(), 15000);
    QCOMPARE(screen.view.listPanel()->currentPage(), static_cast<QWidget *>(screen.view.listPanel()->emptyPage()));
    QVERIFY(screen.view.listPanel()->refreshButton()->isEnabled());
    QCOMPARE(screen.view.detailPage(), static_cast<QWidget *>(screen.view.noSelectionPage()));

    // Create Review without a backend row for the repository asks nothing; with one, the
    // created review heads the list and is selected.
    waitForTask(screen.view.addReview());
    QVERIFY(!screen.dialogs.shownFor);
    // makeReview creates the repository row, so the second addReview finds it and shows the
    // dialog.
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("c1")});
    screen.dialogs.created.append(AddReviewResult{review});
    waitForTask(screen.view.addReview());
    QVERIFY(screen.dialogs.shownFor);
    // The dialog was given the same repository row that makeReview created.
    QCOMPARE(screen.dialogs.shownFor->objectId(), m_repository->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(screen.ready(), 15000);
    QCOMPARE(screen.view.listPanel()->rowWidgets().size(), 1);
    // A new draft review offers its author Start Review.
    QCOMPARE(screen.buttonLabel(), QStringLiteral("Start Review"));
    // The tabs are the segmented control of the other panes, and read as named: an ampersand
    // in a button's text would otherwise mark a shortcut.
    QVERIFY(qobject_cast<SegmentedControl *>(screen.view.tabButton(0)->parentWidget()));
    QStringList tabs;
    // Compared through drawnText, so the check is on what each button shows, not on its stored
    // string.
    for (int i = 0; i < 3; ++i)
        tabs.append(drawnText(screen.view.tabButton(i)->text()));
    QCOMPARE(tabs,
             (QStringList{QStringLiteral("Files & Commits"), QStringLiteral("Comments & Defects"),
                          QStringLiteral("Reviewers & Agents")}));
}

// Start, review, approve with a rating, request and submit rework, abandon and delete, each
// through the controls with scripted answers, each showing the new state.
void ReviewViewTest::lifeCycle()
{
    // Three participants over their own sessions: ada creates the review, olga owns it and bob
    // reviews it.
    Participant &ada = join(QStringLiteral("ada"));
    Participant &olga = join(QStringLiteral("olga"));
    Participant &bob = join(QStringLiteral("bob"));
    const ParseReviewPtr review =
        makeReview(ada, {{&olga, ReviewUserRole::owner}, {&bob, ReviewUserRole::reviewer}}, {QStringLiteral("l1")});
    Screen author(ada, review->objectId());
    Screen owner(olga, review->objectId());
    Screen reviewer(bob, review->objectId());
    // The long timeout covers three screens loading over three sessions.
    QTRY_VERIFY_WITH_TIMEOUT(author.ready() && owner.ready() && reviewer.ready(), 20000);
    QCOMPARE(author.buttonLabel(), QStringLiteral("Start Review"));
    // The author's menu holds Delete Review as well; the owner's has only Abandon Review.
    QCOMPARE(author.view.header()->area().menuLabels(),
             (QStringList{QStringLiteral("Abandon Review"), QStringLiteral("Delete Review")}));
    QCOMPARE(owner.view.header()->area().menuLabels(), QStringList{QStringLiteral("Abandon Review")});
    // The header and the list say the same.
    QCOMPARE(reviewer.badgeText(), QStringLiteral("Draft"));

    // Start Review moves the review to reviewing, and the author's button becomes Approve Review.
    QTest::mouseClick(author.view.header()->actionButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(author.buttonLabel(), QStringLiteral("Approve Review"), 15000);
    // The screen may show the new state while its save is still on the way.
    QTRY_COMPARE_WITH_TIMEOUT(storedState(review), QStringLiteral("reviewing"), 15000);
    // The others follow live.
    QTRY_COMPARE_WITH_TIMEOUT(reviewer.buttonLabel(), QStringLiteral("Start Reviewing"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(owner.view.header()->area().menuLabels(),
                              (QStringList{QStringLiteral("Request Rework"), QStringLiteral("Abandon Review")}), 15000);

    // Starting to review changes only bob's own status: his button becomes Approve, with Request
    // Changes in the menu.
    QTest::mouseClick(reviewer.view.header()->actionButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reviewer.buttonLabel(), QStringLiteral("Approve"), 15000);
    QCOMPARE(reviewer.view.header()->area().menuLabels(), QStringList{QStringLiteral("Request Changes")});
    // Cancelling the rating leaves the status; a rating approves.
    waitForTask(reviewer.view.runCommand(ReviewActionArea::Command::approveAsReviewer));
    QCOMPARE(reviewer.dialogs.ratingsAsked, 1);
    QCOMPARE(reviewer.buttonLabel(), QStringLiteral("Approve"));
    // The next run takes the scripted 4 and approves.
    reviewer.dialogs.ratings.append(4);
    waitForTask(reviewer.view.runCommand(ReviewActionArea::Command::approveAsReviewer));
    QTRY_COMPARE_WITH_TIMEOUT(reviewer.badgeText(), QStringLiteral("Approved"), 15000);

    // Request Rework moves the review to reworking; the author's button becomes Submit Rework and
    // the owner's menu drops Request Rework.
    owner.chooseFromMenu(QStringLiteral("Request Rework"));
    QTRY_COMPARE_WITH_TIMEOUT(author.buttonLabel(), QStringLiteral("Submit Rework"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(storedState(review), QStringLiteral("reworking"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(owner.view.header()->area().menuLabels(), QStringList{QStringLiteral("Abandon Review")},
                              15000);
    // Submit Rework brings the review back to reviewing.
    QTest::mouseClick(author.view.header()->actionButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(author.buttonLabel(), QStringLiteral("Approve Review"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(storedState(review), QStringLiteral("reviewing"), 15000);

    // "Cancel" in the confirmation changes nothing; yes abandons.
    QTRY_COMPARE_WITH_TIMEOUT(owner.view.header()->area().menuLabels(),
                              (QStringList{QStringLiteral("Request Rework"), QStringLiteral("Abandon Review")}), 15000);
    // answers is empty, so the confirmation comes back false and the stored state stays reviewing.
    waitForTask(owner.view.runCommand(ReviewActionArea::Command::abandonReview));
    QCOMPARE(owner.alerts, QStringList{QStringLiteral("Abandon Review")});
    QCOMPARE(storedState(review), QStringLiteral("reviewing"));
    // The scripted true lets the second run abandon the review.
    owner.answers.append(true);
    waitForTask(owner.view.runCommand(ReviewActionArea::Command::abandonReview));
    QTRY_COMPARE_WITH_TIMEOUT(owner.badgeText(), QStringLiteral("Abandoned"), 15000);
    QCOMPARE(storedState(review), QStringLiteral("abandoned"));
    // Only the creator may delete it.
    QVERIFY(!owner.view.header()->deleteButton());
    QTRY_COMPARE_WITH_TIMEOUT(author.badgeText(), QStringLiteral("Abandoned"), 15000);
    QVERIFY(author.view.header()->deleteButton());
    author.answers.append(true);
    // The click raises the "Delete review" alert, answered true; the view then falls back to no
    // selection, and the row is gone from the backend and from the list.
    QTest::mouseClick(author.view.header()->deleteButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(author.view.detailPage(), static_cast<QWidget *>(author.view.noSelectionPage()), 15000);
    QCOMPARE(author.alerts, QStringList{QStringLiteral("Delete review")});
    QCOMPARE(BackendAdmin::countRows(QStringLiteral("Review"), {{"objectId"_L1, review->objectId()}}), 0);
    QCOMPARE(author.view.listPanel()->currentPage(), static_cast<QWidget *>(author.view.listPanel()->emptyPage()));
}

// A transition the backend refuses leaves the review as it was and says why above the tabs.
void ReviewViewTest::refusedTransitionKeepsTheOldState()
{
    Participant &ada = join(QStringLiteral("ada"));
    const ParseReviewPtr review = makeReview(ada, {}, {QStringLiteral("r1")});
    Screen screen(ada, review->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(screen.ready(), 15000);
    QVERIFY(!screen.view.actionErrorBanner()->isVisible());
    // With ada's session revoked, the backend refuses the next write from her screen.
    QVERIFY(BackendAdmin::revokeSession(ada.app.service().client()->sessionToken()));
    waitForTask(screen.view.runCommand(ReviewActionArea::Command::startReview));
    // Checked right after the command returns: the stored state stays draft.
    QCOMPARE(storedState(review), QStringLiteral("draft"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.view.actionErrorBanner()->isVisible(), 15000);
    QVERIFY(!screen.view.actionErrorBanner()->titleLabel()->text().isEmpty());
    // The model keeps draft as well, so the header does not move on to the reviewing actions.
    QCOMPARE(ada.model->selectedReview()->state(), ReviewState::draft);
    QVERIFY(screen.buttonLabel() != QStringLiteral("Approve Review"));
}

// What is typed survives live updates and tab switches; a failed post keeps it with the
// reason above the box; link targets outside http and https are not opened; the location
// line names the file's line.
void ReviewViewTest::commentsAndTyping()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("t1")});
    // Written on the backend, so the author's comment box is shown from the start.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    Screen screen(ada, review->objectId());
    QList<QUrl> opened;
    // Links are collected instead of opened, so the test sees which ones would leave the
    // application.
    screen.view.setLinkOpener([&](const QUrl &url) { opened.append(url); });
    // The spy exists before the wait, so a liveSubscriptionsReady sent during the load is counted.
    QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    // Live subscriptions must be ready, because bob's comment has to arrive as a live event and
    // not from the first load.
    QTRY_VERIFY_WITH_TIMEOUT(screen.ready() && live.count() > 0, 20000);
    QTest::mouseClick(screen.view.tabButton(1), Qt::LeftButton);
    QCOMPARE(ada.model->selectedTabIndex(), 1);
    ReviewCommentsTab *tab = screen.view.commentsTab();
    QVERIFY(tab->isVisible());
    QVERIFY(tab->inputArea()->isVisible());
    QCOMPARE(tab->currentPage(), static_cast<QWidget *>(tab->emptyPage()));

    // Typed but not sent; this text must survive the incoming comment and the tab switches below.
    QTest::keyClicks(tab->field(), QStringLiteral("Half a thought"));
    // Bob comments meanwhile, on a diff line.
    waitForTask(bob.model->initialize(review->objectId()));
    bob.model->selectCell(QStringLiteral("t1"),
                          *bob.model->getFileForCommit(QStringLiteral("t1"), QStringLiteral("a.c")));
    const DiffLineList lines = bob.model->diffLines();
    // A comment on diff line index 2, holding one https link and one file link.
    QVERIFY(waitForTask(bob.model->postInlineAnnotation(
        lines.at(2), QStringLiteral("See [docs](https://example.com/d) or [here](file:///etc/passwd)"))));
    QTRY_COMPARE_WITH_TIMEOUT(tab->cards().size(), 1, 15000);
    QCOMPARE(tab->text(), QStringLiteral("Half a thought"));
    // Stored at patch position 3, shown at the new file's line 2.
    QCOMPARE(tab->cards().first()->findChild<QLabel *>(QStringLiteral("annotationLocation"))->text(),
             QStringLiteral("t1:a.c:2"));
    // ada may not delete bob's comment, so its card offers no delete.
    QVERIFY(!tab->cards().first()->content().canDelete);
    // Switching to the third tab and back must leave the typed text in place.
    QTest::mouseClick(screen.view.tabButton(2), Qt::LeftButton);
    QTest::mouseClick(screen.view.tabButton(1), Qt::LeftButton);
    QCOMPARE(tab->text(), QStringLiteral("Half a thought"));

    // Links: only the http(s) one leaves the application.
    MarkdownView *body = tab->cards().first()->bodyView();
    // Emitting anchorClicked calls the card's handler as a click would; the file URL must not
    // reach the opener.
    Q_EMIT body->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    Q_EMIT body->anchorClicked(QUrl(QStringLiteral("https://example.com/d")));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/d"))});

    // A refused delete shows the banner above the list until it is closed.
    screen.answers.append(true);
    waitForTask(screen.view.confirmDeleteAnnotation(tab->cards().first()->content().id));
    QCOMPARE(screen.alerts, QStringList{QStringLiteral("Delete comment")});
    QVERIFY(tab->deleteBanner()->isVisible());
    QCOMPARE(tab->cards().size(), 1);
    // Closing the banner also clears the model's deleteAnnotationError.
    QTest::mouseClick(tab->deleteBanner()->closeButton(), Qt::LeftButton);
    QVERIFY(!tab->deleteBanner()->isVisible());
    QVERIFY(!ada.model->deleteAnnotationError());

    // Only spaces: nothing is posted.
    tab->clearText();
    QTest::keyClicks(tab->field(), QStringLiteral("   "));
    QTest::mouseClick(tab->sendButton(), Qt::LeftButton);
    // No post starts and the count stays at one comment.
    QVERIFY(!ada.model->isPostingAnnotation());
    QCOMPARE(ada.model->annotations().size(), 1);

    // A post the backend refuses (longer than it stores) keeps the text and shows why, with
    // the list still there.
    const QString tooLong = QStringLiteral("Keep me ") + QString(200000, u'x');
    // Set with setPlainText, because keyClicks would send one key event for each of the 200008
    // characters.
    tab->field()->setPlainText(tooLong);
    QTest::mouseClick(tab->sendButton(), Qt::LeftButton);
    // Waits until the post has finished and its error is set.
    QTRY_VERIFY_WITH_TIMEOUT(!ada.model->isPostingAnnotation() && ada.model->annotationError(), 15000);
    // The box still holds the whole string; a failed post does not clear it.
    QCOMPARE(tab->text(), tooLong);
    QVERIFY(tab->postErrorLabel()->isVisible());
    QVERIFY(!tab->postErrorLabel()->text().isEmpty());
    QCOMPARE(tab->cards().size(), 1);
}

// Another participant edits and deletes comments in the middle of a long list while the list is
// read again after a new comment: the rows are the review's comments in their stable order,
// every edit shows on its own card, and the cards that did not change stay the same widgets.
void ReviewViewTest::liveChangesInALongList()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("t1")});
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    // One batch: many of them share their creation millisecond.
    constexpr int count = 150;
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"review"_L1, records::pointerJson(ParseReview::ClassName, review->objectId())},
                     {"user"_L1, records::pointerJson(QStringLiteral("_User"), bob.user.id)},
                     {"body"_L1, QStringLiteral("Note %1").arg(i)}});
    // createRows returns one id for each row it created.
    QCOMPARE(BackendAdmin::createRows(ParseReviewAnnotation::ClassName, rows).size(), count);
    Screen screen(ada, review->objectId());
    QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    QTRY_VERIFY_WITH_TIMEOUT(screen.ready() && live.count() > 0, 20000);
    QTest::mouseClick(screen.view.tabButton(1), Qt::LeftButton);
    ReviewCommentsTab *tab = screen.view.commentsTab();
    const AnnotationListModel *model = ada.model->annotationRows();
    // The model holds all 150 rows, even though only some of them get cards.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), count, 15000);

    // The rows in the backend's order, and the cards in view each showing the row at its place.
    const auto inOrder = [&] {
        for (int i = 1; i < model->rowCount(); ++i) {
            const ParseReviewAnnotation &before = *model->annotationAt(i - 1);
            const ParseReviewAnnotation &row = *model->annotationAt(i);
            if (std::pair(*before.createdAt(), before.objectId()) >= std::pair(*row.createdAt(), row.objectId()))
                return false;
        }
        return true;
    };
    // Each card in view must show the row at its own place; bodies gives the expected body by id,
    // otherwise the row's own body is expected.
    const auto cardsShow = [&](const QHash<QString, QString> &bodies) {
        const QList<AnnotationCard *> cards = tab->cards();
        if (cards.isEmpty())
            return false;
        for (AnnotationCard *card : cards) {
            const int row = tab->list()->rowOf(card);
            const ParseReviewAnnotation &annotation = *model->annotationAt(row);
            if (card->content().id != annotation.objectId()
                || card->content().body != bodies.value(annotation.objectId(), annotation.body()))
                return false;
        }
        return true;
    };
    QVERIFY(inOrder());
    // After scrolling to row 60 the first card shown is row 60.
    tab->list()->scrollToRow(60);
    QVERIFY(cardsShow({}));
    QCOMPARE(tab->list()->rowOf(tab->cards().first()), 60);
    QVERIFY(tab->cards().size() >= 5);
    // Fewer than 40 card widgets exist for 150 rows, so cards are made only for rows near the
    // view.
    QVERIFY2(tab->findChildren<AnnotationCard *>().size() < 40,
             qPrintable(QString::number(tab->findChildren<AnnotationCard *>().size())));
    // Remembers the widget of each visible id, to check later that unchanged cards are reused.
    QHash<QString, AnnotationCard *> widgets;
    for (AnnotationCard *card : tab->cards())
        widgets.insert(card->content().id, card);

    // A new comment makes Ada read the list again; the edits and the delete come while she does.
    QVERIFY(waitForTask(bob.app.service().createReviewAnnotation(QStringLiteral("Late note"), review)));
    QHash<QString, QString> edited;
    // Rows 60 to 62 get the bodies "Note 60, edited" to "Note 62, edited"; their ids are taken
    // from ada's model before her list is read again.
    for (int i = 60; i < 63; ++i) {
        const QString id = model->annotationAt(i)->objectId();
        edited.insert(id, QStringLiteral("Note %1, edited").arg(i));
        QVERIFY(update(ParseReviewAnnotation::ClassName, id, {{"body"_L1, edited.value(id)}}));
    }
    // Row 63 is deleted, so the count returns to 150: 150 minus one plus the late note.
    const QString gone = model->annotationAt(63)->objectId();
    QVERIFY(BackendAdmin::request("DELETE", QStringLiteral("classes/ReviewAnnotation/") + gone).ok());
    // Done when the count is 150, the visible cards show the edits, the deleted row is absent,
    // every edited row has its new body and the last row is the late note.
    const auto done = [&] {
        if (model->rowCount() != count || !cardsShow(edited))
            return false;
        for (int i = 0; i < model->rowCount(); ++i) {
            const ParseReviewAnnotation &row = *model->annotationAt(i);
            if (row.objectId() == gone || row.body() != edited.value(row.objectId(), row.body()))
                return false;
        }
        // The late note is the newest, so it sorts last, at index 149.
        return model->annotationAt(count - 1)->body() == QStringLiteral("Late note");
    };
    QTRY_VERIFY_WITH_TIMEOUT(done(), 15000);
    QVERIFY(inOrder());
    QCOMPARE(ada.model->annotations().size(), count);
    // The scroll position survives the reload: the first card is still row 60.
    QCOMPARE(tab->list()->rowOf(tab->cards().first()), 60);
    // Each card whose id was seen before must be the same widget object, the three edited ones
    // included.
    for (AnnotationCard *card : tab->cards()) {
        const QString id = card->content().id;
        if (widgets.contains(id))
            QVERIFY2(card == widgets.value(id), qPrintable(id));
    }
    tab->scrollToEnd();
    // After scrolling to the end, the last card shows the late note.
    QTRY_COMPARE_WITH_TIMEOUT(tab->cards().last()->content().body, QStringLiteral("Late note"), 5000);
}

// The review screen of the application that terminationDuringABurstOfLiveEdits starts in a
// process of its own: open on the comments of the review it is given until a signal ends it.
void ReviewViewTest::runUntilTerminated()
{
    // In a normal run the variable is unset and this function skips; it runs only in the child
    // process that terminationDuringABurstOfLiveEdits starts.
    const QString reviewId = qEnvironmentVariable("KORVALEN_TERMINATION_REVIEW");
    if (reviewId.isEmpty())
        QSKIP("the application that terminationDuringABurstOfLiveEdits starts");
    // The user is rebuilt from the email and id the parent passes in the environment, and signed
    // in as that user.
    const records::TestUser user{qEnvironmentVariable("KORVALEN_TERMINATION_EMAIL"),
                                 qEnvironmentVariable("KORVALEN_TERMINATION_USER")};
    // The parent's repository tag and fake host URL, so the child loads the same repository and
    // commit.
    Participant::repoTag = qEnvironmentVariable("KORVALEN_TERMINATION_REPOSITORY");
    GitApiService git(qEnvironmentVariable("KORVALEN_TERMINATION_HOST"));
    // An app of its own, so the child signs in with a session separate from the parent's.
    records::TestApp app;
    QVERIFY(app.signIn(user));
    Participant ada(app, user, git, githubAccount(), m_stagedDir.path());
    Screen screen(ada, reviewId);
    QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
    const int count = qEnvironmentVariableIntValue("KORVALEN_TERMINATION_COMMENTS");
    QTRY_VERIFY_WITH_TIMEOUT(screen.ready() && live.count() > 0, 30000);
    QTest::mouseClick(screen.view.tabButton(1), Qt::LeftButton);
    // All comments must be in the model before "ready" is printed, so the parent's edits hit a
    // fully loaded list.
    QTRY_COMPARE_WITH_TIMEOUT(ada.model->annotationRows()->rowCount(), count, 30000);
    // Called before "ready" is printed, so the parent's terminate comes only after this call.
    quitOnTerminationSignals();
    std::printf("ready\n");
    // Flushed at once, because the parent waits for this line on the pipe.
    std::fflush(stdout);
    // The child passes only if the event loop ends with 0.
    QCOMPARE(QApplication::exec(), 0);
}

// SIGTERM while another participant's edits of a long review stream into the application: it
// ends promptly, not once it has worked through the burst.
void ReviewViewTest::terminationDuringABurstOfLiveEdits()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    const ParseReviewPtr review = makeReview(ada, {{&bob, ReviewUserRole::reviewer}}, {QStringLiteral("t1")});
    // 2000 comments, sent below as 20 batches of 100 edits.
    constexpr int count = 2000;
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows.append({{"review"_L1, records::pointerJson(ParseReview::ClassName, review->objectId())},
                     {"user"_L1, records::pointerJson(QStringLiteral("_User"), bob.user.id)},
                     {"body"_L1, QStringLiteral("Note %1").arg(i)}});
    // The ids come back in creation order and address each edit below.
    const QStringList ids = BackendAdmin::createRows(ParseReviewAnnotation::ClassName, rows);
    QCOMPARE(ids.size(), count);

    QProcess application;
    // Starts from the parent's environment and adds the review, user, repository tag, host URL and
    // comment count that runUntilTerminated reads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_REVIEW"), review->objectId());
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_EMAIL"), ada.user.email);
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_USER"), ada.user.id);
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_REPOSITORY"), Participant::repoTag);
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_HOST"), m_host->url());
    environment.insert(QStringLiteral("KORVALEN_TERMINATION_COMMENTS"), QString::number(count));
    application.setProcessEnvironment(environment);
    // The child's stderr goes straight to the parent's; only stdout is gathered into output.
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    connect(&application, &QProcess::readyReadStandardOutput, this,
            [&] { output += application.readAllStandardOutput(); });
    // Runs this same test binary with only the runUntilTerminated function.
    application.start(QCoreApplication::applicationFilePath(), {QStringLiteral("runUntilTerminated")});
    QVERIFY(application.waitForStarted());
    // Stops waiting on the "ready" line or on the child's exit; if it exited, the next check fails
    // and prints its output.
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("\nready\n") || application.state() == QProcess::NotRunning, 90000);
    QVERIFY2(application.state() == QProcess::Running, output.constData());

    // Every comment edited, sent without waiting, 100 a batch.
    const TestBackend &backend = TestBackend::get();
    QNetworkAccessManager network;
    const QUrl batch(backend.serverUrl + QStringLiteral("/batch"));
    // Paths inside a Parse batch include the server's mount path, so it is taken from serverUrl.
    const QString path = QUrl(backend.serverUrl).path() + QStringLiteral("/classes/ReviewAnnotation/");
    QList<QNetworkReply *> replies;
    // start runs 0, 100, …, 1900; each batch edits ids start to start + 99.
    for (int start = 0; start < count; start += 100) {
        QJsonArray requests;
        for (int i = start; i < start + 100; ++i)
            requests.append(QJsonObject{{"method"_L1, QStringLiteral("PUT")},
                                        {"path"_L1, path + ids.at(i)},
                                        {"body"_L1, QJsonObject{{"body"_L1, QStringLiteral("Edit %1").arg(i)}}}});
        QNetworkRequest request(batch);
        request.setRawHeader("X-Parse-Application-Id", backend.applicationId.toUtf8());
        request.setRawHeader("X-Parse-Master-Key", backend.masterKey.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Posted without waiting, so all 20 batches are in flight together.
        replies.append(network.post(request, QJsonDocument(QJsonObject{{"requests"_L1, requests}}).toJson()));
    }
    // Once the first edits are saved, their events are on their way to the application.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(replies.cbegin(), replies.cend(), [](auto *r) { return r->isFinished(); }),
                             30000);
    // Started just before terminate, which sends SIGTERM on Unix.
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    application.terminate();
    // The 60 s here only bounds the wait; the check after it asks for less than 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(application.state() == QProcess::NotRunning, 60000);
    // Generous, to be no timing assertion: an application stuck in a burst took 40 s.
    QVERIFY2(sinceSignal.elapsed() < 10000, qPrintable(QString::number(sinceSignal.elapsed())));
    // A normal exit with code 0 means the child's event loop ended through its own exec.
    QCOMPARE(application.exitStatus(), QProcess::NormalExit);
    QVERIFY2(application.exitCode() == 0, output.constData());
    // The remaining replies finish before the function returns, since they belong to network, a
    // local.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(), [](auto *r) { return r->isFinished(); }),
                             60000);
}

// Who gets the comment box, the diff's comment controls and the "Add Commits" button.
void ReviewViewTest::inputsPerRole()
{
    Participant &ada = join(QStringLiteral("ada"));
    Participant &bob = join(QStringLiteral("bob"));
    Participant &oscar = join(QStringLiteral("oscar"));
    const ParseReviewPtr review =
        makeReview(ada, {{&bob, ReviewUserRole::reviewer}, {&oscar, ReviewUserRole::observer}}, {QStringLiteral("p1")});
    Screen author(ada, review->objectId());
    Screen reviewer(bob, review->objectId());
    Screen observer(oscar, review->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(author.ready() && reviewer.ready() && observer.ready(), 20000);
    // Every screen selects a.c of commit p1, so its diff panel is set up.
    for (Screen *s : {&author, &reviewer, &observer})
        s->view.viewModel()->selectCell(
            QStringLiteral("p1"), *s->view.viewModel()->getFileForCommit(QStringLiteral("p1"), QStringLiteral("a.c")));
    // A draft: the author may comment, the reviewer not yet, the observer never.
    QVERIFY(author.view.commentsTab()->content().canAdd);
    // onSubmitComment is set only where the participant may comment on diff lines.
    QVERIFY(author.view.filesTab()->diffPanel()->parameters().onSubmitComment);
    QVERIFY(!reviewer.view.commentsTab()->content().canAdd);
    QVERIFY(!reviewer.view.filesTab()->diffPanel()->parameters().onSubmitComment);
    QVERIFY(!observer.view.commentsTab()->content().canAdd);
    QVERIFY(!observer.view.filesTab()->diffPanel()->parameters().onSubmitComment);
    QVERIFY(!observer.view.filesTab()->diffPanel()->parameters().onSubmitFullContextComment);
    QCOMPARE(observer.badgeText(), QStringLiteral("Draft"));
    QVERIFY(!observer.view.header()->deleteButton());
    // In draft there is no Add Commits button, not even for the author.
    QVERIFY(!author.view.filesTab()->addCommitsButton());
    // A comment being written on a diff line...
    DiffPanel *panel = author.view.filesTab()->diffPanel();
    panel->openInput(DiffViewMode::diff, 1);
    panel->input()->setText(QStringLiteral("half a thought"));

    // In rework the author adds commits through the dialog; the hashes held are passed on.
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reworking")}}));
    QTRY_VERIFY_WITH_TIMEOUT(author.view.filesTab()->addCommitsButton(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(reviewer.view.commentsTab()->content().canAdd, 15000);
    QVERIFY(!reviewer.view.filesTab()->addCommitsButton());
    // ...stays open with its text through the live update.
    QCOMPARE(panel->commentingLineIndex(), std::optional<int>(1));
    QCOMPARE(panel->commentText(), QStringLiteral("half a thought"));
    // The fake host answers for p2 with one file, b.c; it becomes the matrix's second column.
    m_host->route(RepoPath + "/commits/p2",
                  FakeResponse::json(json(commitJson(QStringLiteral("p2"), QStringLiteral("2024-02-01T00:00:00Z"),
                                                     {fileJson(QStringLiteral("b.c"))}))));
    // The dialog answers p2.
    author.dialogs.commits.append(QStringList{QStringLiteral("p2")});
    QTest::mouseClick(author.view.filesTab()->addCommitsButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(author.view.filesTab()->matrix()->columns().size(), 2, 15000);
    // The dialog was given the hashes already in the review, {p1}.
    QCOMPARE(author.dialogs.existingHashes, QSet<QString>{QStringLiteral("p1")});
    QCOMPARE(author.view.filesTab()->matrix()->columns().at(1).label, QStringLiteral("p2"));
}

// "Run Agents" for the author while runs wait, disabled without an account and saying why;
// restart offered for a failed run.
void ReviewViewTest::agentsTab()
{
    Participant &ada = join(QStringLiteral("ada"));
    // guest joins with no Git account.
    Participant &guest = join(QStringLiteral("guest"), std::nullopt);
    const ParseAgentPtr agent = enabledAgent(m_rows, QStringLiteral("zz view "));
    QVERIFY(agent);
    // The agent is attached at creation, so the review has one agent run.
    const ParseReviewPtr review = makeReview(ada, {{&guest, ReviewUserRole::owner}}, {QStringLiteral("g1")}, {agent});
    QVERIFY(update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}}));
    Screen withAccount(ada, review->objectId());
    Screen without(guest, review->objectId());
    QTRY_VERIFY_WITH_TIMEOUT(withAccount.ready() && without.ready(), 20000);
    BusyButton *run = withAccount.view.peopleTab()->runAgentsButton();
    QVERIFY(withAccount.view.peopleTab()->content().runAgents.shown);
    QVERIFY(run->isEnabled());
    BusyButton *guestRun = without.view.peopleTab()->runAgentsButton();
    QVERIFY(without.view.peopleTab()->content().runAgents.shown);
    // Without an account the button is still shown but disabled, and its tooltip names the missing
    // Git account.
    QVERIFY(!guestRun->isEnabled());
    QVERIFY(guestRun->toolTip().contains(QStringLiteral("Git account")));
    // Two people and one agent; no restart for a waiting run.
    QCOMPARE(withAccount.view.peopleTab()->cards().size(), 3);
    QVERIFY(!withAccount.view.peopleTab()->cards().last()->restartButton());

    // A run that fails is offered for restart; the restart puts it back to waiting.
    m_host->route(RepoPath + "/contents/a.c", contentReply("// FAKE-VENDOR: 429\n"));
    waitForTask(withAccount.view.viewModel()->runAgents());
    QTRY_VERIFY_WITH_TIMEOUT(withAccount.view.peopleTab()->cards().last()->restartButton(), 15000);
    QVERIFY(!withAccount.view.peopleTab()->runErrorLabel()->text().isEmpty());
    // The restart raises no alert.
    waitForTask(withAccount.view.restartAgent(withAccount.view.viewModel()->reviewAgents().first()->objectId()));
    QVERIFY(withAccount.alerts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!withAccount.view.peopleTab()->cards().last()->restartButton(), 15000);
    // A disabled agent cannot be restarted, and the notice says which.
    QVERIFY(update(QStringLiteral("ReviewAgent"), withAccount.view.viewModel()->reviewAgents().first()->objectId(),
                   {{"status"_L1, QStringLiteral("failed")}}));
    QVERIFY(update(QStringLiteral("Agent"), agent->objectId(), {{"enabled"_L1, false}}));
    waitForTask(withAccount.view.viewModel()->loadReviews());
    waitForTask(withAccount.view.restartAgent(withAccount.view.viewModel()->reviewAgents().first()->objectId()));
    // Exactly one alert, titled Cannot restart agent.
    QCOMPARE(withAccount.alerts, QStringList{QStringLiteral("Cannot restart agent")});
}

QTEST_MAIN(ReviewViewTest)
#include "review_view_test.moc"
