// The create-review, add-commits and rating dialogs on the offscreen platform. Pull requests
// and commits come from the fake HTTP server in GitHub's shapes; people, agents and the
// created review from the running backend.
#include "core/services/app_lifecycle.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/viewmodels/add_commits_view_model.h"
#include "core/viewmodels/create_review_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_commits_dialog.h"
#include "mac/ui/dialogs/add_rating_dialog.h"
#include "mac/ui/dialogs/create_review_agents_tab.h"
#include "mac/ui/dialogs/create_review_commits_tab.h"
#include "mac/ui/dialogs/create_review_dialog.h"
#include "mac/ui/dialogs/create_review_people_tab.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/star_rating_bar.h"
#include "support/backend_admin.h"
#include "support/dialog_runner.h"
#include "support/fake_http_server.h"
#include "support/github_shapes.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrlQuery>

using testsupport::runDialog;
using testsupport::waitForTask;
// Registers std::optional<int> with the meta-type system, so rating_data can use it as a column
// type and rating can read it back with QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using githubShapes::account;
using githubShapes::CommitsPath;
using githubShapes::PullsPath;
using githubShapes::repository;

// Builds a response of count pull requests numbered upward from first, each titled with the given
// title, a space and its number. For example, pulls(1, 3) gives 1 to 3, and the commits tab shows
// the second as "#2: Tidy up 2", which the create test looks up by that exact text.
FakeResponse pulls(int first, int count, const QString &title = QStringLiteral("Tidy up"))
{
    QJsonArray rows;
    for (int n = first; n < first + count; ++n)
        rows.append(githubShapes::pullRequest(n, title + QLatin1Char(' ') + QString::number(n)));
    // The rows pass through githubShapes::compact before being wrapped as a JSON response, in the
    // same order the loop built them.
    return FakeResponse::json(githubShapes::compact(rows));
}

// Commits "a", "b", "c", ... with two-line messages.
FakeResponse commits(const QStringList &shas)
{
    // Each sha string is repeated to a 40-character hash, so "b" becomes forty b's, which the
    // lists show shortened as "bbbbbbb: Change b". Only the first message line appears in the list
    // text. An empty list gives an empty array, which titleIsSelectedOnTheFirstClick uses for a
    // pull request with no commits.
    QJsonArray rows;
    for (const QString &sha : shas)
        rows.append(githubShapes::commit(sha.repeated(40),
                                         QStringLiteral("Change ") + sha + QStringLiteral("\n\nWhy it changed")));
    return FakeResponse::json(githubShapes::compact(rows));
}

// Returns the first row whose displayed text equals the given text exactly, or nullptr when none
// does; callers QVERIFY the pointer before clicking it.
QListWidgetItem *itemWithText(QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            return list->item(i);
    }
    return nullptr;
}

// Clicks the centre of the item's rectangle inside the viewport, so the selection goes through the
// list's own mouse handling as a user's click would, rather than by setting the current item
// directly.
void clickItem(QListWidget *list, QListWidgetItem *item)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Collects the combo's entries in display order, so a test can compare the whole set of offered
// roles with one QCOMPARE.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

} // namespace

// Qt Test fixture for the dialog cases. The host and git service are rebuilt for every case, while
// the themed parent window, lifecycle and notifier live for the whole suite.
class ReviewDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Asks m_rows to remove what it tracks, once after the last case, so backend rows created by
    // signed-in test users do not outlive the suite.
    void cleanupTestCase() { m_rows.removeAll(); }

    void createsAReviewThroughTheDialog_data();
    void createsAReviewThroughTheDialog();
    void titleIsSelectedOnTheFirstClick();
    void filterRowsAndTheClearControl();
    void emptyTabsAndKeptChoices();
    void addCommits_data();
    void addCommits();
    void addCommitsTicksInOrder();
    void rating_data();
    void rating();

