/*
 * The repository window's content: a tool bar over a split of the sidebar and a stack with one
 * pane per sidebar item. A RepositoryViewModel holds the chosen index and the effective title,
 * folder and review. Every change it reports runs render(), which syncs the sidebar and tool bar,
 * rebuilds a pane whose folder or review changed, and shows the chosen pane. Each pane is built
 * from its RepositoryPanes builder with a fresh context: the shown one at once, the others one per
 * event-loop turn.
 */
#include "mac/ui/views/repository/repository_view.h"

#include "core/services/notification_feed.h"
#include "core/services/sidebar_service.h"
#include "core/utils/screen_callback.h"
#include "mac/ui/widgets/app_tool_bar.h"
#include "mac/ui/widgets/sidebar_list.h"
#include "mac/ui/widgets/sidebar_split_view.h"
#include "mac/ui/widgets/sidebar_toggle_handler.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Index i here is pane i everywhere: rebuildPane's builder order and the RepositoryViewModel
// indices follow this list.
const QList<SidebarList::Item> kItems{
    {QStringLiteral("Commits"), SidebarList::Glyph::commit},
    {QStringLiteral("Pull Requests"), SidebarList::Glyph::merge},
    {QStringLiteral("Reviews"), SidebarList::Glyph::star},
    {QStringLiteral("Accounts"), SidebarList::Glyph::person},
    {QStringLiteral("Settings"), SidebarList::Glyph::gear},
};

} // namespace

RepositoryView::RepositoryView(Inputs inputs, RepositoryPanes panes, SidebarService &sidebar,
                               NotificationFeed &notifications, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_panes(std::move(panes))
    , m_viewModel(new RepositoryViewModel(this))
    , m_sidebarList(new SidebarList(kItems))
    , m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("repositoryView"));
    m_shownTitle = m_inputs.repository.name;
    m_toolBar = new AppToolBar(
        sidebar, notifications, [this] { callScreen("onOpenRepository", m_inputs.onOpenRepository); }, m_shownTitle,
        [this](const KorvalenNotificationPtr &notification) {
            if (m_inputs.onNotificationTapped)
                callScreen("onNotificationTapped", m_inputs.onNotificationTapped, notification);
        });
    m_split = new SidebarSplitView(m_sidebarList, m_stack);
    m_handler = new SidebarToggleHandler(m_split, *m_split, sidebar);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_handler, 1);

    m_builtLocalPath = m_inputs.localPath;
    m_builtReviewId = m_inputs.initialReviewId;
    // Building all five panes at once held the window for longer than a frame; the shown
    // one comes first.
    for (int index = 0; index < kItems.size(); ++index)
        m_paneWidgets.append(nullptr);
    // One empty slot per item comes first; the chosen pane is built now and the rest later. If
    // index 2 were chosen, the order would be 2, then 0, 1, 3, 4.
    rebuildPane(m_viewModel->currentIndex());
    buildNextPaneLater();

    connect(m_sidebarList, &SidebarList::itemChosen, m_viewModel, &RepositoryViewModel::setIndex);
    connect(m_viewModel, &BaseViewModel::changed, this, &RepositoryView::render);
    // Built with a review to show: the Reviews pane, once, after the first frame.
    if (m_inputs.initialReviewId && !m_viewModel->initialNavigationHandled()) {
        // Deferred past the first frame; marking it handled keeps it to once per view model.
        QTimer::singleShot(0, this, [this] {
            m_viewModel->setIndex(RepositoryViewModel::reviews);
            m_viewModel->markInitialNavigationHandled();
        });
    }
    render();
}

QWidget *RepositoryView::pane(int index) const
{
    // An out-of-range index, an unbuilt slot and a deleted pane all give null.
    return m_paneWidgets.value(index).data();
}

bool RepositoryView::allPanesBuilt() const
{
    return std::all_of(m_paneWidgets.cbegin(), m_paneWidgets.cend(),
                       [](const QPointer<QWidget> &p) { return !p.isNull(); });
}

void RepositoryView::buildNextPaneLater()
{
    // Each turn builds the first unbuilt slot and schedules the next, until none is missing.
    QTimer::singleShot(0, this, [this] {
        const auto missing = std::find_if(m_paneWidgets.cbegin(), m_paneWidgets.cend(),
                                          [](const QPointer<QWidget> &p) { return p.isNull(); });
        if (missing == m_paneWidgets.cend())
            return;
        rebuildPane(int(missing - m_paneWidgets.cbegin()));
        buildNextPaneLater();
    });
}

