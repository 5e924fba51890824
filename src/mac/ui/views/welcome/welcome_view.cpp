/*
 * Builds the Welcome pane as four pages in one stacked layout (busy, error, onboarding and
 * picker), and lets the view model's state choose among them. The constructor builds every page
 * once. After that, render runs on each changed signal and only switches pages and refreshes
 * texts, the heading mark and the repository rows. Buttons start coroutines through startDetached.
 * Account loading starts on the first show, and choices leave the pane only through the
 * repository-selected and tutorial-started callbacks.
 */
#include "mac/ui/views/welcome/welcome_view.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/welcome_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/open_repository_row.h"
#include "mac/ui/views/welcome/welcome_repository_row.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"
#include "mac/ui/widgets/svg_image.h"
#include "mac/ui/widgets/symbol_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The function-local static creates the logger on first use, and every startDetached call in this
// file shares it.
const Logger &welcomeLog()
{
    static const Logger log("WelcomeView");
    return log;
}

constexpr int kLogoSide = 96;
constexpr int kPickerWidth = 500;
constexpr int kLargeButtonWidth = 220;
constexpr int kLargeButtonHeight = 32;

// Every large button gets the same 220 by 32 minimum so they line up in one column, and
// autoDefault is off so focus never makes one of them the default button.
QPushButton *largeButton(const QString &text, const QIcon &icon = {})
{
    auto *button = new QPushButton(icon, text);
    button->setMinimumSize(kLargeButtonWidth, kLargeButtonHeight);
    button->setIconSize(QSize(16, 16));
    button->setAutoDefault(false);
    return button;
}

QIcon platformIcon(Platform platform)
{
    // The mark is a temporary widget. It is sized to its hint so grab has an area to render, and
    // only the grabbed pixmap outlives it.
    QWidget *mark = OpenRepositoryRow::platformMark(platform);
    mark->resize(mark->sizeHint());
    QIcon icon(mark->grab());
    delete mark;
    return icon;
}

// A repository with no update time gives an empty string, and WelcomeRepositoryRow then leaves out
// its second line.
QString relativeUpdate(const Repository &repository)
{
    if (!repository.updatedAt)
        return QString();
    return QStringLiteral("Updated ") + WelcomeViewModel::formatRelativeTime(*repository.updatedAt);
}

} // namespace

