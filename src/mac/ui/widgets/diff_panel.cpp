/*
 * Drives the diff panel from the screen's Parameters. setParameters stores them, and render pushes
 * them into the header, the lines view and the one shared comment input, then picks the page of
 * the stacked content. The input's state lives here: the open line of each view, the submitting
 * flag and the error tag. openInput, cancelInput and finishSubmit change that state and then call
 * render so the widgets follow. submit copies what it needs, marks the panel as submitting and
 * awaits the screen's callback; finishSubmit then uses the file and submit serials to keep a late
 * result from touching an input the user has moved away from.
 */
#include "mac/ui/widgets/diff_panel.h"

#include "core/errors/exception.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_comment_anchors.h"
#include "core/utils/screen_callback.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_comment_input.h"
#include "mac/ui/widgets/diff_lines_view.h"
#include "mac/ui/widgets/diff_panel_header.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/painted_view.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Width of the outline drawn round the panel, passed with the device pixel ratio to hairline().
constexpr qreal kBorder = 0.5;

// A function-local static, so the logger is built on first use and shared by the failed submits of
// every panel.
const Logger &panelLogger()
{
    static const Logger logger("korvalen.diff");
    return logger;
}

// finishSubmit uses this to check whether the other view still has an input open.
DiffViewMode otherView(DiffViewMode view)
{
    return view == DiffViewMode::diff ? DiffViewMode::fullContext : DiffViewMode::diff;
}

// The page shown while the whole file loads: a progress circle kept in the vertical middle by
// equal stretches above and below it.
QWidget *loadingPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new ProgressCircle, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

DiffPanel::DiffPanel(QWidget *parent) : DiffPanel(Parameters(), parent) {}

DiffPanel::DiffPanel(Parameters parameters, QWidget *parent)
    : QWidget(parent)
    , m_header(new DiffPanelHeader)
    , m_headerLine(new SeparatorLine)
    , m_noFile(new EmptyStatePage(DiffIconShape::document, kNoFileIconSize, kNoFileGap,
                                  QStringLiteral("Select a file to view diff")))
    , m_noDiff(new EmptyStatePage(DiffIconShape::document, kStateIconSize, kStateGap,
                                  QStringLiteral("No diff available"),
                                  QStringLiteral("Binary file or too large to display")))
    , m_noContent(new EmptyStatePage(DiffIconShape::document, kStateIconSize, kStateGap,
                                     QStringLiteral("Unable to load file content"),
                                     QStringLiteral("The file may be binary or too large")))
    , m_loading(loadingPage())
    , m_lines(new DiffLinesView)
    , m_input(new DiffCommentInput)
{
    // The 1-pixel margins keep the children off the outline that paintEvent draws along the edges.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_headerLine);
    auto *content = new QWidget;
    m_content = new QStackedLayout(content);
    // render picks a page by widget, not by index, so this order only decides which page is
    // current before the first render.
    for (QWidget *page : {static_cast<QWidget *>(m_noFile), static_cast<QWidget *>(m_noDiff),
                          static_cast<QWidget *>(m_noContent), m_loading, static_cast<QWidget *>(m_lines)})
        m_content->addWidget(page);
    column->addWidget(content, 1);
    // The lines view places the one shared input under the open line of whichever view is shown.
    m_lines->setInput(m_input);

    // The pill only forwards the click; the screen decides, and its next Parameters carry the new
    // showInlineComments.
    connect(m_header, &DiffPanelHeader::pillClicked, this, [this] {
        if (m_parameters.onToggleInlineComments)
            callScreen("The comment toggle", m_parameters.onToggleInlineComments);
    });
    connect(m_header, &DiffPanelHeader::viewModeChosen, this, [this](DiffViewMode mode) {
        if (m_parameters.onViewModeChanged)
            callScreen("The view menu", m_parameters.onViewModeChanged, mode);
        // The menu shows the mode the screen passes, whether or not it took the choice.
        m_header->setViewMenu(m_parameters.canShowFullContext, m_parameters.viewMode);
    });
    connect(m_lines, &DiffLinesView::addCommentRequested, this, &DiffPanel::openInput);
    connect(m_input, &DiffCommentInput::cancelRequested, this, &DiffPanel::cancelInput);
    // submit() returns a task that nothing here awaits; startDetached is given the failure message
    // and this file's logger.
    connect(m_input, &DiffCommentInput::submitRequested, this,
            [this] { startDetached(submit(), QStringLiteral("Failed to post the comment"), panelLogger()); });

    // The stored Parameters start with no file, so a non-null file here counts as new: the serial
    // is bumped and the view scrolls to the top.
    setParameters(std::move(parameters));
}

