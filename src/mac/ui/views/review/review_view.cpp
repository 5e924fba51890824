/*
 * Composes the Reviews pane: the review list on the left and, on the right, a stack that shows no
 * selection, loading, error, or the review page. The review page holds the header, the action
 * error banner, segmented tabs and three tab widgets. Every changed signal from the view model
 * calls render, which rebuilds plain Content values from the model's getters and hands them to the
 * children. User actions arrive as child signals, and each one runs as a detached coroutine
 * through start. Coroutines that wait on a dialog, the network or the model hold a QPointer and
 * stop if the view went meanwhile. The view either owns its model or borrows it.
 */
#include "mac/ui/views/review/review_view.h"

#include "mac/ui/widgets/tutorial_banner.h"
#include "mac/ui/widgets/tutorial_banner_binding.h"

#include "core/errors/exception.h"
#include "core/services/parse_service.h"
#include "core/utils/date_formatter.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/review_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_files_tab.h"
#include "mac/ui/views/review/review_header.h"
#include "mac/ui/views/review/review_list_panel.h"
#include "mac/ui/views/review/review_people_tab.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/markdown_view.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/separator_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A function-local static, created on first use and shared by every ReviewView.
const Logger &viewLog()
{
    static const Logger log("korvalen.reviews.view");
    return log;
}

constexpr int kStateIcon = 48;
constexpr int kStateGap = 8;

// The first line of the commit message, then the author, then the date when known, each on its own
// line. A message "Fix x\nmore" by Ann gives "Fix x\nAnn" plus the date line.
QString commitTooltip(const Commit &commit)
{
    QString text = commit.message.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n') + commit.author;
    if (commit.date)
        text += QLatin1Char('\n') + DateFormatter::formatDateTime(*commit.date);
    return text;
}

// Gives an empty string when the row has no creation time.
QString createdText(const parse::ParseObject &row)
{
    const std::optional<QDateTime> created = row.createdAt();
    return created ? DateFormatter::formatDateTime(*created) : QString();
}

// Awaits a Task<bool> and drops the result, so every branch of runCommand can be awaited as a
// Task<>.
QCoro::Task<> ignoreResult(QCoro::Task<bool> task)
{
    const bool done = co_await std::move(task);
    Q_UNUSED(done);
}

// Posts a comment from the diff panel's input (post holds its own copies of the line and the
// text). One that was not saved keeps the input open with the reason.
template <typename Post>
QCoro::Task<> submitComment(QPointer<ReviewViewModel> model, Post post)
{
    // The model may already be gone when the coroutine starts.
    if (!model)
        co_return;
    const bool saved = co_await post(*model);
    if (saved)
        co_return;
    const QString fallback = QStringLiteral("The comment was not saved.");
    // The model is checked again because it may have been destroyed during the await. Its own
    // lineAnnotationError is preferred, and the fallback text is used when it has none.
    throw Exception(model ? model->lineAnnotationError().value_or(fallback) : fallback);
}

} // namespace

// The reference is taken and the delegated constructor runs before the unique_ptr is moved into
// m_ownedViewModel. The object keeps its address, so m_viewModel stays valid.
ReviewView::ReviewView(std::unique_ptr<ReviewViewModel> viewModel, ReviewDialogs &dialogs, ParseService &parse,
                       std::optional<QString> initialReviewId, QWidget *parent)
    : ReviewView(*viewModel, dialogs, parse, std::move(initialReviewId), parent)
{
    m_ownedViewModel = std::move(viewModel);
}