private:
    // Opens a create-review dialog on a fixed clock and leaves it shown; the caller owns the
    // returned pointer.
    CreateReviewDialog *openCreate(ParseService &parse, ParseRepositoryPtr parseRepository, QWidget *parent);

    // Tracks backend users and rows made through signedInUser, so cleanupTestCase can remove them.
    records::SuiteRows m_rows;
    records::TestApp m_offline;
    // Recreated in init and dropped in cleanup, so routes, queued responses and recorded requests
    // never carry over from one case to the next.
    std::unique_ptr<FakeHttpServer> m_host;
    std::unique_ptr<GitApiService> m_git;
    QuietNotifier m_notifier;
    AppLifecycle m_lifecycle;
    // Each dialog's notification service is kept here so it outlives the dialog that was given a
    // reference to it; cleanup clears the list before the git service and host go away.
    std::vector<std::unique_ptr<NotificationService>> m_notifications;
    // Shown once and used as the parent of the dialogs opened through the show*Dialog functions.
    QWidget m_window;
};

void ReviewDialogsTest::initTestCase()
{
    // The theme is installed before any widget is built, so fonts and weights checked later, such
    // as DemiBold for the selected row, come from that theme.
    MacosTheme::instance().install();
    registerParseSubClasses();
    // Gives the parent window a definite size and shows it, so child dialogs have a visible window
    // to open over.
    m_window.resize(900, 760);
    m_window.show();
}

void ReviewDialogsTest::init()
{
    // The git service is pointed at this case's fake server URL, so every request the dialogs make
    // lands on the routes the case sets up.
    m_host = std::make_unique<FakeHttpServer>();
    m_git = std::make_unique<GitApiService>(m_host->url());
}

void ReviewDialogsTest::cleanup()
{
    // Teardown order: notification services that refer to the git service first, then the service,
    // then the server it talks to.
    m_notifications.clear();
    m_git.reset();
    m_host.reset();
}

CreateReviewDialog *ReviewDialogsTest::openCreate(ParseService &parse, ParseRepositoryPtr parseRepository,
                                                  QWidget *parent)
{
    // The new service goes into m_notifications rather than a local, because the operations built
    // below keep a reference to it for as long as the dialog lives.
    m_notifications.push_back(std::make_unique<NotificationService>(parse, m_notifier, m_lifecycle));
    auto operations = CreateReviewViewModel::operationsFor(parse, *m_git, *m_notifications.back(), account(),
                                                           repository(), std::move(parseRepository));
    // The clock lambda always returns this one moment, so the default title the dialog derives
    // from it is predictable; titleIsSelectedOnTheFirstClick checks that text.
    const QDateTime day(QDate(2025, 2, 3), QTime(12, 0));
    auto *dialog = new CreateReviewDialog(
        operations, parent, [day] { return day; }, std::chrono::milliseconds(1));
    dialog->show();
    return dialog;
}

// Choosing a pull request and a person, then Create: the dialog closes with the review and
// the person has been told. Cancel still works while the review is being saved: the dialog
// closes at once without a result, and the review the backend saves still tells the person.
void ReviewDialogsTest::createsAReviewThroughTheDialog_data()
{
    // One column drives two runs through the same dialog flow; only the ending differs.
    QTest::addColumn<bool>("cancelWhileCreating");
    QTest::newRow("created") << false;
    QTest::newRow("cancelled while creating") << true;
}

