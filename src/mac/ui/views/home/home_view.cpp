/*
 * Hosts the main window at the home route as a stacked layout of two pages: the no-repository
 * window (tool bar, sidebar list and the three home panes) and a repository window built from the
 * view model's current tab. Each change of the view model re-renders. With no tab, the repository
 * window is dropped and the pane chosen in the sidebar shows. With a tab whose window key differs
 * from the last one, a new repository window replaces the old. Every asynchronous view-model call
 * goes through run, which starts it detached with one logger.
 */
#include "mac/ui/views/home/home_view.h"

#include "core/utils/detached_task.h"
#include "core/utils/screen_callback.h"
#include "mac/ui/views/repository/repository_view.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/sidebar_list.h"
#include "mac/ui/widgets/sidebar_split_view.h"
#include "mac/ui/widgets/sidebar_toggle_handler.h"

#include <QAction>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One logger, made on first use, shared by every task this view starts detached.
const Logger &homeViewLog()
{
    static const Logger log("korvalen.home");
    return log;
}

// Kept in the same order as the builders added to m_homeStack below, so a row's index is also its
// pane's index in homePane.
const QList<SidebarList::Item> kHomeItems{
    {QStringLiteral("Welcome"), SidebarList::Glyph::house},
    {QStringLiteral("Accounts"), SidebarList::Glyph::person},
    {QStringLiteral("Settings"), SidebarList::Glyph::gear},
};

} // namespace

HomeView::HomeView(HomeViewModel *viewModel, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("homeView"));
    setFocusPolicy(Qt::StrongFocus);
    // Parented to the view, so Qt deletes the view model with it.
    m_viewModel->setParent(this);
    m_pages = new QStackedLayout(this);

    // The window without a repository.
    m_noRepositoryWindow = new QWidget;
    auto *column = new QVBoxLayout(m_noRepositoryWindow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The tool bar's open button runs the same dialog as the Command+O action.
    m_toolBar = new AppToolBar(*m_parts.sidebar, *m_parts.notifications, [this] { openRepositoryDialog(); });
    column->addWidget(m_toolBar);
    m_sidebarList = new SidebarList(kHomeItems);
    m_homeStack = new QStackedWidget;
    m_split = new SidebarSplitView(m_sidebarList, m_homeStack);
    // Stretch 1 gives the split view all the height the tool bar leaves.
    column->addWidget(new SidebarToggleHandler(m_split, *m_split, *m_parts.sidebar), 1);

    HomePaneContext context;
    context.onOpenRepository = [this](Repository repository, std::optional<Account> account) {
        run(m_viewModel->openRepository(std::move(repository), std::move(account)),
            QStringLiteral("Opening a repository"));
    };
    context.onTutorialStarted = [this](Repository repository, std::optional<Account> account, QString reviewId) {
        // The model is held by QPointer: if it is deleted while the repository opens, the pending
        // review id is not set.
        auto start = [](QPointer<HomeViewModel> model, Repository repository, std::optional<Account> account,
                        QString reviewId) -> QCoro::Task<> {
            co_await model->openRepository(std::move(repository), std::move(account));
            if (model)
                model->setPendingReviewId(reviewId);
        };
        run(start(m_viewModel, std::move(repository), std::move(account), std::move(reviewId)),
            QStringLiteral("Opening the tutorial"));
    };
    // A missing builder, a builder returning null or one throwing std::exception each leaves an
    // empty QWidget in its slot, so all three indices stay in step with the sidebar rows.
    for (const HomePanes::Builder &builder :
         {m_parts.homePanes.welcome, m_parts.homePanes.accounts, m_parts.homePanes.settings}) {
        QWidget *pane = nullptr;
        try {
            if (builder)
                pane = builder(context, m_homeStack);
        } catch (const std::exception &error) {
            logScreenCallbackFailure("HomePanes", QString::fromUtf8(error.what()));
        }
        if (!pane)
            pane = new QWidget(m_homeStack);
        m_homeStack->addWidget(pane);
        m_homePanes.append(pane);
    }
    // A sidebar choice only reaches the view model; the pane changes when the resulting render
    // reads noTabsNavIndex back.
    connect(m_sidebarList, &SidebarList::itemChosen, m_viewModel, &HomeViewModel::setNoTabsNavIndex);
    m_pages->addWidget(m_noRepositoryWindow);

    // Command+O in both window states (Ctrl+O where there is no Command key).
    auto *open = new QAction(QStringLiteral("Open Repository"), this);
    open->setObjectName(QStringLiteral("openRepositoryAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The action belongs to this view, so it fires in both pages of the stack whenever the window
    // is active.
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &HomeView::openRepositoryDialog);
    addAction(open);

    // The factory gets the view as the window; the prompts are reparented to it and die with it,
    // and with no factory the view model gets null.
    HomePrompts *prompts = m_parts.prompts ? m_parts.prompts(this) : nullptr;
    if (prompts)
        prompts->setParent(this);
    m_viewModel->setPrompts(prompts);
    connect(m_viewModel, &BaseViewModel::changed, this, &HomeView::render);
    // The first render puts the right page up before any change signal arrives.
    render();
}

HomeView::~HomeView()
{
    // Nothing may ask the user once the window is going.
    m_viewModel->setPrompts(nullptr);
}

RepositoryView *HomeView::repositoryView() const
{
    return m_repositoryView.data();
}

QWidget *HomeView::homePane(int index) const
{
    // QList::value gives null for an index outside the three panes, so render then skips setting a
    // pane.
    return m_homePanes.value(index);
}

void HomeView::run(QCoro::Task<> &&task, const QString &what)
{
    startDetached(std::move(task), what, homeViewLog());
}

void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window takes the keyboard, so Command+O works without a click first.
    setFocus(Qt::ActiveWindowFocusReason);
    // Focus is taken on every show, but initialisation only on the first.
    if (m_initialized)
        return;
    m_initialized = true;
    // The zero-delay timer runs after the show event returns, and is dropped if the view is
    // deleted first.
    QTimer::singleShot(0, this, [this] { run(m_viewModel->initialize(), QStringLiteral("Opening the home window")); });
}