// The constructor builds all four pages before connecting changed and calling render, because
// render reads widgets from every page.
WelcomeView::WelcomeView(WelcomeViewModel *viewModel, RepositorySelected onRepositorySelected,
                         TutorialStarted onTutorialStarted, AddAccount addAccount, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onRepositorySelected(std::move(onRepositorySelected))
    , m_onTutorialStarted(std::move(onTutorialStarted))
    , m_addAccount(std::move(addAccount))
{
    // The view now owns the view model, so the model is deleted together with the view.
    m_viewModel->setParent(this);
    // An empty AddAccount falls back to the application's dialog, so _connectAccount can always
    // call m_addAccount.
    if (!m_addAccount) {
        m_addAccount = [](QWidget *parent, std::optional<Platform> platform) {
            return showAddAccountDialog(parent, platform);
        };
    }
    const MacosTypography &type = MacosTheme::of(this).typography;
    // The busy page is added first and so is shown first. The render call at the end of the
    // constructor then replaces it with the page the view model's state calls for.
    m_pages = new QStackedLayout(this);

    m_busyPage = new QWidget;
    auto *busyLayout = new QVBoxLayout(m_busyPage);
    busyLayout->addWidget(new ProgressCircle(12), 0, Qt::AlignCenter);
    m_pages->addWidget(m_busyPage);

    m_errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setSpacing(12);
    errorLayout->addStretch();
    auto *mark = new QLabel;
    MacosTheme::follow(mark, [mark](const MacosThemeData &theme) {
        mark->setPixmap(symbolIcons::exclamationCircle(theme.systemRed).pixmap(QSize(48, 48)));
    });
    errorLayout->addWidget(mark, 0, Qt::AlignCenter);
    auto *failed =
        DialogParts::label(QStringLiteral("Failed to load repositories"), type.title3, &MacosThemeData::labelColor);
    failed->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(failed);
    m_retry = largeButton(QStringLiteral("Retry"));
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    m_pages->addWidget(m_errorPage);

    m_onboardingPage = buildOnboarding();
    m_pages->addWidget(m_onboardingPage);
    m_pickerPage = buildPicker();
    m_pages->addWidget(m_pickerPage);

    // Retry only asks the view model to try again. The page switch happens later, through the
    // changed signal.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(m_viewModel->retry(), QStringLiteral("retry"), welcomeLog()); });
    connect(m_viewModel, &WelcomeViewModel::changed, this, &WelcomeView::render);
    // This first render makes the page match the view model before any changed signal arrives.
    render();
}

// Creates the onboarding page and fills the members that render and the accessors read. It must
// run before the first render.
QWidget *WelcomeView::buildOnboarding()
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(new SvgImage(QStringLiteral(":/korvalen/korvalen_logo.svg"), QSize(kLogoSide, kLogoSide)), 0,
                      Qt::AlignHCenter);
    auto *title = DialogParts::label(QStringLiteral("Welcome to Korvalen"), type.title1, &MacosThemeData::labelColor);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = DialogParts::label(QStringLiteral("Connect a Git account to get started."), type.body,
                                        &MacosThemeData::secondaryLabelColor);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(8);

    m_connectGithub = largeButton(QStringLiteral("Connect GitHub"), platformIcon(Platform::github));
    // The default flag marks GitHub alone. The other large buttons cannot take the default role
    // because largeButton turned autoDefault off.
    m_connectGithub->setDefault(true);
    m_connectBitbucket = largeButton(QStringLiteral("Connect Bitbucket"), platformIcon(Platform::bitbucket));
    m_connectGitlab = largeButton(QStringLiteral("Connect GitLab"), platformIcon(Platform::gitlab));
    const QList<std::pair<QPushButton *, Platform>> connects{{m_connectGithub, Platform::github},
                                                             {m_connectBitbucket, Platform::bitbucket},
                                                             {m_connectGitlab, Platform::gitlab}};
    for (const auto &[button, platform] : connects) {
        column->addWidget(button, 0, Qt::AlignHCenter);
        // A structured binding cannot be named in a lambda capture before C++20, so the platform
        // is copied into an init-capture.
        connect(button, &QPushButton::clicked, this, [this, platform = platform] {
            startDetached(_connectAccount(platform), QStringLiteral("connect an account"), welcomeLog());
        });
    }

    column->addSpacing(8);
    auto *line = new SeparatorLine;
    line->setFixedSize(200, 1);
    column->addWidget(line, 0, Qt::AlignHCenter);
    auto *orTry =
        DialogParts::label(QStringLiteral("Or try the tutorial"), type.body, &MacosThemeData::secondaryLabelColor);
    orTry->setAlignment(Qt::AlignCenter);
    column->addWidget(orTry);

    m_startTutorial = largeButton(QStringLiteral("Start Tutorial"));
    MacosTheme::follow(m_startTutorial, [button = m_startTutorial](const MacosThemeData &theme) {
        button->setIcon(symbolIcons::book(theme.labelColor));
    });
    column->addWidget(m_startTutorial, 0, Qt::AlignHCenter);
    // render shows this circle in place of the Start Tutorial button while the view model is
    // starting the tutorial, and hides it otherwise.
    m_tutorialProgress = new ProgressCircle(10);
    column->addWidget(m_tutorialProgress, 0, Qt::AlignHCenter);
    QFont errorFont = type.body;
    errorFont.setPixelSize(13);
    // Starts empty. render fills it from tutorialError and hides it when no error is held.
    m_tutorialError = DialogParts::label(QString(), errorFont, &MacosThemeData::systemRed);
    m_tutorialError->setObjectName(QStringLiteral("tutorialError"));
    m_tutorialError->setTextFormat(Qt::PlainText);
    m_tutorialError->setAlignment(Qt::AlignCenter);
    m_tutorialError->setWordWrap(true);
    column->addWidget(m_tutorialError);
    column->addStretch();
    connect(m_startTutorial, &QPushButton::clicked, this,
            [this] { startDetached(startTutorial(), QStringLiteral("start the tutorial"), welcomeLog()); });
    return page;
}