ReviewView::ReviewView(ReviewViewModel &viewModel, ReviewDialogs &dialogs, ParseService &parse,
                       std::optional<QString> initialReviewId, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_dialogs(dialogs)
    , m_parse(parse)
    , m_alert(showReviewAlert)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new ReviewListPanel;
    row->addWidget(m_list);
    row->addWidget(new SeparatorLine(Qt::Vertical));

    // Four detail pages, chosen by widget in renderDetail.
    m_detail = new QStackedLayout;
    m_noSelection = new EmptyStatePage(DiffIconShape::star, kStateIcon, kStateGap,
                                       QStringLiteral("Select a review to view details"));
    m_loading = new QWidget;
    (new QVBoxLayout(m_loading))->addWidget(new ProgressCircle(8), 0, Qt::AlignCenter);
    m_error = new EmptyStatePage(DiffIconShape::exclamationCircle, kStateIcon, kStateGap,
                                 QStringLiteral("Failed to load review details"));
    m_reviewPage = new QWidget;
    auto *column = new QVBoxLayout(m_reviewPage);
    // Kept so attachTutorial can later insert the banner above the header.
    m_reviewColumn = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ReviewHeader;
    column->addWidget(m_header);
    // Built with no text; renderDetail fills in the action error and toggles visibility.
    m_actionError = new ErrorBanner(QString(), QString());
    auto *errorBox = new QVBoxLayout;
    errorBox->setContentsMargins(16, 0, 16, 8);
    errorBox->addWidget(m_actionError);
    column->addLayout(errorBox);
    column->addWidget(new SeparatorLine);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 8, 16, 8);
    m_tabs = new SegmentedControl({QStringLiteral("Files & Commits"), QStringLiteral("Comments & Defects"),
                                   QStringLiteral("Reviewers & Agents")});
    m_tabs->setObjectName(QStringLiteral("reviewTabs"));
    tabRow->addStretch();
    tabRow->addWidget(m_tabs);
    tabRow->addStretch();
    column->addLayout(tabRow);
    m_tabStack = new QStackedWidget;
    m_files = new ReviewFilesTab;
    m_comments = new ReviewCommentsTab;
    // Cards are made for the rows in view only, and described when they are shown.
    const QPointer<ReviewViewModel> rows(m_viewModel);
    // The factory reads through a QPointer, so a card requested after the model is destroyed gets
    // empty Content instead of touching freed memory.
    m_comments->setList(m_viewModel->annotationRows(), [rows](int row) {
        return rows ? rows->commentCard(rows->annotationRows()->annotationAt(row)) : AnnotationCard::Content();
    });
    // Cards made later pick up the current opener here, while setLinkOpener updates the cards that
    // already exist; both paths are needed.
    connect(m_comments->list(), &AnnotationListView::cardMade, this,
            [this](AnnotationCard *card) { card->bodyView()->setLinkOpener(m_linkOpener); });
    m_people = new ReviewPeopleTab;
    m_tabStack->addWidget(m_files);
    m_tabStack->addWidget(m_comments);
    m_tabStack->addWidget(m_people);
    column->addWidget(m_tabStack, 1);
    for (QWidget *page :
         {static_cast<QWidget *>(m_noSelection), m_loading, static_cast<QWidget *>(m_error), m_reviewPage})
        m_detail->addWidget(page);
    row->addLayout(m_detail, 1);

    connect(m_list, &ReviewListPanel::createRequested, this,
            [this] { start(addReview(), QStringLiteral("create review")); });
    connect(m_list, &ReviewListPanel::refreshRequested, this,
            [this] { start(m_viewModel->loadReviews(), QStringLiteral("refresh reviews")); });
    // Finds the tapped id among the model's reviews. If the review is no longer there, the tap
    // does nothing.
    connect(m_list, &ReviewListPanel::rowTapped, this, [this](const QString &id) {
        for (const ParseReviewPtr &review : m_viewModel->reviews())
            if (review->objectId() == id) {
                start(m_viewModel->selectReview(review), QStringLiteral("select review"));
                return;
            }
    });
    // Closing the banner clears the error in the model, and the resulting render hides the banner.
    connect(m_list, &ReviewListPanel::deleteBannerClosed, m_viewModel, &ReviewViewModel::clearDeleteReviewError);
    connect(m_header, &ReviewHeader::commandChosen, this,
            [this](ReviewActionArea::Command command) { start(runCommand(command), QStringLiteral("review action")); });
    connect(m_actionError, &ErrorBanner::closeRequested, m_viewModel, &ReviewViewModel::clearActionError);
    // The raw model pointer is captured; the tab control lives inside this view.
    m_tabs->setOnChanged([vm = m_viewModel](int index) { vm->setSelectedTabIndex(index); });
    connect(m_files, &ReviewFilesTab::cellTapped, m_viewModel, &ReviewViewModel::selectCell);
    connect(m_files, &ReviewFilesTab::addCommitsRequested, this,
            [this] { start(addCommits(), QStringLiteral("add commits")); });
    connect(m_comments, &ReviewCommentsTab::sendRequested, this,
            [this](const QString &text) { start(postComment(text), QStringLiteral("post comment")); });
    connect(m_comments, &ReviewCommentsTab::deleteRequested, this,
            [this](const QString &id) { start(confirmDeleteAnnotation(id), QStringLiteral("delete comment")); });
    connect(m_comments, &ReviewCommentsTab::deleteBannerClosed, m_viewModel, &ReviewViewModel::clearDeleteError);
    connect(m_people, &ReviewPeopleTab::runAgentsRequested, this,
            [this] { start(m_viewModel->runAgents(), QStringLiteral("run agents")); });
    connect(m_people, &ReviewPeopleTab::restartRequested, this,
            [this](const QString &id) { start(restartAgent(id), QStringLiteral("restart agent")); });
    // Every model change re-renders the whole pane, list and detail.
    connect(m_viewModel, &BaseViewModel::changed, this, &ReviewView::render);
    connect(m_viewModel, &ReviewViewModel::commentPosted, m_comments, &ReviewCommentsTab::scrollToEnd);

    // Renders once before initialize starts, so the pane reflects the model's current state
    // immediately.
    render();
    start(m_viewModel->initialize(std::move(initialReviewId)), QStringLiteral("initialize reviews"));
}