// Runs against a real backend with two signed-in users who share one repository URL, so the second
// user is offered as a reviewer of the first user's review.
void ReviewDialogsTest::createsAReviewThroughTheDialog()
{
    KORVALEN_REQUIRE_BACKEND();
    QFETCH(bool, cancelWhileCreating);
    records::TestUser creatorUser, boUser;
    records::TestApp *creator = m_rows.signedInUser(QStringLiteral("creator"), creatorUser);
    records::TestApp *bo = m_rows.signedInUser(QStringLiteral("bo"), boUser);
    QVERIFY(creator && bo);
    // Gives bo a display name containing "&", to check that the people tab escapes it instead of
    // turning it into a keyboard shortcut.
    BackendAdmin::request("PUT", QStringLiteral("users/") + boUser.id,
                          QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Bo & Co")}});
    // A unique repository URL keeps this run's repositories apart from rows left by earlier runs.
    // Both users add it, which is what puts bo on the people tab.
    const QString url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("app"));
    const auto own =
        waitForTask(creator->service().addRepository(QStringLiteral("a@github.com"), QStringLiteral("App"), url));
    QVERIFY(own);
    waitForTask(bo->service().addRepository(QStringLiteral("b@github.com"), QStringLiteral("App"), url));
    // Serves three pull requests and one commit for whichever the commits tab asks for.
    m_host->route(PullsPath, pulls(1, 3));
    m_host->route(CommitsPath, commits({QStringLiteral("a")}));
    // A unique title lets the backend counts below match only the review and notification made by
    // this run.
    const QString title = records::uniqueTag(QStringLiteral("Review"));

    m_notifications.push_back(std::make_unique<NotificationService>(creator->service(), m_notifier, m_lifecycle));
    auto task = showAddReviewDialog(&m_window, creator->service(), *m_git, *m_notifications.back(), account(),
                                    own->repository(), repository());
    bool closedAtOnce = false;
    // The callback drives the shown dialog; runDialog then gives the task's answer, an empty
    // optional when the dialog closes without a result.
    const std::optional<AddReviewResult> result = runDialog(std::move(task), [&](QDialog *shown) {
        auto *dialog = qobject_cast<CreateReviewDialog *>(shown);
        QVERIFY(dialog);
        // Waits for loading to finish before checking anything, since the lists fill in only after
        // the fake host answers.
        QTRY_VERIFY(!dialog->progress()->isVisible());
        QCOMPARE(dialog->tabs()->currentIndex(), 0);
        QVERIFY(!dialog->createButton()->isEnabled());
        // Selecting all first makes the typed title replace the default one instead of being
        // appended to it.
        dialog->titleField()->selectAll();
        QTest::keyClicks(dialog->titleField(), title);

        QListWidget *list = dialog->commitsTab()->list();
        QListWidgetItem *second = itemWithText(list, QStringLiteral("#2: Tidy up 2"));
        QVERIFY(second);
        clickItem(list, second);
        // A click on the row selects that pull request in the view model, marks the row DemiBold,
        // and is enough by itself to enable Create.
        QCOMPARE(dialog->viewModel()->selectedPullRequest()->number, 2);
        QCOMPARE(second->font().weight(), QFont::DemiBold);
        QVERIFY(dialog->createButton()->isEnabled());

        QTest::mouseClick(dialog->tabButtons().at(1), Qt::LeftButton);
        QCOMPARE(dialog->tabs()->currentIndex(), 1);
        const auto &rows = dialog->peopleTab()->rows();
        // Exactly one row: the signed-in creator is not offered as a participant in their own
        // review.
        QCOMPARE(rows.size(), 1);
        // Shown as typed: "&" is no shortcut.
        QCOMPARE(rows.first().box->text(), QStringLiteral("Bo && Co"));
        // No role shows before the tick.
        QVERIFY(!rows.first().role || !rows.first().role->isVisible());
        // Ticking the person is what makes their role combo appear. Before that it may not exist
        // at all, which is why the earlier check accepts a null role.
        rows.first().box->click();
        QVERIFY(rows.first().role->isVisible());
        QCOMPARE(comboItems(rows.first().role), (QStringList{QStringLiteral("Reviewer"), QStringLiteral("Observer")}));
        // The Author role is offered only once the code-author box is ticked, so the list grows
        // from two entries to three.
        dialog->codeAuthorBox()->click();
        QCOMPARE(comboItems(rows.first().role),
                 (QStringList{QStringLiteral("Reviewer"), QStringLiteral("Observer"), QStringLiteral("Author")}));
        // setCurrentIndex on its own does not emit activated, so the test emits it by hand to
        // reach the handler that stores the role in the view model.
        rows.first().role->setCurrentIndex(1);
        Q_EMIT rows.first().role->activated(1);
        QCOMPARE(dialog->viewModel()->roleOf(rows.first().user), ReviewUserRole::observer);

        // Once Create is clicked, the view model reports creating and the button shows busy, but
        // Cancel stays enabled so the user can still leave.
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QVERIFY(dialog->viewModel()->isCreating());
        QVERIFY(dialog->createButton()->isBusy());
        QVERIFY(dialog->cancelButton()->isEnabled());
        if (cancelWhileCreating) {
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            // Visibility is sampled inside the callback, right after Cancel, to show the dialog
            // closed at once instead of waiting for the save to finish.
            closedAtOnce = !dialog->isVisible();
        }
    });
    const QJsonObject titled{{QStringLiteral("title"), title}};
    // Matches any notification whose message contains the unique title, using the backend's $regex
    // query operator.
    const QJsonObject toldOfIt{{QStringLiteral("message"), QJsonObject{{QStringLiteral("$regex"), title}}}};
    if (cancelWhileCreating) {
        QVERIFY(closedAtOnce);
        QVERIFY(!result);
        // Even after Cancel, the backend still saves the review and notifies bo. The wait allows
        // up to 20 seconds for that notification to appear.
        QTRY_COMPARE_WITH_TIMEOUT(BackendAdmin::countRows(QStringLiteral("Notification"), toldOfIt), qint64(1), 20000);
        QCOMPARE(BackendAdmin::countRows(QStringLiteral("Review"), titled), qint64(1));
        return;
    }
    QVERIFY(result && result->review);
    QCOMPARE(result->review->title(), title);
    // The review records pull request 2, the row clicked above; value_or(-1) turns a missing
    // number into a value the comparison will reject.
    QCOMPARE(result->review->pullNumber().value_or(-1), qint64(2));
    // Exactly one notification points at the new review: the one for bo, the only participant.
    QCOMPARE(records::countPointingAt(QStringLiteral("Notification"), QStringLiteral("review"), *result->review), 1);
}

