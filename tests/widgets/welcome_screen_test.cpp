// The Welcome pane and the tutorial banner as widgets on the offscreen platform: the pages
// the pane moves through, what its buttons hand on, and the banner's steps and hint.
#include "core/services/git_api_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/tutorial_service.h"
#include "core/viewmodels/welcome_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/welcome/welcome_view.h"
#include "mac/ui/widgets/link_button.h"
#include "mac/ui/widgets/tutorial_banner.h"
#include "mac/ui/widgets/tutorial_banner_binding.h"
#include "support/fake_http_server.h"
#include "support/github_repository_json.h"
#include "support/task_wait.h"

#include <parse/session_store.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::waitForTask;

namespace {

// Builds the account the add-account callback hands back; each call makes a new value, so the
// comparison with the recorded selection checks equality of two separately built accounts.
Account githubAccount()
{
    Account account = Account::createGithubAccount(QStringLiteral("ada"));
    account.token = QStringLiteral("gho_token");
    return account;
}

// Only the instruction and hint are read by the banner tests; the expected action type is filled
// in so the step is not left with an empty action.
TutorialStep step(const QString &instruction, const QString &hint)
{
    TutorialStep made;
    made.instruction = instruction;
    made.hint = hint;
    made.expectedAction.type = QStringLiteral("select_cell");
    return made;
}

// Collects the text of every label named "repositoryName" under the list, in findChildren order,
// which is how the tests read the order the picker shows repositories in.
QStringList shownRepositoryNames(QWidget *list)
{
    QStringList names;
    for (QLabel *label : list->findChildren<QLabel *>(QStringLiteral("repositoryName")))
        names.append(label->text());
    return names;
}

} // namespace

class WelcomeScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }
    void init();
    void cleanup();

    void connectsAndPicksARepository();
    void cancelledDialogLeavesTheOnboarding();
    void failedListingOffersRetry();
    void showsWhyTheTutorialDidNotStart();
    void bannerShowsTheStepAndItsHint();
    void bindingHidesTheBannerWithoutATutorialStep();

private:
    WelcomeView *makeView();

    // The GitApiService is built on this server's url in init(), so every request the view
    // triggers lands on the routes each test sets, and requests() shows whether any were made.
    FakeHttpServer m_github;
    std::unique_ptr<GitApiService> m_git;
    parse::MemorySessionStore m_sessions;
    std::unique_ptr<SecureStorageService> m_storage;
    std::unique_ptr<ParseService> m_parse;
    std::unique_ptr<TutorialService> m_tutorial;
    std::unique_ptr<WelcomeView> m_view;
    // Each platform the add-account callback was asked for, in call order; std::nullopt when the
    // caller named none.
    QList<std::optional<Platform>> m_dialogPlatforms;
    // What the add-account callback returns; left unset it answers std::nullopt, which the view
    // treats as a cancelled dialog.
    std::optional<Account> m_dialogAnswer;
    // Each repository pick handed out by the view, as the full name and the account it came with.
    QList<QPair<QString, std::optional<Account>>> m_selected;
};

// Services are rebuilt in dependency order: the git service needs the server url, the parse
// service needs storage, and the tutorial service needs all three.
void WelcomeScreenTest::init()
{
    m_github.reset();
    m_git = std::make_unique<GitApiService>(m_github.url());
    m_storage = std::make_unique<SecureStorageService>(std::make_shared<MemoryKeyValueBackend>());
    // Never initialised: nobody is signed in.
    m_parse = std::make_unique<ParseService>(*m_storage, m_sessions, parse::ClientSettings{});
    TutorialService::Settings settings;
    settings.repositoryOwner = QStringLiteral("korvalen-dev");
    m_tutorial = std::make_unique<TutorialService>(*m_git, *m_parse, *m_storage, settings);
    m_dialogPlatforms.clear();
    m_dialogAnswer.reset();
    m_selected.clear();
}

// Torn down view first, then tutorial, then parse, so nothing is destroyed while an object built
// on it still holds a reference; the git service and storage are replaced by the next init().
void WelcomeScreenTest::cleanup()
{
    m_view.reset();
    m_tutorial.reset();
    m_parse.reset();
}

