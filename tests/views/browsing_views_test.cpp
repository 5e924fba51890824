// The Commits and Pull Requests panes as real widgets on the offscreen platform, over their
// view models, the real GitApiService against a fake GitHub host and, for the staged files, a
// temporary clone read by the real git. The backend is not reachable here.
#include "core/services/agent_service.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/viewmodels/commit_view_model.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/commits/commit_view.h"
#include "mac/ui/views/pull_requests/pull_request_view.h"
#include "mac/ui/widgets/auth_warning_box.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/header_facts.h"
#include "mac/ui/widgets/host_comment_card.h"
#include "mac/ui/widgets/host_comment_list.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/markdown_view.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/state_message.h"
#include "support/fake_http_server.h"
#include "support/github_fixture.h"
#include "support/recording_dialogs.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>

using testsupport::waitForTask;

namespace {

// The repository every fake route is built from: octo/app under the repos/ paths.
Repository githubRepository()
{
    Repository repository;
    repository.platform = Platform::github;
    repository.name = QStringLiteral("app");
    repository.fullName = QStringLiteral("octo/app");
    repository.url = QStringLiteral("https://github.com/octo/app");
    return repository;
}

// The listing path for the repository above. Its query, such as a branch's sha, is matched
// separately through requestsFor.
const QByteArray CommitsPath = "/repos/octo/app/commits";

// Builds count commits with shas c0, c1, and so on, subjects "Subject i", and a body padded with
// spaces. For example, count 2 gives [{c0},{c1}], with the comma written before every entry but
// the first, and count 0 gives []. The padding lets a test check that the shown body is trimmed.
QByteArray commitsJson(int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += QStringLiteral(R"({"sha":"c%1","html_url":"https://github.com/octo/app/commit/c%1",)"
                              R"("commit":{"message":"Subject %1\n\n   Indented body   \n","author":{"name":"Ada",)"
                              R"("date":"2026-03-05T10:00:00Z"}}})")
                   .arg(i)
                   .toUtf8();
    }
    return out + ']';
}

// A tile's title may be an ElidedTextLabel or a plain QLabel. ElidedTextLabel is tried first, and
// any other widget gives an empty string.
QString titleOf(MacosListTile *tile)
{
    if (auto *elided = dynamic_cast<ElidedTextLabel *>(tile->title()))
        return elided->text();
    auto *label = qobject_cast<QLabel *>(tile->title());
    return label ? label->text() : QString();
}

// The Commits pane with the services a running application gives it.
struct CommitsPane {
    CommitsPane(FakeHttpServer &host, QString localPath, CommitView::ChooseAgents choose = {})
        : app(records::unreachableSettings())
        , git(host.url())
        , vendor(app.service(), records::unreachableSettings())
        , agents(app.service(), git, vendor)
        , stagedFiles(stagedDir.path())
    {
        // An empty localPath means no clone, which hides the staged-files entry.
        auto *model =
            new CommitViewModel(githubRepository(), githubAccount(), std::move(localPath),
                                CommitViewModel::Services{git, gitCli, app.service(), agents, stagedFiles, dialogs});
        view = std::make_unique<CommitView>(model, std::move(choose));
        // Shown at a desktop size, so layout, visibility checks and mouse clicks act on a shown
        // window on the offscreen platform.
        view->resize(1100, 700);
        view->show();
    }

    records::TestApp app;
    GitApiService git;
    GitCliService gitCli;
    CloudVendorApiService vendor;
    AgentService agents;
    QTemporaryDir stagedDir;
    StagedFileStorageService stagedFiles;
    RecordingDialogs dialogs;
    std::unique_ptr<CommitView> view;
};

} // namespace

class BrowsingViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Isolates the process environment for the temporary clones and installs the widgets' theme,
    // both once for the whole suite.
    void initTestCase()
    {
        TempGitRepo::isolateProcessEnvironment();
        MacosTheme::instance().install();
    }
    // Each test starts with an empty fake host whose unrouted paths, such as branches, comments or
    // pulls, answer an empty JSON array.
    void init()
    {
        m_host.reset();
        m_host.setDefaultResponse(FakeResponse::json("[]"));
    }

    void commitList_data();
    void commitList();
    void showsACommitsHeaderAndBranches();
    void reviewsStagedChangesFromTheHeader();
    void showsCommentCards_data();
    void showsCommentCards();
    void pullRequestDetail_data();
    void pullRequestDetail();
    void signInPromptGoesWithAnAccount();