DiffPanel::~DiffPanel() = default;

void DiffPanel::setClock(std::function<QDateTime()> clock)
{
    m_lines->setClock(std::move(clock));
}

QString DiffPanel::commentText() const
{
    return m_input->text();
}

bool DiffPanel::isDefect() const
{
    return m_input->isDefect();
}

QWidget *DiffPanel::currentContent() const
{
    return m_content->currentWidget();
}

// A reference, so callers set or reset the open line of either view in place.
std::optional<int> &DiffPanel::openIndex(DiffViewMode view)
{
    return view == DiffViewMode::diff ? m_commentingLineIndex : m_commentingFullContextIndex;
}

void DiffPanel::setParameters(Parameters parameters)
{
    // Pointers are compared, not content: the same file passed again in a new shared_ptr counts as
    // a new file.
    const bool newFile = parameters.selectedFile.get() != m_parameters.selectedFile.get();
    m_parameters = std::move(parameters);
    if (newFile) {
        // After this bump, a submit still running for the old file fails the file check in
        // finishSubmit, so its result no longer clears the flag or closes an input.
        ++m_fileSerial;
        m_commentingLineIndex.reset();
        m_commentingFullContextIndex.reset();
        // Cleared so the new file's input does not stay in its submitting state while an old
        // submit finishes.
        m_isSubmitting = false;
        m_errorTag.reset();
        m_input->setText(QString());
        m_input->setDefect(false);
    }
    render();
    // Scrolled after render, so the new lines are already set when the view goes to the top.
    if (newFile)
        m_lines->scrollToTop();
}

void DiffPanel::render()
{
    const Parameters &p = m_parameters;
    const CommitFile *file = p.selectedFile.get();
    m_header->setVisible(file);
    m_headerLine->setVisible(file);
    const QString path = file ? file->filename : QString();
    if (file) {
        m_header->setFile(file->filename);
        m_header->setCounts(file->additions, file->deletions);
        // path is empty when there is no file; with a file, only the comments on that path are
        // counted.
        m_header->setComments(DiffCommentAnchors::countOnFile(p.comments, path), p.showInlineComments);
        m_header->setViewMenu(p.canShowFullContext, p.viewMode);
    }

    // Both views get their lines on every render, so switching the mode needs no new data.
    m_lines->setDiffLines(p.diffLines);
    m_lines->setFullContextLines(p.fullContextLines);
    m_lines->setComments(p.comments, path);
    m_lines->setShowInlineComments(p.showInlineComments);
    // Whether a submit callback is present decides whether that view shows add buttons.
    m_lines->setCanComment(DiffViewMode::diff, bool(p.onSubmitComment));
    m_lines->setCanComment(DiffViewMode::fullContext, bool(p.onSubmitFullContextComment));
    m_lines->setOpenInput(DiffViewMode::diff, m_commentingLineIndex);
    m_lines->setOpenInput(DiffViewMode::fullContext, m_commentingFullContextIndex);
    m_lines->setMode(p.viewMode);

    // No file shows m_noFile. The whole-file view shows the progress page while loading,
    // m_noContent when it has no lines, else the lines. The diff view shows m_noDiff when the file
    // has no patch or an empty one.
    QWidget *page = m_lines;
    if (!file)
        page = m_noFile;
    else if (p.viewMode == DiffViewMode::fullContext)
        page = p.isLoadingFullContext      ? m_loading
            : p.fullContextLines.isEmpty() ? static_cast<QWidget *>(m_noContent)
                                           : m_lines;
    else if (!file->patch || file->patch->isEmpty())
        page = m_noDiff;
    m_content->setCurrentWidget(page);

    m_input->setSubmitting(m_isSubmitting);
    const std::optional<int> open = openIndex(p.viewMode);
    const bool errorHere =
        m_errorTag && m_errorTag->file == m_fileSerial && m_errorTag->view == p.viewMode && open == m_errorTag->line;
    m_input->setError(errorHere ? std::optional<QString>(m_errorText) : std::nullopt);
    // Applied now rather than on the next layout request, so the input is in place before
    // openInput gives it focus.
    m_lines->layoutNow();
}