ReviewView::~ReviewView()
{
    // Closes the live subscriptions before the widgets go, so no late event renders.
    disconnect(m_viewModel, nullptr, this, nullptr);
    // Only a model this view owns is disposed; a borrowed model is left to its owner.
    if (m_ownedViewModel)
        m_ownedViewModel->dispose();
}

void ReviewView::setAlert(Alert alert)
{
    m_alert = std::move(alert);
}

void ReviewView::setLinkOpener(LinkOpener opener)
{
    m_linkOpener = std::move(opener);
    // Pushes the new opener into the cards that exist now.
    for (AnnotationCard *card : m_comments->list()->findChildren<AnnotationCard *>())
        card->bodyView()->setLinkOpener(m_linkOpener);
}

QAbstractButton *ReviewView::tabButton(int index) const
{
    return m_tabs->segment(index);
}

QWidget *ReviewView::detailPage() const
{
    return m_detail->currentWidget();
}

void ReviewView::start(QCoro::Task<> &&task, const QString &what)
{
    // The task runs on independently of the caller; what labels it in the view's log.
    startDetached(std::move(task), what, viewLog());
}

void ReviewView::render()
{
    renderList();
    renderDetail();
}

void ReviewView::renderList()
{
    const ReviewViewModel &vm = *m_viewModel;
    ReviewListPanel::Content content;
    content.loading = vm.isLoadingReviews();
    content.failed = vm.reviewsError().has_value();
    content.deleteFailed = vm.deleteReviewError().has_value();
    const QString selected = vm.selectedReview() ? vm.selectedReview()->objectId() : QString();
    for (const ParseReviewPtr &review : vm.reviews()) {
        ReviewListPanel::Row row;
        row.id = review->objectId();
        row.title = review->title();
        row.subtitle = createdText(*review);
        // A state stored under a name this build does not know reads as the first of its kind,
        // so a newer peer's row still shows.
        row.state = ReviewBadges::forState(review->knownState().value_or(ReviewState::draft));
        row.rating = review->rating();
        row.selected = !selected.isEmpty() && row.id == selected;
        content.rows.append(row);
    }
    // The panel rebuilds its tiles only if these rows differ from the previous ones.
    m_list->setContent(std::move(content));
}

void ReviewView::attachTutorial(TutorialService &service)
{
    // A second call is ignored, so only one banner and one binding are ever made.
    if (m_tutorialBinding)
        return;
    m_tutorialBanner = new TutorialBanner;
    m_reviewColumn->insertWidget(0, m_tutorialBanner);
    // The binding's callback reloads the review list.
    m_tutorialBinding = new TutorialBannerBinding(m_tutorialBanner, service, [this] {
        start(m_viewModel->loadReviews(), QStringLiteral("reload after the tutorial"));
    });
    const ParseReviewPtr review = m_viewModel->selectedReview();
    m_tutorialBinding->setReviewIsTutorial(review && review->isTutorial());
}