private:
    FakeHttpServer m_host;
};

// Rows vary whether the pane gets a clone, the status of the commits reply and how many commits it
// lists. state is the expected panel state, and titles are the tiles shown when that state is the
// list. With a clone, "Staged Files" leads the list. Zero commits give the empty state even with a
// clone, and a 500 gives the failed state.
void BrowsingViewsTest::commitList_data()
{
    QTest::addColumn<bool>("clone");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("commits");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("titles");

    const int list = int(HostListPanel::State::list);
    QTest::newRow("a clone: staged files first")
        << true << 200 << 2 << list
        << QStringList{QStringLiteral("Staged Files"), QStringLiteral("Subject 0"), QStringLiteral("Subject 1")};
    QTest::newRow("no clone: no staged row") << false << 200 << 1 << list << QStringList{QStringLiteral("Subject 0")};
    QTest::newRow("no commits") << true << 200 << 0 << int(HostListPanel::State::empty) << QStringList();
    QTest::newRow("a failed first page") << true << 500 << 0 << int(HostListPanel::State::failed) << QStringList();
    QTest::newRow("no clone, no commits") << false << 200 << 0 << int(HostListPanel::State::empty) << QStringList();
}

void BrowsingViewsTest::commitList()
{
    QFETCH(bool, clone);
    QFETCH(int, status);
    QFETCH(int, commits);
    QFETCH(int, state);
    QFETCH(QStringList, titles);
    TempGitRepo repo;
    // Any non-200 status gets a bare {} body.
    m_host.route(CommitsPath, FakeResponse::json(status == 200 ? commitsJson(commits) : QByteArray("{}"), status));
    CommitsPane pane(m_host, clone ? repo.path() : QString());
    HostListPanel *list = pane.view->listPanel();

    // Waits for the first load to settle before reading the panel.
    QTRY_VERIFY(!pane.view->viewModel()->isLoading());
    QCOMPARE(int(list->state()), state);
    QStringList shown;
    for (MacosListTile *tile : list->tiles())
        shown.append(titleOf(tile));
    // Titles are only compared in the list state; the empty and failed rows show none.
    if (state == int(HostListPanel::State::list))
        QCOMPARE(shown, titles);
    // Every row expects the commit icon in the empty-state message and an enabled refresh button,
    // including after a failure.
    QCOMPARE(list->emptyState()->shape(), DiffIconShape::commit);
    QVERIFY(list->refreshButton()->isEnabled());
    // Only a full page leaves room for more: no trailing row here.
    QVERIFY(!list->moreRow()->isVisible());

    // A clone's staged files stay reachable when the list shows no commits.
    auto *entry = pane.view->findChild<MacosListTile *>(QStringLiteral("stagedEntry"));
    // The separate stagedEntry tile shows only when a clone exists but the list is not shown. In
    // "no commits" it is visible; in "a clone: staged files first" the staged row sits in the list
    // instead; without a clone there is none. Clicking it must select the staged changes in both
    // the model and the tile.
    const bool aboveTheMessage = clone && state != int(HostListPanel::State::list);
    QCOMPARE(entry && entry->isVisibleTo(pane.view.get()), aboveTheMessage);
    if (aboveTheMessage) {
        QTest::mouseClick(entry, Qt::LeftButton);
        QTRY_VERIFY(pane.view->viewModel()->isStagedSelected());
        QTRY_VERIFY(entry->isSelected());
    }
}

