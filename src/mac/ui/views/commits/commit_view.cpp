/*
 * Lays out the commits screen: a list panel with a branch menu and, for a local clone, a Staged
 * Files entry, beside a detail side that shows a commit's header or the staged-files header above
 * Files and Comments tabs. Every changed signal from CommitViewModel runs render, which refreshes
 * the list and then the detail from the view model's state. User actions call view model methods
 * as detached tasks. The staged-review button either navigates to an existing review, or fetches
 * the offered agents, asks the injected chooser which to use and passes them to
 * reviewStagedChanges, whose success is forwarded as stagedReviewCreated.
 */
#include "mac/ui/views/commits/commit_view.h"

#include "core/utils/date_formatter.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/commit_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/review_staged_changes_dialog.h"
#include "mac/ui/views/host_pane_parts.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/header_facts.h"
#include "mac/ui/widgets/host_comment_list.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/mono_font.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/separator_line.h"
#include "mac/ui/widgets/state_message.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A commit body shows at most this many lines before it is elided.
constexpr int kBodyLines = 3;

const Logger &commitViewLog()
{
    static const Logger log("korvalen.commits.view");
    return log;
}

// The lines after a message's first, trimmed; "" for a message of one line.
QString messageBody(const QString &message)
{
    // For "Fix\n\n  details " the newline is at 3, mid(4) gives "\n  details " and trimming leaves
    // "details".
    const qsizetype newline = message.indexOf(QLatin1Char('\n'));
    return newline < 0 ? QString() : message.mid(newline + 1).trimmed();
}

} // namespace