void ReviewDialogsTest::titleIsSelectedOnTheFirstClick()
{
    m_host->route(PullsPath, pulls(1, 1));
    m_host->route(CommitsPath, commits({}));
    // Uses the offline app's service with no repository and no parent; the unique_ptr deletes the
    // dialog when the case ends.
    std::unique_ptr<CreateReviewDialog> dialog(openCreate(m_offline.service(), {}, nullptr));
    dialog->activateWindow();
    // The window must be active for the line edit to get focus from the click, and the first-focus
    // selection depends on that.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QTRY_VERIFY(dialog->titleField()->isVisible());
    QLineEdit *title = dialog->titleField();
    // The default title comes from the fixed clock passed in openCreate, and the placeholder shows
    // only once the field is empty.
    QCOMPARE(title->text(), QStringLiteral("Review 3 Feb 2025"));
    QCOMPARE(title->placeholderText(), QStringLiteral("Review title"));
    // Clicks near the left edge of the field; the first focus must select the whole default title,
    // not just place the cursor.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(10, title->height() / 2));
    QTRY_COMPARE(title->selectedText(), QStringLiteral("Review 3 Feb 2025"));
    // Typing replaces the default; an empty title disables Create.
    QTest::keyClicks(title, QStringLiteral("  "));
    // The view model keeps the title exactly as typed, spaces included. Trimming, if any, is left
    // to whatever decides that the title is empty.
    QCOMPARE(dialog->viewModel()->title(), QStringLiteral("  "));
    // Only the first focus selects.
    dialog->codeAuthorBox()->setFocus();
    // Moves focus elsewhere and clicks again. This second focus must leave the selection empty.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(4, title->height() / 2));
    QCoreApplication::processEvents();
    QVERIFY(title->selectedText().isEmpty());
}

