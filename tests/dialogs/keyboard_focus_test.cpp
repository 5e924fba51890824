// Every form driven by the keyboard alone on the offscreen platform, in both appearances: the
// first field has the focus when the form is shown, Tab visits only stops that show the focus
// ring, and Return presses the default button.
#include "core/models/backend_classes.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/secure_storage_service.h"
#include "core/viewmodels/add_account_view_model.h"
#include "core/viewmodels/add_repository_view_model.h"
#include "core/viewmodels/create_review_view_model.h"
#include "core/viewmodels/edit_profile_view_model.h"
#include "core/viewmodels/login_view_model.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "core/viewmodels/signup_view_model.h"
#include "core/viewmodels/update_token_view_model.h"
#include "mac/app/macos_dialog_service.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/add_commits_dialog.h"
#include "mac/ui/dialogs/add_rating_dialog.h"
#include "mac/ui/dialogs/add_repository_dialog.h"
#include "mac/ui/dialogs/create_review_commits_tab.h"
#include "mac/ui/dialogs/create_review_dialog.h"
#include "mac/ui/dialogs/edit_profile_dialog.h"
#include "mac/ui/dialogs/edit_repository_dialog.h"
#include "mac/ui/dialogs/open_repository_dialog.h"
#include "mac/ui/dialogs/update_token_dialog.h"
#include "mac/ui/views/login/login_view.h"
#include "mac/ui/views/pull_requests/pull_request_view.h"
#include "mac/ui/views/signup/signup_view.h"
#include "mac/ui/widgets/busy_button.h"
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/focus_walk.h"
#include "support/github_shapes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>
#include <parse/session_store.h>

using testsupport::unseenStops;