// Creates the picker page and fills the members that render and renderRepositories use: the
// heading, the empty placeholder and the row list.
QWidget *WelcomeView::buildPicker()
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    auto *body = new QWidget;
    body->setMaximumWidth(kPickerWidth);
    outer->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(12);

    // The heading stays a member so render can insert the platform mark at index 0, ahead of the
    // "Connected as" label.
    m_heading = new QHBoxLayout;
    m_heading->setSpacing(8);
    m_connectedAs = DialogParts::label(QString(), type.title2, &MacosThemeData::labelColor);
    m_connectedAs->setTextFormat(Qt::PlainText);
    m_heading->addWidget(m_connectedAs, 1);
    column->addLayout(m_heading);
    column->addWidget(
        DialogParts::label(QStringLiteral("Select a repository:"), type.body, &MacosThemeData::secondaryLabelColor));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listArea = new QWidget;
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The placeholder and the list share one scroll area, and renderRepositories shows exactly one
    // of the two.
    m_empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    auto *folder = new QLabel;
    MacosTheme::follow(folder, [folder](const MacosThemeData &theme) {
        folder->setPixmap(symbolIcons::folder(theme.systemGray).pixmap(QSize(40, 40)));
    });
    emptyLayout->addWidget(folder, 0, Qt::AlignCenter);
    auto *none = DialogParts::label(QStringLiteral("No repositories found"), type.body, &MacosThemeData::systemGray);
    none->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(none);
    emptyLayout->addStretch();
    listLayout->addWidget(m_empty);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("repositoryList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    // This stretch is always the last item of m_rows. renderRepositories removes everything before
    // it and inserts rows ahead of it, so rows stay packed at the top.
    m_rows->addStretch();
    listLayout->addWidget(m_list);
    scroll->setWidget(listArea);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    m_connectAnother = new QPushButton(QStringLiteral("Connect Another Account"));
    m_connectAnother->setAutoDefault(false);
    m_back = new QPushButton(QStringLiteral("Back"));
    m_back->setAutoDefault(false);
    MacosTheme::follow(m_back, [button = m_back](const MacosThemeData &theme) {
        button->setIcon(symbolIcons::arrowLeft(theme.labelColor));
    });
    buttons->addWidget(m_connectAnother);
    buttons->addWidget(m_back);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(m_connectAnother, &QPushButton::clicked, this, [this] {
        startDetached(_connectAccount(std::nullopt), QStringLiteral("connect an account"), welcomeLog());
    });
    // Clearing the account returns the pane to onboarding on the next render, unless the view
    // model is busy or holds an error.
    connect(m_back, &QPushButton::clicked, this, [this] { m_viewModel->clearConnectedAccount(); });
    return page;
}

// A value outside the three handled cases falls through the switch and returns null.
QPushButton *WelcomeView::connectButton(Platform platform) const
{
    switch (platform) {
    case Platform::github:
        return m_connectGithub;
    case Platform::bitbucket:
        return m_connectBitbucket;
    case Platform::gitlab:
        return m_connectGitlab;
    }
    return nullptr;
}

// Any other widget, including none at all, reads as "picker".
QString WelcomeView::currentPage() const
{
    QWidget *page = m_pages->currentWidget();
    if (page == m_busyPage)
        return QStringLiteral("busy");
    if (page == m_errorPage)
        return QStringLiteral("error");
    if (page == m_onboardingPage)
        return QStringLiteral("onboarding");
    return QStringLiteral("picker");
}

// m_initialized limits account loading to the first show, so hiding and showing the pane again
// does not reload.
void WelcomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_initialized)
        return;
    m_initialized = true;
    startDetached(m_viewModel->loadAccounts(), QStringLiteral("load accounts"), welcomeLog());
}