void ReviewView::renderDetail()
{
    const ReviewViewModel &vm = *m_viewModel;
    const ParseReviewPtr review = vm.selectedReview();
    // Checked in order: no selection, loading, error, then the review page. A selected review that
    // is still loading shows the progress circle.
    if (!review) {
        m_detail->setCurrentWidget(m_noSelection);
        return;
    }
    if (vm.isLoadingReview()) {
        m_detail->setCurrentWidget(m_loading);
        return;
    }
    if (vm.reviewError()) {
        m_detail->setCurrentWidget(m_error);
        return;
    }
    m_detail->setCurrentWidget(m_reviewPage);
    if (m_tutorialBinding)
        m_tutorialBinding->setReviewIsTutorial(review->isTutorial());
    // A review can be deleted when it is the user's own or a tutorial review.
    const bool deletable = vm.isOwnReview(review) || review->isTutorial();
    const ReviewState state = review->knownState().value_or(ReviewState::draft);
    m_header->setContent(review->title(),
                         ReviewActionArea::compute(state, vm.currentUserRole(), vm.currentReviewerStatus(), deletable));
    m_actionError->setVisible(vm.actionError().has_value());
    m_actionError->titleLabel()->setText(vm.actionError().value_or(QString()));
    // Clamps to the three tabs: 5 becomes 2 and -1 becomes 0.
    const int tab = qBound(0, vm.selectedTabIndex(), 2);
    m_tabs->setSelectedIndex(tab);
    m_tabStack->setCurrentIndex(tab);
    // All three tabs are refreshed on every render, not only the one shown.
    renderFiles();
    renderComments();
    renderPeople();
}

void ReviewView::renderFiles()
{
    ReviewViewModel *vm = m_viewModel;
    ReviewFilesTab::Content content;
    // One column per review commit. A review without commits but with files gets a single "Staged"
    // column with an empty sha. Otherwise there are no columns at all.
    if (!vm->reviewCommits().isEmpty()) {
        for (const ParseReviewCommitPtr &row : vm->reviewCommits()) {
            MatrixColumn column;
            column.commitSha = row->hash();
            column.label = ReviewCards::shortHash(column.commitSha);
            // The tooltip is filled only when the commit's details are already in the model's map.
            const auto details = vm->commitsByHash().constFind(column.commitSha);
            if (details != vm->commitsByHash().constEnd())
                column.tooltip = commitTooltip(*details);
            content.columns.append(column);
        }
    } else if (vm->isCommitlessReview() && !vm->matrixFiles().isEmpty()) {
        content.columns.append(MatrixColumn{QString(), QStringLiteral("Staged"), std::nullopt});
    }
    // Without columns no file rows are given, so an empty matrix shows no files.
    content.files = content.columns.isEmpty() ? QStringList() : vm->matrixFiles();
    QPointer<ReviewViewModel> model(vm);
    // Both callbacks go through the QPointer and return nullptr or empty counts once the model is
    // gone.
    content.getFile = [model](const QString &sha, const QString &path) -> const CommitFile * {
        return model ? model->getFileForCommit(sha, path) : nullptr;
    };
    content.selectedCell = vm->selectedCell();
    content.counts = [model](const QString &sha, const QString &path) {
        const CellCounts counts = model ? model->cellCounts(sha, path) : CellCounts();
        // The pair is (comments, defects).
        return std::pair<int, int>(counts.comments, counts.defects);
    };
    content.canAddCommits = vm->canAddCommits();
    if (const std::optional<MatrixCell> &cell = vm->selectedCell()) {
        DiffPanel::Parameters diff;
        // The panel takes a new file object for another file and drops the open comment and
        // the scroll position with it: the same cell keeps its object across renders.
        if (!m_shownFile || m_shownFileCommit != cell->commitSha || *m_shownFile != cell->file) {
            m_shownFile = std::make_shared<const CommitFile>(cell->file);
            m_shownFileCommit = cell->commitSha;
        }
        diff.selectedFile = m_shownFile;
        diff.diffLines = vm->diffLines();
        diff.comments = vm->inlineCommentsForCurrentCell();
        diff.showInlineComments = vm->showInlineAnnotations();
        diff.onToggleInlineComments = [model] {
            if (model)
                model->toggleInlineAnnotations();
        };
        diff.viewMode = vm->viewMode();
        // Captures this for start; the model is still checked before use.
        diff.onViewModeChanged = [this, model](DiffViewMode mode) {
            if (model)
                start(model->setViewMode(mode), QStringLiteral("view mode"));
        };
        diff.canShowFullContext = vm->canShowFullContext();
        diff.isLoadingFullContext = vm->isLoadingFullContent();
        diff.fullContextLines = vm->fullContextLines();
        // Without permission to annotate, both submit callbacks stay empty.
        if (vm->canAddAnnotation()) {
            // Plain lambdas around free coroutines: the panel replaces these functions on every
            // update, which must not take a running post's state with it.
            diff.onSubmitComment = [model](const DiffLine &line, const QString &body, bool isDefect) {
                // The line, body and defect flag are copied into the post function, so the
                // coroutine does not depend on the panel's arguments.
                return submitComment(model, [line, body, isDefect](ReviewViewModel &vm) {
                    return vm.postInlineAnnotation(line, body, isDefect);
                });
            };
            diff.onSubmitFullContextComment = [model](const FullContextLine &line, const QString &body, bool isDefect) {
                return submitComment(model, [line, body, isDefect](ReviewViewModel &vm) {
                    return vm.postFullContextAnnotation(line, body, isDefect);
                });
            };
        }
        content.diff = std::move(diff);
    }
    m_files->setContent(std::move(content));
}