// The footer rows of the list and the clear control inside the filter field.
void ReviewDialogsTest::filterRowsAndTheClearControl()
{
    // A short first page of pull requests: a filter that matches nothing fetches nothing.
    m_host->route(PullsPath, pulls(1, 30));
    // The commits come from one queued response instead of a route, for the single commits request
    // this case expects.
    m_host->enqueue(commits({QStringLiteral("a"), QStringLiteral("b")}));
    std::unique_ptr<CreateReviewDialog> dialog(openCreate(m_offline.service(), {}, nullptr));
    QTRY_VERIFY(!dialog->viewModel()->isLoading());
    CreateReviewCommitsTab *tab = dialog->commitsTab();
    QCOMPARE(tab->filterField()->placeholderText(), QStringLiteral("Filter pull requests..."));
    QCOMPARE(tab->listLabel()->text(), QStringLiteral("Pull Request"));
    QVERIFY(!tab->clearAction()->isVisible());
    // All 30 pull requests from the first page are listed.
    QCOMPARE(tab->list()->count(), 30);

    // "Zq" matches none of the loaded rows, and no further search is scheduled. The only row left
    // is the footer item with the no-match text, which is why the count is 1.
    QTest::keyClicks(tab->filterField(), QStringLiteral("Zq"));
    QVERIFY(tab->clearAction()->isVisible());
    QVERIFY(!dialog->viewModel()->isSearchScheduled());
    QCOMPARE(tab->footerText(), QStringLiteral("No matching pull requests found"));
    QCOMPARE(tab->list()->count(), 1);

    // The commits' first page of 2 is short too; a later page of 100 would be needed to search.
    tab->commitsButton()->click();
    // Switching to commits keeps the filter text, so the same no-match footer appears with the
    // commit wording, and the placeholder and label change with the mode.
    QCOMPARE(tab->filterField()->placeholderText(), QStringLiteral("Filter commits..."));
    QCOMPARE(tab->listLabel()->text(), QStringLiteral("Commits"));
    QCOMPARE(tab->footerText(), QStringLiteral("No matching commits found"));

    // The clear action empties the field, hides itself and removes the footer row, which brings
    // back the two commits in the host's order.
    tab->clearAction()->trigger();
    QVERIFY(tab->filterField()->text().isEmpty());
    QVERIFY(!tab->clearAction()->isVisible());
    QVERIFY(!tab->footerItem());
    QCOMPARE(tab->list()->count(), 2);
    QCOMPARE(tab->list()->item(1)->text(), QStringLiteral("bbbbbbb: Change b"));

    // Ticking survives filtering and switching tabs.
    tab->list()->item(1)->setCheckState(Qt::Checked);
    // "change A" matches only "Change a", so filtering ignores case; the ticked row for b is
    // hidden but not forgotten.
    QTest::keyClicks(tab->filterField(), QStringLiteral("change A"));
    QCOMPARE(tab->list()->count(), 1);
    tab->clearAction()->trigger();
    // Tab 2 and back to tab 0: leaving the commits tab must not rebuild the list and lose its
    // ticks.
    QTest::mouseClick(dialog->tabButtons().at(2), Qt::LeftButton);
    QTest::mouseClick(dialog->tabButtons().at(0), Qt::LeftButton);
    QCOMPARE(tab->list()->item(1)->checkState(), Qt::Checked);
    QCOMPARE(tab->list()->item(0)->checkState(), Qt::Unchecked);
    // A ticked commit is enough to enable Create, even though no pull request was selected.
    QVERIFY(dialog->createButton()->isEnabled());
}

void ReviewDialogsTest::emptyTabsAndKeptChoices()
{
    // Both the pull request and commit requests fail with 500, so the dialog ends its loading with
    // empty lists instead of staying busy.
    m_host->route(PullsPath, FakeResponse::json(R"({"message":"Server Error"})", 500));
    m_host->route(CommitsPath, FakeResponse::json(R"({"message":"Server Error"})", 500));
    std::unique_ptr<CreateReviewDialog> dialog(openCreate(m_offline.service(), {}, nullptr));
    QTRY_VERIFY(!dialog->viewModel()->isLoading());
    QCOMPARE(dialog->commitsTab()->list()->count(), 0);
    QTest::mouseClick(dialog->tabButtons().at(1), Qt::LeftButton);
    // The offline app yields no people and no agents, so each tab shows its empty label instead of
    // a list.
    QVERIFY(dialog->peopleTab()->emptyLabel()->isVisible());
    QCOMPARE(dialog->peopleTab()->emptyLabel()->text(), QStringLiteral("No reviewers available"));
    QTest::mouseClick(dialog->tabButtons().at(2), Qt::LeftButton);
    QVERIFY(dialog->agentsTab()->emptyLabel()->isVisible());
    QCOMPARE(dialog->agentsTab()->emptyLabel()->text(), QStringLiteral("No agents available"));
    // The current tab's button is drawn DemiBold and the others Normal, which is how the tab bar
    // marks its selection.
    QVERIFY(dialog->tabButtons().at(2)->font().weight() == QFont::DemiBold);
    QVERIFY(dialog->tabButtons().at(0)->font().weight() == QFont::Normal);
    // Cancel answers none at once when nothing is being created.
    dialog->cancelButton()->click();
    QVERIFY(!dialog->isVisible());
    // Cancel with nothing being created closes the dialog and leaves no result.
    QCOMPARE(dialog->result().has_value(), false);
}

