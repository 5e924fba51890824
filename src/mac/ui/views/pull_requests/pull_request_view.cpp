/*
 * The Pull Requests pane: a paged list and, beside it, either a no-selection message or the
 * selected pull request's header, tabs and tab bodies. The constructor builds every widget once,
 * wires user actions straight into the view model, then starts the first load. After that, each
 * changed signal and each appearance change runs render(), which redraws the list and the detail
 * from the view model. The only state kept here is the last matrix inputs and the shown diff file,
 * so unchanged content is not reset.
 */
#include "mac/ui/views/pull_requests/pull_request_view.h"

#include "core/utils/date_formatter.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/pull_request_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/host_pane_parts.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/header_facts.h"
#include "mac/ui/widgets/host_comment_list.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/matrix_table.h"
#include "mac/ui/widgets/mono_font.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/separator_line.h"
#include "mac/ui/widgets/state_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One logger for every detached task of this pane, made on first use.
const Logger &pullRequestViewLog()
{
    static const Logger log("korvalen.pullrequests.view");
    return log;
}

// Colours are written as #AARRGGBB, so a translucent fill keeps its alpha in the style sheet.
void stylePill(QLabel *label, const QColor &text, const QColor &fill)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 10px; }")
                             .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
}

} // namespace

PullRequestView::BadgeLook PullRequestView::stateBadge(const PullRequest &pullRequest, Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    // Merged is tested before open, so a merged pull request never shows Open; one that is neither
    // falls through to Closed. The dark appearance's text colour is the light appearance's fill.
    if (pullRequest.isMerged())
        return {QStringLiteral("Merged"), light ? QColor(0x47, 0x2F, 0x68) : QColor(0xA8, 0x90, 0xC9),
                light ? QColor(0xA8, 0x90, 0xC9) : QColor(0x2A, 0x1A, 0x44)};
    if (pullRequest.isOpen())
        return {QStringLiteral("Open"), light ? QColor(0x09, 0x4C, 0x09) : QColor(0x6A, 0xAD, 0x6A),
                light ? QColor(0x6A, 0xAD, 0x6A) : QColor(0x1A, 0x4A, 0x1A)};
    return {QStringLiteral("Closed"), light ? QColor(0x8F, 0x0A, 0x15) : QColor(0xF0, 0x6B, 0x76),
            light ? QColor(0xF0, 0x6B, 0x76) : QColor(0x5A, 0x0A, 0x10)};
}