void HomeView::openRepositoryDialog()
{
    run(m_viewModel->showOpenRepositoryDialog(), QStringLiteral("Opening the open-repository dialog"));
}

void HomeView::buildRepositoryView()
{
    // Dereferences the current tab unchecked; render calls this only after confirming a tab is
    // there.
    const OpenTab &tab = *m_viewModel->currentTab();
    RepositoryView::Inputs inputs;
    inputs.repository = tab.repository;
    inputs.account = tab.account;
    inputs.localPath = m_viewModel->currentLocalPath();
    inputs.userRepository = tab.userRepository;
    // A review id set by the tutorial start is handed to the new window as the review to open
    // first.
    inputs.initialReviewId = m_viewModel->pendingReviewId();
    inputs.onOpenRepository = [this] { openRepositoryDialog(); };
    inputs.onNotificationTapped = [this](const KorvalenNotificationPtr &notification) {
        run(m_viewModel->handleNotificationTapped(notification), QStringLiteral("Opening a notification"));
    };
    inputs.onAccountChanged = [this](QString accountName) {
        run(m_viewModel->updateAccount(std::move(accountName)), QStringLiteral("Binding the account"));
    };
    inputs.onClose = [this] { run(m_viewModel->closeRepository(), QStringLiteral("Closing the repository")); };
    inputs.onRemove = [this] { run(m_viewModel->removeRepository(), QStringLiteral("Removing the repository")); };

    if (m_repositoryView) {
        // The call that led here may still run inside the old window.
        m_pages->removeWidget(m_repositoryView);
        m_repositoryView->hide();
        m_repositoryView->deleteLater();
    }
    // m_repositoryView is a QPointer, so it reads null if the window is deleted elsewhere.
    m_repositoryView =
        new RepositoryView(std::move(inputs), m_parts.repositoryPanes, *m_parts.sidebar, *m_parts.notifications);
    m_pages->addWidget(m_repositoryView);
}

void HomeView::render()
{
    // Checking the account may take the host's time: the window says it is opening, and
    // offers no second open meanwhile.
    const bool opening = m_viewModel->isOpeningRepository();
    m_toolBar->openRepositoryButton()->setEnabled(!opening);
    m_toolBar->openRepositoryButton()->setText(opening ? QStringLiteral("Opening\u2026")
                                                       : QStringLiteral("Open Repository"));
    // Found by the object name set in the constructor, so Command+O is disabled along with the
    // button.
    if (QAction *open = findChild<QAction *>(QStringLiteral("openRepositoryAction")))
        open->setEnabled(!opening);
    if (opening)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();

    const std::optional<OpenTab> &tab = m_viewModel->currentTab();
    // The window key is cleared with the window, so the next tab always builds a fresh one.
    if (!tab) {
        if (m_repositoryView) {
            m_pages->removeWidget(m_repositoryView);
            m_repositoryView->hide();
            m_repositoryView->deleteLater();
            m_repositoryView = nullptr;
            m_repositoryKey.clear();
        }
        const int index = m_viewModel->noTabsNavIndex();
        m_sidebarList->setCurrentIndex(index);
        if (QWidget *pane = homePane(index))
            m_homeStack->setCurrentWidget(pane);
        m_pages->setCurrentWidget(m_noRepositoryWindow);
        return;
    }
    const QString key = m_viewModel->repositoryWindowKey();
    // Same key keeps the window and only passes the tab's account on; e.g. a tab whose account
    // changed but whose key did not gets setAccount instead of a rebuild.
    if (!m_repositoryView || key != m_repositoryKey) {
        m_repositoryKey = key;
        buildRepositoryView();
    } else {
        m_repositoryView->setAccount(tab->account);
    }
    m_pages->setCurrentWidget(m_repositoryView);
}