void ReviewView::renderComments()
{
    // The cards follow the view model's rows by themselves; here the box and the banner.
    const ReviewViewModel &vm = *m_viewModel;
    ReviewCommentsTab::Content content;
    // Each field is copied straight from the model's getters.
    content.deleteFailed = vm.deleteAnnotationError().has_value();
    content.canAdd = vm.canAddAnnotation();
    content.posting = vm.isPostingAnnotation();
    content.postError = vm.annotationError();
    m_comments->setContent(std::move(content));
}

void ReviewView::renderPeople()
{
    const ReviewViewModel &vm = *m_viewModel;
    ReviewPeopleTab::Content content;
    // Equal lists make ReviewPeopleTab keep its existing cards.
    content.people = vm.participantCards();
    content.agents = vm.agentCards();
    content.runAgents = vm.runAgentsState();
    content.runError = vm.agentRunError();
    m_people->setContent(std::move(content));
}

QCoro::Task<> ReviewView::addReview()
{
    QPointer<ReviewView> self(this);
    // Looks up the repository row by sanitized URL. If there is none, or the view went during the
    // lookup, no dialog opens.
    const QString url = ParseService::sanitizeUrl(m_viewModel->repository().url);
    const ParseRepositoryPtr row = co_await m_parse.findRepositoryByUrl(url);
    if (!self || !row)
        co_return;
    const std::optional<Account> account = m_viewModel->account();
    const Repository repository = m_viewModel->repository();
    const std::optional<AddReviewResult> result =
        co_await m_dialogs.showAddReviewDialog(this, account, row, repository);
    // A cancelled dialog, or a result with no review, changes nothing.
    if (!self || !result || !result->review)
        co_return;
    m_viewModel->onReviewCreated(result->review);
}

QCoro::Task<> ReviewView::runCommand(ReviewActionArea::Command command)
{
    using Command = ReviewActionArea::Command;
    ReviewViewModel *vm = m_viewModel;
    // Most commands call the model directly. Abandon and delete first ask for confirmation, and
    // approve as reviewer first asks for a rating.
    switch (command) {
    case Command::startReview:
        co_await ignoreResult(vm->startReview());
        break;
    case Command::approveReview:
        co_await ignoreResult(vm->approveReview());
        break;
    case Command::submitRework:
        co_await ignoreResult(vm->submitRework());
        break;
    case Command::requestRework:
        co_await ignoreResult(vm->requestRework());
        break;
    case Command::abandonReview:
        co_await confirmAbandon();
        break;
    case Command::startReviewing:
        co_await ignoreResult(vm->startReviewingAsReviewer());
        break;
    case Command::approveAsReviewer:
        co_await approveAsReviewer();
        break;
    case Command::requestChanges:
        co_await ignoreResult(vm->requestChangesAsReviewer());
        break;
    case Command::deleteReview: {
        // Deletes the review selected when the command runs; with none selected, nothing happens.
        const ParseReviewPtr review = vm->selectedReview();
        if (review)
            co_await confirmDeleteReview(review);
        break;
    }
    }
}

QCoro::Task<bool> ReviewView::confirmed(ReviewAlert alert)
{
    QPointer<ReviewView> self(this);
    // The alert's answer is awaited, and the view may be destroyed meanwhile.
    const bool yes = co_await m_alert(this, std::move(alert));
    // False as well when the view went while the alert was up: nothing of it may be touched.
    co_return yes && !self.isNull();
}