CommitView::CommitView(CommitViewModel *viewModel, ChooseAgents chooseAgents, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_chooseAgents(std::move(chooseAgents))
{
    m_viewModel->setParent(this);
    // An empty chooser falls back to the application's agent dialog.
    if (!m_chooseAgents)
        m_chooseAgents = &showReviewStagedChangesDialog;
    const MacosTypography &type = MacosTheme::of(this).typography;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The commits panel.
    m_list = new HostListPanel(QStringLiteral("Commits"), QStringLiteral("Failed to load commits"),
                               QStringLiteral("No commits found"), DiffIconShape::commit);
    m_branches = new QComboBox;
    m_branches->setObjectName(QStringLiteral("branchMenu"));
    auto *branchBox = new QWidget;
    auto *branchLayout = new QHBoxLayout(branchBox);
    branchLayout->setContentsMargins(12, 0, 12, 8);
    branchLayout->addWidget(m_branches);
    // A local clone's staged files stay reachable when the list has no commits to show
    // (none yet, a failed page, the sign-in prompt): then they sit above its message.
    m_stagedEntry =
        new MacosListTile(DialogParts::label(QStringLiteral("Staged Files"), type.body, &MacosThemeData::labelColor));
    m_stagedEntry->setObjectName(QStringLiteral("stagedEntry"));
    m_stagedEntry->setLeading(new DiffIconView(DiffIconShape::document, 20, &MacosThemeData::systemOrange));
    m_stagedEntry->setVisible(false);
    m_list->setHeaderControl(m_stagedEntry);
    m_list->setHeaderControl(branchBox);
    row->addWidget(m_list);
    row->addWidget(new SeparatorLine(Qt::Vertical));

    // The detail side: nothing selected, or the details of a commit or of the staged files.
    QVBoxLayout *column = detailSide(row, m_detail, m_noSelection, m_details, DiffIconShape::commit,
                                     QStringLiteral("Select a commit to view details"));

    m_commitHeader = new QWidget;
    auto *header = new QVBoxLayout(m_commitHeader);
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(6);
    m_title = detailTitle(this, QStringLiteral("commitTitle"));
    // The title font is kept so the staged header's title matches a commit title.
    const QFont titleFont = m_title->font();
    header->addWidget(m_title);
    m_body = new ElidedTextLabel(kBodyLines);
    m_body->setLineBreaks(ElidedTextLabel::LineBreaks::keep);
    m_body->setObjectName(QStringLiteral("commitBody"));
    m_body->setFont(type.body);
    MacosTheme::followTextColor(m_body, &MacosThemeData::secondaryLabelColor);
    header->addWidget(m_body);
    m_meta = new HeaderFacts;
    header->addWidget(m_meta, 0, Qt::AlignLeft);
    column->addWidget(m_commitHeader);

    m_stagedHeader = new QWidget;
    auto *staged = new QHBoxLayout(m_stagedHeader);
    staged->setContentsMargins(16, 12, 16, 12);
    staged->setSpacing(8);
    staged->addWidget(new DiffIconView(DiffIconShape::document, 18, &MacosThemeData::systemOrange));
    auto *stagedTitle = DialogParts::label(QStringLiteral("Staged Files"), titleFont, &MacosThemeData::labelColor);
    staged->addWidget(stagedTitle, 1);
    m_reviewButton = new BusyButton(QStringLiteral("Review Staged Changes"));
    m_reviewButton->setObjectName(QStringLiteral("stagedReviewButton"));
    m_reviewButton->setMinimumHeight(28);
    staged->addWidget(m_reviewButton);
    column->addWidget(m_stagedHeader);
    column->addWidget(new SeparatorLine);

    m_tabs = new SegmentedControl({QStringLiteral("Files"), QStringLiteral("Comments")});
    auto *tabBox = new QWidget;
    tabBox->setObjectName(QStringLiteral("tabBox"));
    tabBox->setLayout(centredTabs(m_tabs));
    column->addWidget(tabBox);

    // Both tab bodies stay built, so each keeps its scroll position.
    auto *bodies = new QWidget;
    m_tabBodies = new QStackedLayout(bodies);
    auto *files = new QWidget;
    QHBoxLayout *filesRow = filesPageRow(files, m_filesNotice);
    m_fileTree = new FileTreePanel;
    filesRow->addWidget(m_fileTree);
    filesRow->addWidget(new SeparatorLine(Qt::Vertical));
    m_diff = new DiffPanel;
    filesRow->addWidget(m_diff, 1);
    m_tabBodies->addWidget(files);
    m_comments = new HostCommentList(HostCommentCard::Look::commit);
    m_tabBodies->addWidget(m_comments);
    column->addWidget(bodies, 1);

    // These handlers capture the view model pointer, not this; the view model is a child of this
    // view.
    CommitViewModel *vm = m_viewModel;
    m_list->setOnRefresh([vm] { startDetached(vm->refreshCommits(), QStringLiteral("refresh"), commitViewLog()); });
    m_list->setOnNearEnd([vm] { startDetached(vm->loadMoreCommits(), QStringLiteral("next page"), commitViewLog()); });
    // activated fires only on the user's choice, not on the setCurrentIndex calls in renderList,
    // so rendering does not feed back into selectBranch. Item 0 carries no data, and its invalid
    // QVariant selects all branches as nullopt.
    connect(m_branches, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_branches->itemData(index);
        m_viewModel->selectBranch(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    // A tab change only records the index in the view model; renderDetail then switches the
    // bodies.
    m_tabs->setOnChanged([vm](int index) { vm->setSelectedTabIndex(index); });
    m_fileTree->setOnFileSelected([vm](const CommitFile &file) {
        startDetached(vm->selectFile(file), QStringLiteral("select file"), commitViewLog());
    });
    connect(m_reviewButton, &QPushButton::clicked, this,
            [this] { startDetached(pressStagedReviewButton(), QStringLiteral("staged review"), commitViewLog()); });
    connect(m_viewModel, &BaseViewModel::changed, this, &CommitView::render);
    // The view model's signal is forwarded unchanged as this view's own stagedReviewCreated.
    connect(m_viewModel, &CommitViewModel::stagedReviewCreated, this, &CommitView::stagedReviewCreated);

    // Rendered once before initialize starts, so the list and detail show the view model's
    // starting state.
    render();
    startDetached(m_viewModel->initialize(), QStringLiteral("initialize"), commitViewLog());
}

CommitView::~CommitView() = default;

QWidget *CommitView::currentDetail() const
{
    return m_detail->currentWidget();
}

QWidget *CommitView::noSelectionState() const
{
    return m_noSelection;
}

void CommitView::setAccount(const std::optional<Account> &account)
{
    deferAccountUpdate(this, m_viewModel, account);
}

QCoro::Task<> CommitView::pressStagedReviewButton()
{
    // The action is read at click time: viewReview emits navigateToReview with the created
    // review's id when that id is not empty, review opens the agent chooser, and any other action
    // does nothing, matching the disabled or hidden button.
    switch (m_viewModel->stagedReviewAction()) {
    case CommitViewModel::StagedReviewAction::viewReview: {
        const QString id = m_viewModel->createdReview()->objectId();
        if (!id.isEmpty())
            Q_EMIT navigateToReview(id);
        break;
    }
    case CommitViewModel::StagedReviewAction::review:
        co_await _showReviewStagedChangesDialog();
        break;
    default:
        break;
    }
}

QCoro::Task<> CommitView::_showReviewStagedChangesDialog()
{
    // The view is checked after each await because either wait can outlive it; a null, cancelled
    // or empty choice ends the task without starting a review.
    const QPointer<CommitView> self(this);
    const QList<ParseAgentPtr> agents = co_await m_viewModel->agentsToOffer();
    if (!self)
        co_return;
    const std::optional<QList<ParseAgentPtr>> chosen = co_await m_chooseAgents(this, agents);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    // The view model shows a failure itself; a success reaches stagedReviewCreated.
    CommitViewModel *vm = m_viewModel;
    co_await vm->reviewStagedChanges(*chosen);
}

void CommitView::render()
{
    renderList();
    renderDetail();
}

void CommitView::renderList()
{
    const CommitViewModel &vm = *m_viewModel;

    // "All Branches", then the branches; the menu goes when there are none.
    if (vm.branches() != m_shownBranches || m_branches->count() == 0) {
        m_shownBranches = vm.branches();
        m_branches->clear();
        m_branches->addItem(QStringLiteral("All Branches"));
        for (const QString &branch : vm.branches())
            m_branches->addItem(branch, branch);
    }
    // Without a selected branch the index is 0; findData returns -1 for a branch no longer in the
    // menu, which also falls back to 0.
    const int current = vm.selectedBranch() ? m_branches->findData(*vm.selectedBranch()) : 0;
    m_branches->setCurrentIndex(current < 0 ? 0 : current);
    // The whole branch box is hidden when there are no branches, even though the menu still holds
    // "All Branches".
    m_branches->parentWidget()->setVisible(!vm.branches().isEmpty());

    CommitViewModel *model = m_viewModel;
    const bool listState = showListState(m_list, vm, vm.isLoading(), vm.commits().isEmpty());
    // The staged entry above the list shows only when the list shows a state message instead of
    // rows and the view model has a local path.
    m_stagedEntry->setVisible(listState && vm.hasLocalPath());
    m_stagedEntry->setSelected(vm.isStagedSelected());
    // The tap handler is set again on every render; it captures only the view model.
    m_stagedEntry->setOnTap(
        [model] { startDetached(model->selectStagedFiles(), QStringLiteral("staged files"), commitViewLog()); });
    if (listState)
        return;
    QList<HostListPanel::Row> rows;
    // With a local path the staged row comes first, ahead of every commit row.
    if (vm.hasLocalPath()) {
        HostListPanel::Row staged;
        staged.key = QStringLiteral("staged");
        staged.title = QStringLiteral("Staged Files");
        staged.leading = [] { return new DiffIconView(DiffIconShape::document, 20, &MacosThemeData::systemOrange); };
        staged.selected = vm.isStagedSelected();
        staged.onTap = [model] {
            startDetached(model->selectStagedFiles(), QStringLiteral("staged files"), commitViewLog());
        };
        rows.append(staged);
    }
    const QColor personColor = MacosTheme::of(this).secondaryLabelColor;
    for (const Commit &commit : vm.commits()) {
        // Each row's title is the message's first line; section with index 0 returns the text
        // before the first newline.
        HostListPanel::Row row = personRow(commit.sha, commit.message.section(QLatin1Char('\n'), 0, 0), commit.date,
                                           commit.avatarUrl, personColor);
        // While the staged files are selected no commit row is marked, even if a commit is also
        // selected.
        row.selected = !vm.isStagedSelected() && vm.selectedCommit() && vm.selectedCommit()->sha == commit.sha;
        row.onTap = [model, commit] {
            startDetached(model->selectCommit(commit), QStringLiteral("select commit"), commitViewLog());
        };
        rows.append(row);
    }
    m_list->showRows(rows, vm.hasMore() || vm.isLoadingMore(), vm.isLoadingMore());
}

void CommitView::renderDetail()
{
    const CommitViewModel &vm = *m_viewModel;
    const bool staged = vm.isStagedSelected();
    // With neither the staged files nor a commit selected, the no-selection state shows and the
    // rest is skipped.
    if (!staged && !vm.selectedCommit()) {
        m_detail->setCurrentWidget(m_noSelection);
        return;
    }
    m_detail->setCurrentWidget(m_details);
    m_commitHeader->setVisible(!staged);
    m_stagedHeader->setVisible(staged);
    // The staged files have no Comments tab, so the tab bar is hidden and the Files body is forced
    // further down.
    m_tabs->parentWidget()->setVisible(!staged);

    if (staged) {
        using Action = CommitViewModel::StagedReviewAction;
        const Action action = vm.stagedReviewAction();
        // none hides the button; viewReview shows an enabled "View Review"; reviewing shows the
        // busy text and stays disabled; review is the only case enabled under the review label.
        m_reviewButton->setVisible(action != Action::none);
        if (action == Action::viewReview) {
            m_reviewButton->setBusy(false);
            m_reviewButton->setText(QStringLiteral("View Review"));
            m_reviewButton->setEnabled(true);
        } else {
            m_reviewButton->setText(QStringLiteral("Review Staged Changes"));
            m_reviewButton->setBusy(action == Action::reviewing, QStringLiteral("Reviewing..."));
            m_reviewButton->setEnabled(action == Action::review);
        }
        m_tabBodies->setCurrentIndex(0);
    } else {
        const Commit &commit = *vm.selectedCommit();
        m_title->setText(commit.message.section(QLatin1Char('\n'), 0, 0));
        const QString body = messageBody(commit.message);
        m_body->setText(body);
        m_body->setVisible(!body.isEmpty());
        const QString date = commit.date ? DateFormatter::formatDateTime(*commit.date) : QString();
        m_meta->setFacts(commit.author, date, commit.shortSha());
        m_tabs->setSelectedIndex(vm.selectedTabIndex());
        // Index 1 shows the comments; any other stored index falls back to the Files body.
        m_tabBodies->setCurrentIndex(vm.selectedTabIndex() == 1 ? 1 : 0);
    }

    // The file tree, notice, diff and comments are updated in both modes, from whatever the view
    // model currently holds for the selection.
    m_fileTree->setFileTree(vm.fileTree());
    m_fileTree->setLoading(vm.isLoadingFiles());
    m_fileTree->setError(vm.filesError());
    showFilesNotice(m_filesNotice, vm.filesNotice());
    m_fileTree->setSelectedFile(vm.selectedFile());

    m_diff->setParameters(hostDiffParameters(m_viewModel, m_shownFile));

    m_comments->setComments(vm.comments(), vm.isLoadingComments(), vm.commentsError());
}