void DiffPanel::openInput(DiffViewMode view, int line)
{
    // Opening a line, even the one already open, starts from an empty text with the defect flag
    // off; only this view's error is dropped.
    openIndex(view) = line;
    m_input->setText(QString());
    m_input->setDefect(false);
    if (m_errorTag && m_errorTag->view == view)
        m_errorTag.reset();
    render();
    // Focus comes after render, so the input has already been placed under its line.
    m_input->field()->setFocus();
}

// Does not render; each caller renders after it.
void DiffPanel::closeInput(DiffViewMode view)
{
    openIndex(view).reset();
    m_input->setText(QString());
    m_input->setDefect(false);
    if (m_errorTag && m_errorTag->view == view)
        m_errorTag.reset();
}

void DiffPanel::cancelInput()
{
    closeInput(m_parameters.viewMode);
    render();
}

QCoro::Task<> DiffPanel::submit()
{
    // Read before the first co_await, while they still describe the input the user submitted from.
    const DiffViewMode view = m_parameters.viewMode;
    const std::optional<int> index = openIndex(view);
    const QString body = m_input->text();
    const bool isDefect = m_input->isDefect();
    // Nothing is posted without an open line, while a submit runs, or when the text is only white
    // space.
    if (!index || m_isSubmitting || body.trimmed().isEmpty())
        co_return;
    // Copies that live as long as the call: the screen may pass new ones while it runs.
    const OnSubmitComment onDiff = m_parameters.onSubmitComment;
    const OnSubmitFullContextComment onFull = m_parameters.onSubmitFullContextComment;
    const DiffLineList diffLines = m_parameters.diffLines;
    const QList<FullContextLine> fullLines = m_parameters.fullContextLines;
    const bool isDiff = view == DiffViewMode::diff;
    // The lists are the current ones, which may have become shorter since the input was opened; an
    // index past their end posts nothing.
    if (isDiff ? (!onDiff || *index >= diffLines.size()) : (!onFull || *index >= fullLines.size()))
        co_return;

    // The tag records the file serial, the view and the line, and takes the next submit serial so
    // finishSubmit can tell whether a newer submit has started.
    const SubmitTag tag{m_fileSerial, view, *index, ++m_submitSerial};
    m_isSubmitting = true;
    if (m_errorTag && m_errorTag->view == view)
        m_errorTag.reset();
    // Rendered before awaiting, so the input shows its submitting state and this view's old error
    // is gone.
    render();

    // The panel may be destroyed while the callback runs; the guarded pointer is null then.
    QPointer<DiffPanel> self(this);
    std::optional<QString> failure;
    // An exception thrown when the callback is called or while it is awaited becomes the error
    // text.
    try {
        QCoro::Task<> posted =
            isDiff ? onDiff(diffLines.at(*index), body, isDefect) : onFull(fullLines.at(*index), body, isDefect);
        co_await posted;
    } catch (const Exception &error) {
        failure = error.toString();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // With the panel gone, a failure can only be logged.
    if (self)
        self->finishSubmit(tag, failure);
    else if (failure)
        logScreenCallbackFailure("The comment submit", *failure);
}

// Example: a submit made on file serial 3 ends after the screen passed a new file (serial 4). The
// flag is left alone, since setParameters already cleared it, and sameInput is false, so the
// failure is only logged and no input changes.
void DiffPanel::finishSubmit(const SubmitTag &tag, const std::optional<QString> &failure)
{
    // A newer submit, or a new file, owns the flag by now.
    if (tag.serial == m_submitSerial && tag.file == m_fileSerial)
        m_isSubmitting = false;
    // Only the input the submit was made from, still open on its line, is closed or marked.
    const bool sameInput = tag.file == m_fileSerial && openIndex(tag.view) == tag.line;
    // Every failure is logged; only the input it came from keeps the error.
    if (failure) {
        logScreenCallbackFailure("The comment submit", *failure);
        if (sameInput) {
            m_errorTag = tag;
            m_errorText = *failure;
        }
    } else if (sameInput) {
        // The text is shared with the other view's input; leave it when that one is in use.
        if (tag.view == m_parameters.viewMode || !openIndex(otherView(tag.view)))
            closeInput(tag.view);
        else
            openIndex(tag.view).reset();
    }
    render();
}

// Fills with the canvas colour and draws all four edges as a hairline of kBorder.
void DiffPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const MacosThemeData &theme = MacosTheme::of(this);
    painter.fillRect(rect(), theme.canvasColor);
    drawEdges(&painter, QRectF(rect()), Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge,
              theme.separatorColor, hairline(kBorder, devicePixelRatioF()));
}