QCoro::Task<> WelcomeView::_connectAccount(std::optional<Platform> platform)
{
    // The view can be destroyed while the dialog is awaited. The QPointer turns null in that case,
    // so nothing touches members after the resume.
    QPointer<WelcomeView> self(this);
    const std::optional<Account> account = co_await m_addAccount(this, platform);
    // A cancelled dialog gives no account, and nothing is loaded.
    if (!self || !account)
        co_return;
    co_await m_viewModel->loadRepositoriesForAccount(*account);
}

QCoro::Task<> WelcomeView::startTutorial()
{
    QPointer<WelcomeView> self(this);
    const std::optional<TutorialStartResult> result = co_await m_viewModel->startTutorial();
    // The callback is skipped when the view is gone, when the view model returns no result, or
    // when no callback was given.
    if (!self || !result || !m_onTutorialStarted)
        co_return;
    m_onTutorialStarted(result->repository, result->reviewId, result->account);
}

// Checks run in order of priority: busy beats error, and error beats the account state. For
// example, an error while an account is connected still shows the error page.
void WelcomeView::render()
{
    if (m_viewModel->busy()) {
        m_pages->setCurrentWidget(m_busyPage);
        return;
    }
    if (!m_viewModel->error().isEmpty()) {
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    const std::optional<Account> &account = m_viewModel->connectedAccount();
    if (!account) {
        // The error label is shown whenever the optional holds a value, even an empty string.
        const bool starting = m_viewModel->isStartingTutorial();
        m_startTutorial->setVisible(!starting);
        m_tutorialProgress->setVisible(starting);
        const std::optional<QString> &error = m_viewModel->tutorialError();
        m_tutorialError->setText(error.value_or(QString()));
        m_tutorialError->setVisible(error.has_value());
        m_pages->setCurrentWidget(m_onboardingPage);
        return;
    }
    // The mark is rebuilt only when the platform changes. m_shownPlatform starts empty, so the
    // first account always builds one, and delete on a null m_headingMark does nothing.
    if (m_shownPlatform != account->platform) {
        delete m_headingMark;
        // GitHub and GitLab have their marks; any other account is shown as Bitbucket.
        const Platform shown = account->platform == Platform::gitlab ? Platform::gitlab
            : account->platform == Platform::github                  ? Platform::github
                                                                     : Platform::bitbucket;
        m_headingMark = OpenRepositoryRow::platformMark(shown);
        m_heading->insertWidget(0, m_headingMark);
        // The account's own platform is stored, not the mark shown. Two different platforms that
        // both show as Bitbucket therefore still cause a rebuild.
        m_shownPlatform = account->platform;
    }
    m_connectedAs->setText(QStringLiteral("Connected as @") + account->username);
    renderRepositories();
    m_pages->setCurrentWidget(m_pickerPage);
}

void WelcomeView::renderRepositories()
{
    const QList<Repository> &repositories = m_viewModel->repositories();
    // Visibility is set before the equality check, so it is correct even when the rows are kept.
    m_empty->setVisible(repositories.isEmpty());
    m_list->setVisible(!repositories.isEmpty());
    // An equal list keeps the existing row widgets, so a render caused by some other change does
    // not rebuild them.
    if (repositories == m_shownRepositories)
        return;
    m_shownRepositories = repositories;
    // Items are taken from the front until only the trailing stretch remains. Each row widget and
    // its layout item are deleted.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const Repository &repository : repositories) {
        // The repository is captured by value. The account is read when the row is tapped, not
        // when the row is built.
        auto *row = new WelcomeRepositoryRow(repository, relativeUpdate(repository), [this, repository] {
            if (m_onRepositorySelected)
                m_onRepositorySelected(repository, m_viewModel->connectedAccount());
        });
        // index++ keeps the list order ahead of the stretch. Three repositories go to 0, 1 and 2,
        // and the stretch ends at 3.
        m_rows->insertWidget(index++, row);
    }
}