// With one commit and two branches, the first commit is selected without a click. Its body is
// shown trimmed to "Indented body", and its code label is the sha c0. Without a clone, the first
// tile is that commit.
void BrowsingViewsTest::showsACommitsHeaderAndBranches()
{
    m_host.route(CommitsPath, FakeResponse::json(commitsJson(1)));
    m_host.route("/repos/octo/app/branches", FakeResponse::json(R"([{"name":"main"},{"name":"dev"}])"));
    CommitsPane pane(m_host, QString());
    QTRY_VERIFY(pane.view->viewModel()->selectedCommit());
    // Three entries, "All Branches" ahead of main and dev, so index 2 below is dev.
    QTRY_COMPARE(pane.view->branchMenu()->count(), 3);
    QCOMPARE(pane.view->branchMenu()->itemText(0), QStringLiteral("All Branches"));
    QVERIFY(pane.view->branchMenu()->isVisibleTo(pane.view.get()));
    QCOMPARE(pane.view->commitTitle()->text(), QStringLiteral("Subject 0"));
    QCOMPARE(pane.view->commitBody()->text(), QStringLiteral("Indented body"));
    QCOMPARE(pane.view->commitFacts()->codeLabel()->text(), QStringLiteral("c0"));
    QCOMPARE(pane.view->tabs()->label(0), QStringLiteral("Files"));
    QVERIFY(pane.view->listPanel()->tiles().first()->isSelected());

    // The second tab holds the comments, and the default empty reply ends in the comment list's
    // empty state.
    pane.view->tabs()->segment(1)->click();
    QCOMPARE(pane.view->viewModel()->selectedTabIndex(), 1);
    // The commit's comments are still on their way from the host on a busy machine.
    QTRY_COMPARE(pane.view->commentList()->currentState(), pane.view->commentList()->emptyState());

    // Choosing a branch asks the host for its history.
    pane.view->branchMenu()->activated(2);
    QCOMPARE(pane.view->viewModel()->selectedBranch(), std::optional<QString>(QStringLiteral("dev")));
    QTRY_COMPARE(requestsFor(m_host, CommitsPath, "sha=dev"), 1);
}

// The header's button opens the agent dialog; a cancelled dialog changes nothing, a run that
// fails shows the alert and offers the review again.
void BrowsingViewsTest::reviewsStagedChangesFromTheHeader()
{
    // The clone gets a committed file and then a staged edit of it, so there is a staged change to
    // review.
    TempGitRepo repo;
    QVERIFY(repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}}));
    QVERIFY(repo.write(QStringLiteral("a.txt"), "one\ntwo\n"));
    QVERIFY(repo.stage({QStringLiteral("a.txt")}));
    m_host.route(CommitsPath, FakeResponse::json(commitsJson(1)));
    int asked = 0;
    bool cancel = true;
    auto agent = std::make_shared<ParseAgent>();
    agent->setFromJson(
        {{QStringLiteral("objectId"), QStringLiteral("agent1")}, {QStringLiteral("name"), QStringLiteral("Bot")}});
    // The agent chooser counts its calls, and either cancels or returns one agent, depending on
    // cancel.
    CommitsPane pane(m_host, repo.path(),
                     [&](QWidget *, QList<ParseAgentPtr>) -> QCoro::Task<std::optional<QList<ParseAgentPtr>>> {
                         ++asked;
                         if (cancel)
                             co_return std::nullopt;
                         co_return QList<ParseAgentPtr>{agent};
                     });
    QTRY_VERIFY(pane.view->viewModel()->selectedCommit());
    MacosListTile *staged = pane.view->listPanel()->tiles().first();
    QCOMPARE(titleOf(staged), QStringLiteral("Staged Files"));
    QTest::mouseClick(staged, Qt::LeftButton);
    // Selecting the staged entry picks a file and swaps the tabs for the review button.
    QTRY_VERIFY(pane.view->viewModel()->selectedFile());
    BusyButton *button = pane.view->stagedReviewButton();
    QVERIFY(!pane.view->tabs()->isVisibleTo(pane.view.get()));
    QVERIFY(button->isVisibleTo(pane.view.get()));
    QCOMPARE(button->text(), QStringLiteral("Review Staged Changes"));

    waitForTask(pane.view->pressStagedReviewButton());
    // A cancelled chooser leaves no alert and no review error.
    QCOMPARE(asked, 1);
    QVERIFY(pane.dialogs.alerts.isEmpty());
    QVERIFY(!pane.view->viewModel()->reviewError());

    // With an agent chosen, the review is attempted. With the backend out of reach it fails: one
    // "Review Error" alert is shown, stagedReviewCreated is not emitted, and the button stays
    // enabled with its normal text so the review is offered again.
    cancel = false;
    QSignalSpy created(pane.view.get(), &CommitView::stagedReviewCreated);
    waitForTask(pane.view->pressStagedReviewButton());
    QCOMPARE(asked, 2);
    QCOMPARE(pane.dialogs.alerts.size(), 1);
    QCOMPARE(pane.dialogs.alerts.first().title, QStringLiteral("Review Error"));
    QCOMPARE(pane.dialogs.alerts.first().message, QStringLiteral("Exception: Failed to create repository"));
    QCOMPARE(created.size(), 0);
    QCOMPARE(button->text(), QStringLiteral("Review Staged Changes"));
    QVERIFY(button->isEnabled());
}