namespace {

// Backend and host services that are never reached: an address nothing listens on.
struct OfflineServices {
    // parseService is built in the body, after storage and sessions exist, because it is given
    // references to both.
    OfflineServices()
    {
        parse::ClientSettings settings;
        settings.applicationId = QStringLiteral("app");
        settings.serverUrl = QUrl(QStringLiteral("http://127.0.0.1:9/parse/"));
        settings.liveQueryUrl = QUrl(QStringLiteral("ws://127.0.0.1:9/parse"));
        // Settings apply only when they are given; the remaining members are constructed in
        // declaration order.
        parseService = std::make_unique<ParseService>(storage, sessions, settings);
    }
    SecureStorageService storage{std::make_shared<MemoryKeyValueBackend>()};
    parse::MemorySessionStore sessions;
    std::unique_ptr<ParseService> parseService;
    NavigationService navigation;
    RecordingAnalyticsService analytics;
    MacosDialogService dialogs;
    FakeWebAuthenticator web;
    // Declared after web because it keeps a reference to it, and members are constructed in the
    // order they are declared.
    GitAuthService auth{fakeGitHostSettings(QStringLiteral("http://127.0.0.1:9")), web};
};

// Two commits for the add-commits dialog, without a host.
class TwoCommits : public GitApiService {
public:
    // Overrides only getCommits; the base URL goes to port 9, where nothing listens, and is never
    // contacted.
    TwoCommits() : GitApiService(QStringLiteral("http://127.0.0.1:9")) {}
    // Ignores all of its arguments, so every page requested gets the same two commits.
    QCoro::Task<QList<Commit>> getCommits(std::optional<Account>, Repository, int, int, std::optional<QString>) override
    {
        QList<Commit> commits;
        for (const QString &sha : {QStringLiteral("a1"), QStringLiteral("b2")}) {
            Commit commit;
            // Repeating a two-character string 20 times gives a 40-character sha.
            commit.sha = sha.repeated(20);
            commit.message = QStringLiteral("Change ") + sha;
            commits.append(commit);
        }
        co_return commits;
    }
};

// The create-review dialog's loads: two pull requests, one commit, no people, one agent;
// creating saves nothing.
CreateReviewViewModel::Operations reviewChoices()
{
    CreateReviewViewModel::Operations ops;
    // Ignores the page arguments and always answers with pull requests 7 and 9.
    ops.getPullRequests = [](int, int) -> QCoro::Task<QList<PullRequest>> {
        QList<PullRequest> list;
        for (int number : {7, 9}) {
            PullRequest pr;
            pr.number = number;
            pr.title = QStringLiteral("Tidy up %1").arg(number);
            list.append(pr);
        }
        co_return list;
    };
    ops.getCommits = [](int, int) -> QCoro::Task<QList<Commit>> {
        Commit commit;
        commit.sha = QStringLiteral("c3").repeated(20);
        commit.message = QStringLiteral("Change c3");
        co_return QList<Commit>{commit};
    };
    // No people to choose from, so the dialog is shown with an empty list.
    ops.getRepositoryUsers = []() -> QCoro::Task<QList<ParseUserRepositoryPtr>> { co_return {}; };
    ops.getAgents = []() -> QCoro::Task<QList<ParseAgentPtr>> {
        // After the dialog is up, as the backend answers: the fields show then.
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        auto agent = std::make_shared<ParseAgent>();
        agent->setFromJson({{QStringLiteral("objectId"), QStringLiteral("a1")},
                            {QStringLiteral("name"), QStringLiteral("Careful reviewer")}});
        co_return QList<ParseAgentPtr>{agent};
    };
    // Returns a null review pointer, so pressing Create stores nothing.
    ops.createReview = [](CreateReviewViewModel::NewReview) -> QCoro::Task<ParseReviewPtr> {
        co_return ParseReviewPtr();
    };
    return ops;
}

QList<Account> someAccounts()
{
    // The GitHub account gets its name from the factory; the GitLab one has it set afterwards.
    Account gitlab = Account::createGitlabAccount(QStringLiteral("t"));
    gitlab.username = QStringLiteral("grace");
    return {Account::createGithubAccount(QStringLiteral("ada")), gitlab};
}

QList<RecentRepository> someRecents()
{
    // One repository opened a minute ago and one three days ago, so the list has two different
    // ages to show.
    const QDateTime now = QDateTime::currentDateTime();
    return {RecentRepository::fromUserRepositoryFields(QStringLiteral("1"), QStringLiteral("Korvalen"),
                                                       QStringLiteral("https://github.com/acme/korvalen"),
                                                       now.addSecs(-60), QString()),
            RecentRepository::fromUserRepositoryFields(QStringLiteral("2"), QStringLiteral("Billing"),
                                                       QStringLiteral("https://gitlab.com/acme/billing"),
                                                       now.addDays(-3), QString())};
}

// One form, shown: the field that should have the focus first, the default button, what
// makes that button pressable, and whether what it started has ended.
struct Form {
    // Owns the shown window; the other fields point into it.
    std::unique_ptr<QWidget> window;
    // None: the form has no fields, and the default button has the focus.
    QPointer<QWidget> firstField;
    QAbstractButton *defaultButton = nullptr;
    std::function<void()> fill;
    // Forms that start nothing on Return keep this default and count as finished at once.
    std::function<bool()> done = [] { return true; };
};

// Looks a child up by object name anywhere below the parent; gives null when there is none or its
// type differs.
template <typename T>
T *named(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

void typeInto(QWidget *parent, const char *field, const QString &text)
{
    QLineEdit *line = named<QLineEdit>(parent, field);
    QVERIFY2(line, field);
    line->setText(text);
}

// Builds the form named by a test row. A name matching no branch returns an empty Form, with no
// window, which the test then rejects.
Form makeForm(const QString &name, OfflineServices &services, GitApiService &git)
{
    Form form;
    // Takes ownership of the new widget and finds the first field by object name; a null name
    // leaves it null, for branches that set it afterwards through an accessor.
    const auto dialog = [&form](QWidget *made, const char *first, QAbstractButton *primary) {
        form.window.reset(made);
        form.firstField = first ? named<QWidget>(made, first) : nullptr;
        form.defaultButton = primary;
    };
    if (name == QLatin1String("sign-in")) {
        auto *view = new LoginView(new LoginViewModel(services.navigation, *services.parseService, services.analytics,
                                                      []() -> QCoro::Task<> { co_return; }));
        view->resize(900, 700);
        dialog(view, "emailField", named<QAbstractButton>(view, "signInButton"));
        form.done = [view] { return !view->viewModel()->busy(); };
        form.fill = [view] {
            typeInto(view, "emailField", QStringLiteral("ada@example.com"));
            typeInto(view, "passwordField", QStringLiteral("Secret-1"));
        };
    } else if (name == QLatin1String("sign-up")) {
        auto *view = new SignupView(
            new SignupViewModel(services.navigation, services.dialogs, *services.parseService, services.analytics));
        view->resize(900, 760);
        dialog(view, "displayNameField", named<QAbstractButton>(view, "createAccountButton"));
        form.done = [view] { return !view->viewModel()->busy(); };
        form.fill = [view] {
            for (const char *field : {"displayNameField", "emailField", "passwordField", "confirmPasswordField"})
                typeInto(view, field, QStringLiteral("Abcdefg1"));
        };
    } else if (name.startsWith(QLatin1String("add account"))) {
        // Plain "add account" leaves the platform unset; a name ending in gitlab or bitbucket
        // picks that platform.
        const std::optional<Platform> platform = name.endsWith(QLatin1String("gitlab"))
            ? std::optional<Platform>(Platform::gitlab)
            : name.endsWith(QLatin1String("bitbucket")) ? std::optional<Platform>(Platform::bitbucket)
                                                        : std::nullopt;
        auto *made = new AddAccountDialog(services.auth, services.storage, platform);
        // The GitLab form begins at its token field; the others begin at the name field.
        dialog(made, platform == Platform::gitlab ? "tokenField" : "nameField",
               named<QAbstractButton>(made, "authenticateButton"));
        form.done = [made] { return !made->viewModel()->busy(); };
        // Only GitLab skips the name, and only a form with a platform set asks for a token.
        form.fill = [made, platform] {
            if (platform != Platform::gitlab)
                typeInto(made, "nameField", QStringLiteral("dev@example.com"));
            if (platform)
                typeInto(made, "tokenField", QStringLiteral("token-1"));
        };
    } else if (name == QLatin1String("update token")) {
        Account account = Account::createBitbucketAccount(QStringLiteral("old"), QStringLiteral("dev@example.com"));
        auto *made = new UpdateTokenDialog(services.auth, services.storage, account);
        dialog(made, "tokenField", named<QAbstractButton>(made, "updateButton"));
        form.done = [made] { return !made->viewModel()->busy(); };
        form.fill = [made] { typeInto(made, "tokenField", QStringLiteral("new-token")); };
    } else if (name == QLatin1String("create review")) {
        auto *made = new CreateReviewDialog(
            reviewChoices(), nullptr, [] { return QDateTime::currentDateTime(); }, std::chrono::milliseconds(1));
        dialog(made, "titleField", made->createButton());
        form.done = [made] { return !made->viewModel()->isCreating(); };
        // Picks the first commit and emits itemClicked directly, standing in for a mouse click,
        // then checks that this alone is enough to enable Create.
        form.fill = [made] {
            QListWidget *list = made->commitsTab()->list();
            QVERIFY(list->count() > 0);
            list->setCurrentRow(0);
            Q_EMIT list->itemClicked(list->item(0));
            QVERIFY(made->createButton()->isEnabled());
        };
    } else if (name == QLatin1String("add repository")) {
        auto *made = new AddRepositoryDialog(someAccounts(), {});
        dialog(made, "urlField", made->addButton());
        form.fill = [made] {
            // Puts the URL in and also reports it to the view model directly, then chooses
            // anonymous access, so the Add button becomes usable.
            made->urlField()->setText(QStringLiteral("https://github.com/acme/tool"));
            made->viewModel()->onUrlChanged(made->urlField()->text());
            made->viewModel()->chooseAccount(AddRepositoryViewModel::kAnonymousValue);
        };
    } else if (name == QLatin1String("open repository")) {
        auto fetch = [](Account) -> QCoro::Task<QList<Repository>> { co_return {}; };
        auto remove = [](RecentRepository) -> QCoro::Task<bool> { co_return false; };
        // No fields and no default button: the test only checks the focus rings of this window,
        // then stops.
        dialog(new OpenRepositoryDialog(someAccounts(), fetch, remove, someRecents(), {}), nullptr, nullptr);
    } else if (name == QLatin1String("edit repository")) {
        auto *made = new EditRepositoryDialog(QString(), someAccounts(), QStringLiteral("Korvalen"), false,
                                              QStringLiteral("/tmp"), {}, {});
        dialog(made, nullptr, made->saveButton());
        // The field comes from the dialog's accessor rather than from an object name.
        form.firstField = made->displayNameField();
    } else if (name == QLatin1String("edit profile")) {
        auto *made = new EditProfileDialog(*services.parseService, std::nullopt, QStringLiteral("Ada"), {});
        dialog(made, nullptr, made->saveButton());
        form.firstField = made->displayNameField();
        form.done = [made] { return !made->viewModel()->isSaving(); };
    } else if (name == QLatin1String("add commits")) {
        // Its commits come from the TwoCommits service passed in, and they arrive asynchronously.
        auto *made = new AddCommitsDialog(git, Account(), {}, Repository());
        dialog(made, "commitList", made->addButton());
        // Waits until the list has been loaded, ticks the first commit, then waits until Add is
        // enabled.
        form.fill = [made] {
            auto *list = made->findChild<QListWidget *>();
            QTRY_VERIFY(list && list->count() > 0);
            list->item(0)->setCheckState(Qt::Checked);
            QTRY_VERIFY(made->addButton()->isEnabled());
        };
    } else if (name == QLatin1String("rating")) {
        auto *made = new AddRatingDialog;
        dialog(made, nullptr, made->submitButton());
        // The first check box found below the dialog is taken as the field that should have the
        // focus.
        form.firstField = made->findChild<QCheckBox *>();
    }
    return form;
}

} // namespace

class KeyboardFocusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test row, so every form is built with the theme installed and the
    // backend classes registered.
    void initTestCase()
    {
        MacosTheme::instance().install();
        registerParseSubClasses();
    }
    // Drops the brightness forced by a row, so the next row or test begins from the theme's own
    // choice.
    void cleanup() { MacosTheme::instance().setBrightnessOverride(std::nullopt); }