QCoro::Task<> ReviewView::confirmDeleteReview(ParseReviewPtr review)
{
    ReviewAlert alert{DiffIconShape::trash, QStringLiteral("Delete review"),
                      QStringLiteral("Are you sure you want to delete this review? This action cannot be undone."),
                      QStringLiteral("Delete")};
    // The model deletes only after a yes from a view that still exists.
    if (co_await confirmed(std::move(alert)))
        co_await m_viewModel->deleteReview(review);
}

QCoro::Task<> ReviewView::confirmAbandon()
{
    ReviewAlert alert{DiffIconShape::warningTriangle, QStringLiteral("Abandon Review"),
                      QStringLiteral("Are you sure you want to abandon this review? This action cannot be undone."),
                      QStringLiteral("Abandon")};
    if (co_await confirmed(std::move(alert)))
        co_await ignoreResult(m_viewModel->abandonReview());
}

QCoro::Task<> ReviewView::approveAsReviewer()
{
    QPointer<ReviewView> self(this);
    // A cancelled rating dialog gives no value and ends the command.
    const std::optional<int> rating = co_await m_dialogs.showAddRatingDialog(this);
    if (!self || !rating)
        co_return;
    co_await ignoreResult(m_viewModel->approveAsReviewer(*rating));
}

QCoro::Task<> ReviewView::addCommits()
{
    QPointer<ReviewView> self(this);
    // The hashes already in the review are passed to the dialog.
    QSet<QString> existing;
    for (const ParseReviewCommitPtr &row : m_viewModel->reviewCommits())
        existing.insert(row->hash());
    const std::optional<Account> account = m_viewModel->account();
    const Repository repository = m_viewModel->repository();
    const std::optional<QStringList> hashes =
        co_await m_dialogs.showAddCommitsDialog(this, account, existing, repository);
    // A cancelled dialog or an empty selection adds nothing.
    if (!self || !hashes || hashes->isEmpty())
        co_return;
    try {
        co_await m_viewModel->addCommits(*hashes);
    } catch (...) {
        // The rows saved before the failure show in the matrix; there is nothing more to say.
        viewLog().warning(QStringLiteral("Adding commits failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> ReviewView::postComment(QString text)
{
    // Whitespace-only text such as "  " is ignored, as is a send while another post is in flight.
    if (text.trimmed().isEmpty() || m_viewModel->isPostingAnnotation())
        co_return;
    QPointer<ReviewView> self(this);
    const bool posted = co_await m_viewModel->postAnnotation(text);
    // A failed post keeps what was typed, with the reason above the box.
    if (self && posted)
        m_comments->clearText();
}

QCoro::Task<> ReviewView::confirmDeleteAnnotation(QString annotationId)
{
    ParseReviewAnnotationPtr annotation;
    // Finds the annotation by id; if it is gone, no alert is shown.
    for (const ParseReviewAnnotationPtr &row : m_viewModel->annotations())
        if (row->objectId() == annotationId)
            annotation = row;
    if (!annotation)
        co_return;
    ReviewAlert alert{DiffIconShape::trash, QStringLiteral("Delete comment"),
                      QStringLiteral("Are you sure you want to delete this comment?"), QStringLiteral("Delete")};
    if (co_await confirmed(std::move(alert)))
        co_await m_viewModel->deleteAnnotation(annotation);
}

QCoro::Task<> ReviewView::restartAgent(QString reviewAgentId)
{
    ParseReviewAgentPtr run;
    // Finds the agent run by id; if it is gone, nothing happens.
    for (const ParseReviewAgentPtr &row : m_viewModel->reviewAgents())
        if (row->objectId() == reviewAgentId)
            run = row;
    if (!run)
        co_return;
    QPointer<ReviewView> self(this);
    // When the model returns a message, it is shown in a one-button alert titled "Cannot restart
    // agent"; no message means nothing to show.
    const std::optional<QString> message = co_await m_viewModel->restartAgent(run);
    if (!self || !message)
        co_return;
    ReviewAlert alert{DiffIconShape::warningTriangle, QStringLiteral("Cannot restart agent"), *message,
                      QStringLiteral("OK"), true};
    // The alert is awaited only so it stays up until closed; its result is not used.
    const bool closed = co_await m_alert(this, alert);
    Q_UNUSED(closed);
}