// Rows for the location label and the reaction chips. The location is the path alone when there is
// no line or position, the line when there is one, even beside a position, otherwise the diff
// position, and absent when there is no path. Reactions of zero give no chips. Chips follow a
// fixed order, +1 then heart then rocket, whatever order the JSON uses, each with its count.
void BrowsingViewsTest::showsCommentCards_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("chips");

    QTest::newRow("a file, no line or position")
        << QByteArray(R"({"id":1,"body":"b","user":{"login":"x"},"path":"src/a.c"})") << QStringLiteral("src/a.c")
        << QStringList();
    QTest::newRow("a line, all reactions 0")
        << QByteArray(R"({"id":1,"body":"b","user":{"login":"x"},"path":"a.c","line":4,"position":9,)"
                      R"("reactions":{"+1":0,"heart":0}})")
        << QStringLiteral("a.c:4") << QStringList();
    QTest::newRow("a diff position and reactions in order")
        << QByteArray(R"({"id":1,"body":"b","user":{"login":"x"},"path":"a.c","position":9,)"
                      R"("reactions":{"rocket":1,"+1":2,"heart":3}})")
        << QStringLiteral("a.c:9")
        << QStringList{QStringLiteral("\U0001F44D 2"), QStringLiteral("\u2764\uFE0F 3"),
                       QStringLiteral("\U0001F680 1")};
    QTest::newRow("on no file") << QByteArray(R"({"id":1,"body":"<b>not html</b>","user":{"login":"x"}})") << QString()
                                << QStringList();
}

void BrowsingViewsTest::showsCommentCards()
{
    QFETCH(QByteArray, comment);
    QFETCH(QString, location);
    QFETCH(QStringList, chips);
    m_host.route(CommitsPath, FakeResponse::json(commitsJson(1)));
    // The comments route follows the first commit's sha, c0, which is selected on load.
    m_host.route("/repos/octo/app/commits/c0/comments", FakeResponse::json("[" + comment + "]"));
    CommitsPane pane(m_host, QString());
    // Waiting on the model makes sure the comments are loaded before the tab is opened.
    QTRY_COMPARE(pane.view->viewModel()->comments().size(), 1);
    pane.view->tabs()->segment(1)->click();
    QTRY_COMPARE(pane.view->commentList()->cards().size(), 1);
    HostCommentCard *card = pane.view->commentList()->cards().first();

    auto *where = card->findChild<QLabel *>(QStringLiteral("commentLocation"));
    // A missing location label counts as an empty location, which matches the no-file row.
    QCOMPARE(where ? where->text() : QString(), location);
    QStringList shown;
    for (QLabel *chip : card->findChildren<QLabel *>(QStringLiteral("reactionChip")))
        shown.append(chip->text());
    QCOMPARE(shown, chips);
    // The body goes through the safe Markdown view: markup of others stays text.
    QVERIFY(card->markdownBody());
    QVERIFY(!card->markdownBody()->toPlainText().isEmpty());
    // Only the no-file row carries markup, and it must appear literally in the plain text.
    if (location.isEmpty())
        QVERIFY(card->markdownBody()->toPlainText().contains(QStringLiteral("<b>not html</b>")));
}

// Badge text by state: open, merged and closed map to their own words, and any other state maps to
// Closed. The merged row is also a draft, so the draft chip shows beside a Merged badge.
void BrowsingViewsTest::pullRequestDetail_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("badge");
    QTest::newRow("open") << QStringLiteral("open") << false << QStringLiteral("Open");
    QTest::newRow("merged, a draft") << QStringLiteral("merged") << true << QStringLiteral("Merged");
    QTest::newRow("closed") << QStringLiteral("closed") << false << QStringLiteral("Closed");
    QTest::newRow("a host's own word") << QStringLiteral("locked") << false << QStringLiteral("Closed");
}