void ReviewDialogsTest::addCommits_data()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    // Full hashes already in the review; the dialog leaves these out of the list it offers.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("emptyText");
    const QStringList recent{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // With b already present, a and c remain, in the order the host sent them.
    QTest::newRow("new commits only, in the host's order")
        << true << 200 << QStringList{QStringLiteral("b").repeated(40)}
        << QStringList{QStringLiteral("aaaaaaa: Change a"), QStringLiteral("ccccccc: Change c")} << QString();
    QTest::newRow("all already in the review")
        << true << 200
        << QStringList{QStringLiteral("a").repeated(40), QStringLiteral("b").repeated(40),
                       QStringLiteral("c").repeated(40)}
        << QStringList() << QStringLiteral("No new commits available");
    // With no account, no request is made (the test checks the request count) and the dialog falls
    // back to its no-new-commits text.
    QTest::newRow("no account asks nothing")
        << false << 200 << QStringList() << QStringList() << QStringLiteral("No new commits available");
    // A 500 answer replaces the empty text with a failure message, which is different from
    // "nothing new".
    QTest::newRow("a failed load says so")
        << true << 500 << QStringList() << QStringList() << QStringLiteral("Failed to load commits");
}

void ReviewDialogsTest::addCommits()
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, offered);
    QFETCH(QString, emptyText);
    m_host->route(CommitsPath,
                  status == 200 ? commits({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
                                : FakeResponse::json(R"({"message":"Server Error"})", status));
    // An empty optional models a user without a linked account.
    const std::optional<Account> who = withAccount ? std::optional<Account>(account()) : std::nullopt;
    AddCommitsDialog dialog(*m_git, who, QSet<QString>(existing.cbegin(), existing.cend()), repository());
    dialog.show();
    QTRY_VERIFY(!dialog.viewModel()->isLoading());
    // With an account there is exactly one request, for the first page of 30; without one, none at
    // all.
    QCOMPARE(m_host->requests().size(), withAccount ? 1 : 0);
    if (withAccount) {
        const QUrlQuery query(QString::fromUtf8(m_host->requests().first().query()));
        QCOMPARE(query.queryItemValue(QStringLiteral("per_page")), QStringLiteral("30"));
        QCOMPARE(query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    }
    QVERIFY(!dialog.progress()->isVisible());
    // The empty label is shown exactly when nothing is offered, and only then is its text checked
    // against the row's.
    QCOMPARE(dialog.emptyLabel()->isVisible(), offered.isEmpty());
    if (offered.isEmpty())
        QCOMPARE(dialog.emptyLabel()->text(), emptyText);
    QStringList rows;
    for (int i = 0; i < dialog.list()->count(); ++i)
        rows.append(dialog.list()->item(i)->text());
    QCOMPARE(rows, offered);
    // Add starts disabled in every row, because nothing is ticked yet.
    QVERIFY(!dialog.addButton()->isEnabled());
}

// Ticking A, then B, unticking A and ticking it again answers [B, A]; Cancel answers none.
void ReviewDialogsTest::addCommitsTicksInOrder()
{
    m_host->route(CommitsPath, commits({QStringLiteral("a"), QStringLiteral("b")}));
    // The same flow runs twice, once ending with Add and once with Cancel. The route answers both
    // dialogs' requests.
    for (bool add : {true, false}) {
        auto task = showAddCommitsDialog(&m_window, *m_git, account(), {}, repository());
        const auto hashes = runDialog(std::move(task), [add](QDialog *shown) {
            auto *dialog = qobject_cast<AddCommitsDialog *>(shown);
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->list()->isVisible());
            QListWidgetItem *a = dialog->list()->item(0);
            QListWidgetItem *b = dialog->list()->item(1);
            // Order of ticks: a (enables Add), then b, then a is unticked and ticked again. The
            // answer lists hashes by when they were last ticked, so it is [b, a].
            a->setCheckState(Qt::Checked);
            QVERIFY(dialog->addButton()->isEnabled());
            b->setCheckState(Qt::Checked);
            a->setCheckState(Qt::Unchecked);
            a->setCheckState(Qt::Checked);
            QTest::mouseClick(add ? dialog->addButton() : dialog->cancelButton(), Qt::LeftButton);
        });
        // Add answers the full 40-character hashes; Cancel answers an empty optional.
        if (add)
            QCOMPARE(hashes, (QStringList{QStringLiteral("b").repeated(40), QStringLiteral("a").repeated(40)}));
        else
            QVERIFY(!hashes);
    }
}

void ReviewDialogsTest::rating_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("submit");
    QTest::addColumn<std::optional<int>>("answer");
    // Submitting with nothing ticked still answers 0, not none. Only Cancel gives an empty
    // optional.
    QTest::newRow("nothing ticked is a rating of 0") << QStringList() << true << std::optional<int>(0);
    QTest::newRow("any two count two") << QStringList{QStringLiteral("Security"), QStringLiteral("Style")} << true
                                       << std::optional<int>(2);
    QTest::newRow("all five") << QStringList{QStringLiteral("Function"), QStringLiteral("Style"),
                                             QStringLiteral("Security"), QStringLiteral("Simplicity"),
                                             QStringLiteral("Maintainability")}
                              << true << std::optional<int>(5);
    QTest::newRow("cancel after ticking is none")
        << QStringList{QStringLiteral("Function")} << false << std::optional<int>();
}