    void walkWithTabAndReturn_data();
    void walkWithTabAndReturn();
    void pullRequestPaneShowsItsFocus_data();
    void pullRequestPaneShowsItsFocus();
    void buttonsDrawnByAStyleSheetShowTheirFocus();
};

void KeyboardFocusTest::walkWithTabAndReturn_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("dark");
    const QStringList forms{QStringLiteral("sign-in"),
                            QStringLiteral("sign-up"),
                            QStringLiteral("add account"),
                            QStringLiteral("add account gitlab"),
                            QStringLiteral("add account bitbucket"),
                            QStringLiteral("update token"),
                            QStringLiteral("create review"),
                            QStringLiteral("add repository"),
                            QStringLiteral("open repository"),
                            QStringLiteral("edit repository"),
                            QStringLiteral("edit profile"),
                            QStringLiteral("add commits"),
                            QStringLiteral("rating")};
    // Thirteen forms, each in light and in dark: 26 rows.
    for (const QString &form : forms) {
        QTest::newRow(qPrintable(form + QStringLiteral(", light"))) << form << false;
        QTest::newRow(qPrintable(form + QStringLiteral(", dark"))) << form << true;
    }
}

// The form opens with its first field focused; every Tab stop shows the focus ring and Tab
// comes back round; with the form filled in, Return in the first field presses the default
// button, once.
void KeyboardFocusTest::walkWithTabAndReturn()
{
    QFETCH(QString, form);
    QFETCH(bool, dark);
    MacosTheme::instance().setBrightnessOverride(dark ? Brightness::dark : Brightness::light);
    // services and git are declared before shown, so the window is destroyed first, while the
    // services it refers to still exist.
    OfflineServices services;
    TwoCommits git;
    Form shown = makeForm(form, services, git);
    QVERIFY(shown.window);
    QWidget *window = shown.window.get();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Dialogs that load first show their fields when the load is in.
    QTRY_VERIFY(QApplication::focusWidget());
    if (shown.firstField)
        QTRY_COMPARE(QApplication::focusWidget(), shown.firstField.data());
    else if (shown.defaultButton)
        QCOMPARE(QApplication::focusWidget(), shown.defaultButton);
    // Kept so Return can be sent to the same widget after the fill steps may have moved the focus.
    const QPointer<QWidget> first = QApplication::focusWidget();

    // unseenStops returns the names of the Tab stops that show no focus ring; an empty list
    // passes.
    const QStringList unseen = unseenStops(window);
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("no focus ring on: ") + unseen.join(QStringLiteral(", "))));

    if (!shown.defaultButton)
        return;
    if (shown.fill)
        shown.fill();
    // The fill steps must leave the default button enabled, or a Return would have nothing to
    // press.
    QVERIFY(shown.defaultButton->isEnabled());
    QSignalSpy pressed(shown.defaultButton, &QAbstractButton::clicked);
    QVERIFY(first);
    // The focus reason is given as Tab, as when a person tabs into the field.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Return);
    // Exactly one press: a second would mean Return triggered the button twice.
    QCOMPARE(pressed.count(), 1);
    // Waits up to ten seconds for what the press started, such as a sign-in against the
    // unreachable backend, to end before services goes out of scope.
    QTRY_VERIFY_WITH_TIMEOUT(shown.done(), 10000);
}