// The add-account lambda reads m_dialogAnswer when it runs, not when the view is built, so a test
// sets the answer just before clicking; the open-with-file callback is ignored here.
WelcomeView *WelcomeScreenTest::makeView()
{
    auto *model = new WelcomeViewModel(*m_git, *m_storage, *m_tutorial);
    auto addAccount = [this](QWidget *, std::optional<Platform> platform) -> QCoro::Task<std::optional<Account>> {
        m_dialogPlatforms.append(platform);
        co_return std::optional<Account>(m_dialogAnswer);
    };
    m_view = std::make_unique<WelcomeView>(
        model,
        [this](Repository repository, std::optional<Account> account) {
            m_selected.append({repository.fullName, account});
        },
        [](Repository, QString, std::optional<Account>) {}, addAccount);
    m_view->resize(800, 600);
    m_view->show();
    return m_view.get();
}

// Three repositories with different update times, one undated, to check the picker's ordering:
// newest first, then older, with the undated one last.
void WelcomeScreenTest::connectsAndPicksARepository()
{
    m_github.route(
        "/user/repos",
        FakeResponse::json(
            QJsonDocument(
                QJsonArray{githubRepositoryJson(1, QStringLiteral("ada/old"), QStringLiteral("2020-01-01T00:00:00Z")),
                           githubRepositoryJson(2, QStringLiteral("ada/secret"), std::nullopt, true),
                           githubRepositoryJson(3, QStringLiteral("ada/new"), QStringLiteral("2026-01-01T00:00:00Z"))})
                .toJson(QJsonDocument::Compact)));
    WelcomeView *view = makeView();
    QTRY_COMPARE(view->currentPage(), QStringLiteral("onboarding"));

    m_dialogAnswer = githubAccount();
    // The button's platform, GitLab, is what the callback receives, while the label shows the user
    // name of the GitHub account it answered with.
    view->connectButton(Platform::gitlab)->click();
    QTRY_COMPARE(view->currentPage(), QStringLiteral("picker"));
    QCOMPARE(m_dialogPlatforms, (QList<std::optional<Platform>>{Platform::gitlab}));
    QCOMPARE(view->connectedAsLabel()->text(), QStringLiteral("Connected as @ada"));
    QCOMPARE(shownRepositoryNames(view->repositoryList()),
             (QStringList{QStringLiteral("ada/new"), QStringLiteral("ada/old"), QStringLiteral("ada/secret")}));
    // The undated repository has no "Updated" line.
    QCOMPARE(view->repositoryList()->findChildren<QLabel *>(QStringLiteral("repositoryUpdated")).size(), 2);

    const QList<QLabel *> rows = view->repositoryList()->findChildren<QLabel *>(QStringLiteral("repositoryName"));
    // Rows are found through their name labels; the clickable row is the label's parent, and index
    // 1 is "ada/old" in the sorted order checked above.
    QWidget *second = rows[1]->parentWidget();
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_selected.size(), 1);
    QCOMPARE(m_selected[0].first, QStringLiteral("ada/old"));
    QCOMPARE(m_selected[0].second, std::optional<Account>(githubAccount()));

    // Cancelled: the picker stays as it was.
    m_dialogAnswer.reset();
    view->connectAnotherButton()->click();
    // QTRY is needed because the callback runs inside a coroutine started by the click; the
    // "connect another" button asks with no platform.
    QTRY_COMPARE(m_dialogPlatforms.size(), 2);
    QCOMPARE(view->currentPage(), QStringLiteral("picker"));
    QCOMPARE(m_dialogPlatforms[1], std::nullopt);

    view->backButton()->click();
    QCOMPARE(view->currentPage(), QStringLiteral("onboarding"));
}

// No answer is set, so connecting is cancelled; the page stays on onboarding and no repository
// listing reaches the server.
void WelcomeScreenTest::cancelledDialogLeavesTheOnboarding()
{
    WelcomeView *view = makeView();
    QTRY_COMPARE(view->currentPage(), QStringLiteral("onboarding"));
    waitForTask(view->_connectAccount(Platform::bitbucket));
    QCOMPARE(view->currentPage(), QStringLiteral("onboarding"));
    QCOMPARE(m_github.requests().size(), 0);
}