QWidget *RepositoryView::currentPane() const
{
    return m_stack->currentWidget();
}

RepositoryPaneContext RepositoryView::context() const
{
    // Made afresh per build, so a rebuilt pane gets the current account, folder and review. The
    // callbacks hold a QPointer and do nothing once the view model is gone.
    RepositoryPaneContext context;
    context.repository = m_inputs.repository;
    context.account = m_inputs.account;
    context.localPath = m_viewModel->effectiveLocalPath(m_inputs.localPath);
    context.userRepository = m_inputs.userRepository;
    context.initialReviewId = m_viewModel->effectiveInitialReview(m_inputs.initialReviewId);
    QPointer<RepositoryViewModel> viewModel(m_viewModel);
    context.onNavigateToReview = [viewModel](const QString &reviewId) {
        if (viewModel)
            viewModel->navigateToReview(reviewId);
    };
    context.onDisplayNameChanged = [viewModel](const QString &name) {
        if (viewModel)
            viewModel->updateDisplayName(name);
    };
    context.onLocalPathChanged = [viewModel](const QString &path) {
        if (viewModel)
            viewModel->updateLocalPath(path);
    };
    context.onAccountChanged = m_inputs.onAccountChanged;
    context.onClose = m_inputs.onClose;
    context.onRemove = m_inputs.onRemove;
    return context;
}

void RepositoryView::rebuildPane(int index)
{
    const RepositoryPanes::Builder *builders[] = {&m_panes.commits, &m_panes.pullRequests, &m_panes.reviews,
                                                  &m_panes.accounts, &m_panes.settings};
    const RepositoryPanes::Builder &builder = *builders[index];
    QWidget *built = nullptr;
    // An empty or throwing builder still leaves a blank widget in the slot, so slots and stack
    // indices stay aligned; the exception is logged.
    try {
        if (builder)
            built = builder(context(), m_stack);
    } catch (const std::exception &error) {
        logScreenCallbackFailure("RepositoryPanes", QString::fromUtf8(error.what()));
    }
    if (!built)
        built = new QWidget(m_stack);
    built->setProperty("pane", kItems.at(index).title);
    QWidget *old = m_paneWidgets.at(index);
    // Inserting at index pushes the old pane to index+1, so after its removal the new one sits at
    // index. deleteLater defers destroying the old one to the event loop.
    m_stack->insertWidget(index, built);
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_paneWidgets[index] = built;
}

void RepositoryView::setAccount(std::optional<Account> account)
{
    // An equal account changes nothing. Otherwise each built pane among commits, pull requests,
    // reviews and settings is rebuilt, and Accounts is kept.
    if (m_inputs.account == account)
        return;
    m_inputs.account = std::move(account);
    // A pane not built yet is built with the new account when its turn comes.
    for (int index : {RepositoryViewModel::commits, RepositoryViewModel::pullRequests, RepositoryViewModel::reviews,
                      RepositoryViewModel::settings}) {
        if (pane(index))
            rebuildPane(index);
    }
    render();
}

void RepositoryView::render()
{
    const int index = m_viewModel->currentIndex();
    m_sidebarList->setCurrentIndex(index);

    const QString title = m_viewModel->effectiveTitle(m_inputs.repository.name);
    if (title != m_shownTitle) {
        m_shownTitle = title;
        m_toolBar->setRepositoryName(title);
    }
    // A new folder is a new commits pane; a new review to show is a new Reviews pane.
    const QString localPath = m_viewModel->effectiveLocalPath(m_inputs.localPath);
    if (localPath != m_builtLocalPath) {
        m_builtLocalPath = localPath;
        rebuildPane(RepositoryViewModel::commits);
    }
    // Only a selected review that differs from the built one rebuilds the pane; clearing the
    // selection keeps the current pane.
    if (m_viewModel->selectedReviewId() && m_viewModel->selectedReviewId() != m_builtReviewId) {
        m_builtReviewId = m_viewModel->selectedReviewId();
        rebuildPane(RepositoryViewModel::reviews);
    }
    // A pane chosen before its turn is built now.
    if (!pane(index))
        rebuildPane(index);
    if (QWidget *shown = pane(index))
        m_stack->setCurrentWidget(shown);
}