void ReviewDialogsTest::rating()
{
    QFETCH(QStringList, ticked);
    QFETCH(bool, submit);
    QFETCH(std::optional<int>, answer);
    auto task = showAddRatingDialog(&m_window);
    const std::optional<int> rating = runDialog(std::move(task), [&](QDialog *shown) {
        auto *dialog = qobject_cast<AddRatingDialog *>(shown);
        QVERIFY(dialog);
        QStringList names;
        // All five criterion boxes start unticked and appear in this fixed order.
        for (QCheckBox *box : dialog->criterionBoxes()) {
            names.append(box->text());
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Function"), QStringLiteral("Style"), QStringLiteral("Security"),
                              QStringLiteral("Simplicity"), QStringLiteral("Maintainability")}));
        QCOMPARE(dialog->ratingText()->text(), QStringLiteral("0/5"));
        // Ticks only the boxes whose labels are in the row's list. click() toggles each one once.
        for (QCheckBox *box : dialog->criterionBoxes()) {
            if (ticked.contains(box->text()))
                box->click();
        }
        // The star bar and the "n/5" text both equal the number of ticked boxes; for example, two
        // boxes give 2 stars and "2/5".
        QCOMPARE(dialog->stars()->rating(), int(ticked.size()));
        QCOMPARE(dialog->ratingText()->text(), QString::number(ticked.size()) + QStringLiteral("/5"));
        // Submit is enabled even at 0, which is why the empty row can answer 0.
        QVERIFY(dialog->submitButton()->isEnabled());
        QTest::mouseClick(submit ? dialog->submitButton() : dialog->cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(rating, answer);
}

// Builds the runner with a QApplication, which the widget tests need.
QTEST_MAIN(ReviewDialogsTest)
#include "review_dialogs_test.moc"