void BrowsingViewsTest::pullRequestDetail()
{
    QFETCH(QString, state);
    QFETCH(bool, draft);
    QFETCH(QString, badge);
    // %2 is written as a bare JSON boolean.
    m_host.route(
        "/repos/octo/app/pulls",
        FakeResponse::json(QStringLiteral(R"([{"id":1,"number":7,"title":"Add it","state":"%1","draft":%2,)"
                                          R"("html_url":"https://github.com/octo/app/pull/7","user":{"login":"ada"}}])")
                               .arg(state, draft ? QStringLiteral("true") : QStringLiteral("false"))
                               .toUtf8()));
    GitApiService git(m_host.url());
    PullRequestView view(new PullRequestViewModel(githubAccount(), githubRepository(), git));
    view.resize(1100, 700);
    view.show();
    // Waits for the first pull request to be selected and its matrix to load before reading the
    // detail.
    QTRY_VERIFY(view.viewModel()->selectedPullRequest());
    QTRY_VERIFY(!view.viewModel()->isLoadingMatrix());

    QCOMPARE(view.badge()->text(), badge);
    QCOMPARE(view.draftChip()->isVisibleTo(&view), draft);
    // The code label shows the pull request's number with a # prefix.
    QCOMPARE(view.facts()->codeLabel()->text(), QStringLiteral("#7"));
    QCOMPARE(view.tabs()->label(0), QStringLiteral("Commits & Files"));
    // No commits, so no cell: the matrix alone, without the diff.
    QVERIFY(!view.diffPanel()->isVisibleTo(&view));

    // "Refresh" loads page 1 again and returns to the first tab.
    view.tabs()->segment(1)->click();
    QCOMPARE(view.viewModel()->selectedTabIndex(), 1);
    view.listPanel()->refreshButton()->click();
    // Two page-1 requests are expected: the first load and the refresh.
    QTRY_COMPARE(requestsFor(m_host, "/repos/octo/app/pulls", "page=1"), 2);
    QTRY_COMPARE(view.viewModel()->selectedTabIndex(), 0);
    // The tab control must follow the model back to the first tab.
    QCOMPARE(view.tabs()->selectedIndex(), 0);
}

// An anonymous refusal shows the prompt; the window's account reaches the view model one frame
// later and the list loads with it.
void BrowsingViewsTest::signInPromptGoesWithAnAccount()
{
    // The view model starts without an account, so this 404 is shown as a sign-in prompt with the
    // auth box.
    m_host.route("/repos/octo/app/pulls", FakeResponse::json(R"({"message":"Not Found"})", 404));
    GitApiService git(m_host.url());
    PullRequestView view(new PullRequestViewModel(std::nullopt, githubRepository(), git));
    view.show();
    QTRY_COMPARE(view.listPanel()->state(), HostListPanel::State::signIn);
    QVERIFY(view.listPanel()->authBox()->isVisibleTo(&view));

    m_host.route("/repos/octo/app/pulls",
                 FakeResponse::json(R"([{"id":1,"number":7,"title":"Add it","state":"open",)"
                                    R"("html_url":"https://github.com/octo/app/pull/7","user":{"login":"ada"}}])"));
    view.setAccount(std::nullopt); // the same: nothing happens
    view.setAccount(githubAccount());
    QVERIFY(!view.viewModel()->account()); // not before the next frame
    // Once the account applies, the list reloads. Page 1 has then been requested twice: the
    // refused anonymous load and this one.
    QTRY_COMPARE(view.listPanel()->state(), HostListPanel::State::list);
    QCOMPARE(view.listPanel()->tiles().size(), 1);
    QCOMPARE(requestsFor(m_host, "/repos/octo/app/pulls", "page=1"), 2);
    // The first list request, not the first of all: one the test before left on its way may
    // reach the shared host after it was reset.
    const auto firstList = std::find_if(m_host.requests().begin(), m_host.requests().end(),
                                        [](const RecordedRequest &r) { return r.path() == "/repos/octo/app/pulls"; });
    // The anonymous request went out with no Authorization header.
    QCOMPARE(firstList->header("Authorization"), QByteArray());
}

// A widget test, so it runs with a full application object on the offscreen platform.
QTEST_MAIN(BrowsingViewsTest)
#include "browsing_views_test.moc"