void KeyboardFocusTest::pullRequestPaneShowsItsFocus_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A screen of the repository window with a pull request and a cell of its matrix chosen: its
// list's controls, its segmented control, its matrix and its diff show the focus too.
void KeyboardFocusTest::pullRequestPaneShowsItsFocus()
{
    QFETCH(bool, dark);
    MacosTheme::instance().setBrightnessOverride(dark ? Brightness::dark : Brightness::light);
    FakeHttpServer host;
    // The fake host answers with one pull request, number 7, its one commit, that commit with a
    // changed file, and the pull request's file list; any other path gets an empty JSON array.
    QJsonArray pulls{githubShapes::pullRequest(7, QStringLiteral("Tidy up"))};
    host.route(githubShapes::PullsPath, FakeResponse::json(githubShapes::compact(pulls)));
    const QString sha = QStringLiteral("ab").repeated(20);
    host.route(githubShapes::PullsPath + "/7/commits",
               FakeResponse::json(githubShapes::compact({githubShapes::commit(sha, QStringLiteral("Change"))})));
    // The commit's one changed file, for a matrix with a cell.
    QJsonObject withFiles = githubShapes::commit(sha, QStringLiteral("Change"));
    // One modified file with a one-line patch is enough to give the matrix a cell to select.
    withFiles.insert(QStringLiteral("files"),
                     QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("a.c")},
                                            {QStringLiteral("status"), QStringLiteral("modified")},
                                            {QStringLiteral("additions"), 1},
                                            {QStringLiteral("deletions"), 1},
                                            {QStringLiteral("changes"), 2},
                                            {QStringLiteral("patch"), QStringLiteral("@@ -1 +1 @@\n-a\n+b")}}});
    host.route(githubShapes::CommitsPath + "/" + sha.toLatin1(),
               FakeResponse::json(QJsonDocument(withFiles).toJson(QJsonDocument::Compact)));
    host.route(githubShapes::PullsPath + "/7/files",
               FakeResponse::json(QJsonDocument(withFiles.value(QStringLiteral("files")).toArray()).toJson()));
    host.setDefaultResponse(FakeResponse::json("[]"));
    GitApiService git(host.url());
    auto *model = new PullRequestViewModel(githubShapes::account(), githubShapes::repository(), git);
    PullRequestView view(model);
    view.resize(1100, 700);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // The check is made only after loading has finished and a cell has been selected, so every
    // control that should show focus is present.
    QTRY_VERIFY(!model->isLoading() && model->selectedCell());
    // Lets the updates queued by the finished load run before focus is looked at.
    QCoreApplication::processEvents();
    // If nothing has the focus yet, one Tab gives the view a starting point for the walk.
    if (!QApplication::focusWidget())
        QTest::keyClick(&view, Qt::Key_Tab);
    const QStringList unseen = unseenStops(&view);
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("no focus ring on: ") + unseen.join(QStringLiteral(", "))));
}

// A text button that a style sheet draws (the bell panel's "Mark all as read" is one) wears the
// ring as the others do.
void KeyboardFocusTest::buttonsDrawnByAStyleSheetShowTheirFocus()
{
    // A line edit placed before the flat, style-sheet-drawn button gives the Tab walk a place to
    // start, focused below.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *button = new QPushButton(QStringLiteral("Mark all as read"));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #0366D6; background: transparent; border: none; }"));
    layout->addWidget(field);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    const QStringList unseen = unseenStops(&window);
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("no focus ring on: ") + unseen.join(QStringLiteral(", "))));
}

QTEST_MAIN(KeyboardFocusTest)
#include "keyboard_focus_test.moc"