PullRequestView::PullRequestView(PullRequestViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    m_viewModel->setParent(this);
    const MacosTypography &type = MacosTheme::of(this).typography;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new HostListPanel(QStringLiteral("Pull Requests"), QStringLiteral("Failed to load pull requests"),
                               QStringLiteral("No pull requests found"), DiffIconShape::branch);
    row->addWidget(m_list);
    row->addWidget(new SeparatorLine(Qt::Vertical));

    QVBoxLayout *column = detailSide(row, m_detail, m_noSelection, m_details, DiffIconShape::branch,
                                     QStringLiteral("Select a pull request to view details"));

    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_title = detailTitle(this, QStringLiteral("pullRequestTitle"));
    titleRow->addWidget(m_title, 1);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("stateBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    QFont badgeFont = type.callout;
    badgeFont.setWeight(QFont::DemiBold);
    m_badge->setFont(badgeFont);
    titleRow->addWidget(m_badge, 0, Qt::AlignTop);
    header->addLayout(titleRow);
    auto *metaRow = new QHBoxLayout;
    metaRow->setSpacing(12);
    m_meta = new HeaderFacts;
    metaRow->addWidget(m_meta, 0);
    m_draft = DialogParts::label(QStringLiteral("Draft"), type.callout);
    m_draft->setObjectName(QStringLiteral("draftChip"));
    // Restyled on every theme change, since the chip's colours come from the theme.
    MacosTheme::follow(m_draft, [this](const MacosThemeData &theme) {
        stylePill(m_draft, theme.secondaryLabelColor,
                  theme.isDark() ? QColor(255, 255, 255, 30) : QColor(0xE5, 0xE5, 0xEA));
    });
    metaRow->addWidget(m_draft);
    metaRow->addStretch(1);
    header->addLayout(metaRow);
    column->addLayout(header);
    column->addWidget(new SeparatorLine);

    m_tabs = new SegmentedControl({QStringLiteral("Commits & Files"), QStringLiteral("Comments")});
    column->addLayout(centredTabs(m_tabs));

    auto *bodies = new QWidget;
    // Page 0 is the matrix with its diff side and page 1 the comments; renderDetail maps the tab
    // index onto these positions.
    m_tabBodies = new QStackedLayout(bodies);
    auto *matrixPage = new QWidget;
    QHBoxLayout *matrixRow = filesPageRow(matrixPage, m_filesNotice);
    m_matrix = new MatrixTable;
    matrixRow->addWidget(m_matrix);
    m_diffSide = new QWidget;
    auto *diffRow = new QHBoxLayout(m_diffSide);
    diffRow->setContentsMargins(0, 0, 0, 0);
    diffRow->setSpacing(0);
    diffRow->addWidget(new SeparatorLine(Qt::Vertical));
    m_diff = new DiffPanel;
    diffRow->addWidget(m_diff, 1);
    matrixRow->addWidget(m_diffSide, 1);
    m_tabBodies->addWidget(matrixPage);
    m_comments = new HostCommentList(HostCommentCard::Look::pullRequest);
    m_tabBodies->addWidget(m_comments);
    column->addWidget(bodies, 1);

    // The callbacks capture the view model, which is the pane's child, so it outlives none of the
    // widgets that call them.
    PullRequestViewModel *vm = m_viewModel;
    m_list->setOnRefresh([vm] { startDetached(vm->initialize(), QStringLiteral("refresh"), pullRequestViewLog()); });
    m_list->setOnNearEnd(
        [vm] { startDetached(vm->loadMorePullRequests(), QStringLiteral("next page"), pullRequestViewLog()); });
    m_tabs->setOnChanged([vm](int index) { vm->setSelectedTabIndex(index); });
    m_matrix->setOnCellTap([vm](const QString &commitSha, const CommitFile &file) { vm->selectCell(commitSha, file); });
    connect(m_viewModel, &BaseViewModel::changed, this, &PullRequestView::render);
    // The badge colours depend on brightness, so an appearance change redraws everything.
    MacosTheme::follow(this, [this](const MacosThemeData &) { render(); });

    render();
    // The first render shows the list's state before the initial load starts.
    startDetached(m_viewModel->initialize(), QStringLiteral("initialize"), pullRequestViewLog());
}

PullRequestView::~PullRequestView() = default;

QWidget *PullRequestView::currentDetail() const
{
    return m_detail->currentWidget();
}

QWidget *PullRequestView::noSelectionState() const
{
    return m_noSelection;
}

void PullRequestView::setAccount(const std::optional<Account> &account)
{
    deferAccountUpdate(this, m_viewModel, account);
}

void PullRequestView::render()
{
    renderList();
    renderDetail();
}

void PullRequestView::renderList()
{
    const PullRequestViewModel &vm = *m_viewModel;
    // A loading, sign-in, failed or empty state replaces the rows; only when none applies are rows
    // built.
    if (showListState(m_list, vm, vm.isLoading(), vm.pullRequests().isEmpty()))
        return;
    PullRequestViewModel *model = m_viewModel;
    const QColor personColor = MacosTheme::of(this).secondaryLabelColor;
    QList<HostListPanel::Row> rows;
    for (const PullRequest &pr : vm.pullRequests()) {
        // Rows are keyed and matched for selection by id, so a reloaded copy of the selected pull
        // request stays selected.
        HostListPanel::Row row = personRow(QString::number(pr.id), pr.title, pr.createdAt, pr.avatarUrl, personColor);
        row.selected = vm.selectedPullRequest() && vm.selectedPullRequest()->id == pr.id;
        // The tap keeps its own copy of the pull request, so it stays valid when the list is
        // replaced.
        row.onTap = [model, pr] {
            startDetached(model->selectPullRequest(pr), QStringLiteral("select pull request"), pullRequestViewLog());
        };
        rows.append(row);
    }
    // The list is told more may come while there is another page or one is loading, and shows a
    // loading row only while a page is loading.
    m_list->showRows(rows, vm.hasMore() || vm.isLoadingMore(), vm.isLoadingMore());
}

void PullRequestView::renderDetail()
{
    const PullRequestViewModel &vm = *m_viewModel;
    // With no selection, only the placeholder is switched to; the detail widgets keep their last
    // contents.
    if (!vm.selectedPullRequest()) {
        m_detail->setCurrentWidget(m_noSelection);
        return;
    }
    m_detail->setCurrentWidget(m_details);
    const PullRequest &pr = *vm.selectedPullRequest();
    m_title->setText(pr.title);
    const BadgeLook look = stateBadge(pr, MacosTheme::of(this).brightness);
    m_badge->setText(look.text);
    stylePill(m_badge, look.textColor, look.fill);
    const QString created = pr.createdAt ? DateFormatter::formatDateTime(*pr.createdAt) : QString();
    m_meta->setFacts(pr.author, created, QStringLiteral("#") + QString::number(pr.number));
    m_draft->setVisible(pr.draft);
    m_tabs->setSelectedIndex(vm.selectedTabIndex());
    // Any tab index other than 1 shows the matrix page.
    m_tabBodies->setCurrentIndex(vm.selectedTabIndex() == 1 ? 1 : 0);

    QList<QString> columnShas;
    const QList<MatrixColumn> columns = vm.matrixColumns();
    for (const MatrixColumn &column : columns)
        columnShas.append(column.commitSha);
    // The matrix gets new data only when its commit columns or file paths differ from the last
    // ones. For example, when only the comments finish loading, both lists match and the matrix
    // keeps its layout. Cell files come from the view model through the lambda.
    if (columnShas != m_shownColumns || vm.filePaths() != m_shownPaths) {
        m_shownColumns = columnShas;
        m_shownPaths = vm.filePaths();
        PullRequestViewModel *model = m_viewModel;
        m_matrix->setMatrix(columns, vm.filePaths(), [model](const QString &sha, const QString &path) {
            return model->getFileForCommit(sha, path);
        });
    }
    m_matrix->setLoading(vm.isLoadingMatrix());
    showFilesNotice(m_filesNotice, vm.filesNotice());
    m_matrix->setSelectedCell(vm.selectedCell());

    // The diff and its separator stay hidden until a matrix cell is selected.
    m_diffSide->setVisible(vm.selectedCell().has_value());
    // m_shownFile carries the pane's copy of the selected file across renders, so the diff keeps
    // its scroll position while the selection stays.
    m_diff->setParameters(hostDiffParameters(m_viewModel, m_shownFile));

    m_comments->setComments(vm.comments(), vm.isLoadingComments(), vm.commentsError());
}