// A 500 from the listing moves the view to the error page; after rerouting to an empty array,
// retry reaches the picker with the repository list hidden because there is nothing to show.
void WelcomeScreenTest::failedListingOffersRetry()
{
    m_github.route("/user/repos", FakeResponse::json("{}", 500));
    WelcomeView *view = makeView();
    m_dialogAnswer = githubAccount();
    waitForTask(view->_connectAccount(Platform::github));
    QCOMPARE(view->currentPage(), QStringLiteral("error"));

    m_github.route("/user/repos", FakeResponse::json("[]"));
    view->retryButton()->click();
    QTRY_COMPARE(view->currentPage(), QStringLiteral("picker"));
    QVERIFY(!view->repositoryList()->isVisible());
}

// The parse service was never initialised, so starting the tutorial fails, and the reason appears
// under a still-visible start button.
void WelcomeScreenTest::showsWhyTheTutorialDidNotStart()
{
    WelcomeView *view = makeView();
    QTRY_COMPARE(view->currentPage(), QStringLiteral("onboarding"));
    QVERIFY(!view->tutorialErrorLabel()->isVisible());
    waitForTask(view->startTutorial());
    QVERIFY(view->tutorialErrorLabel()->isVisible());
    QCOMPARE(view->tutorialErrorLabel()->text(), QStringLiteral("No user is signed in."));
    QVERIFY(view->startTutorialButton()->isVisible());
}

// setStep takes a zero-based index, so index 0 of 7 reads "Step 1 of 7"; the markup in the
// instruction must come out as literal characters.
void WelcomeScreenTest::bannerShowsTheStepAndItsHint()
{
    TutorialBanner banner;
    QSignalSpy quit(&banner, &TutorialBanner::quitRequested);
    banner.setStep(step(QStringLiteral("Select <b>app.js</b>"), QStringLiteral("Click the cell.")), 0, 7);
    banner.show();
    QCOMPARE(banner.stepLabel()->text(), QStringLiteral("Step 1 of 7"));
    // Manifest texts stay text.
    QCOMPARE(banner.instructionLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(banner.instructionLabel()->text(), QStringLiteral("Select <b>app.js</b>"));
    QCOMPARE(banner.hintLabel()->textFormat(), Qt::PlainText);
    QVERIFY(!banner.hintLabel()->isVisible());
    QCOMPARE(banner.hintButton()->text(), QStringLiteral("Show Hint"));

    banner.hintButton()->click();
    QVERIFY(banner.hintLabel()->isVisible());
    QCOMPARE(banner.hintButton()->text(), QStringLiteral("Hide Hint"));
    // The next step keeps the hint open.
    banner.setStep(step(QStringLiteral("Start reviewing."), QStringLiteral("Press the button.")), 1, 7);
    QCOMPARE(banner.stepLabel()->text(), QStringLiteral("Step 2 of 7"));
    QVERIFY(banner.hintLabel()->isVisible());
    QCOMPARE(banner.hintLabel()->text(), QStringLiteral("Press the button."));
    banner.hintButton()->click();
    QVERIFY(!banner.hintLabel()->isVisible());

    banner.quitButton()->click();
    QCOMPARE(quit.count(), 1);
}

// With no tutorial running, the binding hides a banner that was shown, and marking the review as a
// tutorial does not bring it back.
void WelcomeScreenTest::bindingHidesTheBannerWithoutATutorialStep()
{
    TutorialBanner banner;
    banner.show();
    auto *binding = new TutorialBannerBinding(&banner, *m_tutorial);
    QVERIFY(!banner.isVisible());
    binding->setReviewIsTutorial(true);
    // Inactive: nothing to show over a tutorial review either.
    QVERIFY(!banner.isVisible());
}

QTEST_MAIN(WelcomeScreenTest)
#include "welcome_screen_test.moc"
