#pragma once

#include "core/models/comment.h"
#include "core/models/commit_file.h"
#include "core/models/diff_line_list.h"
#include "core/models/diff_view_mode.h"
#include "core/models/full_context_line.h"

#include <QDateTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class DiffCommentInput;
class DiffLinesView;
class DiffPanelHeader;
class EmptyStatePage;
class ProgressCircle;
class QStackedLayout;

// One changed file: a header with its name, directory, change counts, the comment pill and the
// view menu, and below it the parsed patch or the whole file, with the comments on their lines
// (markers in the gutter, or cards under the lines) and a comment input that opens under a
// line that can take a comment. The panel holds no services: the screen passes the data and the callbacks through
// setParameters() on every render.
//
// A submit is tagged with the file, the view and the line it was made on; when it completes
// after the user has moved on, the input open elsewhere is left alone. A failed submit keeps
// the input open with its text and shows the error under it.
class DiffPanel : public QWidget {
    Q_OBJECT
public:
    using OnSubmitComment = std::function<QCoro::Task<>(const DiffLine &line, const QString &body, bool isDefect)>;
    using OnSubmitFullContextComment =
        std::function<QCoro::Task<>(const FullContextLine &line, const QString &body, bool isDefect)>;

    struct Parameters {
        // Another object, even with equal content, is another file: the inputs close and both
        // views scroll back to the top. None shows the empty state.
        std::shared_ptr<const CommitFile> selectedFile;
        DiffLineList diffLines;
        // Only those whose path is the file's name are used.
        QList<Comment> comments;
        bool showInlineComments = false;
        std::function<void()> onToggleInlineComments;
        // None hides the add-comment buttons of the diff view.
        OnSubmitComment onSubmitComment;
        DiffViewMode viewMode = DiffViewMode::diff;
        std::function<void(DiffViewMode mode)> onViewModeChanged;
        bool canShowFullContext = false;
        bool isLoadingFullContext = false;
        QList<FullContextLine> fullContextLines;
        // None hides the add-comment buttons of the whole-file view; with it, the lines that the
        // patch shows (FullContextLine::inPatch) offer one.
        OnSubmitFullContextComment onSubmitFullContextComment;
    };

    static constexpr int kNoFileIconSize = 64;
    static constexpr int kNoFileGap = 16;
    static constexpr int kStateIconSize = 48;
    static constexpr int kStateGap = 12;

    explicit DiffPanel(QWidget *parent = nullptr);
    explicit DiffPanel(Parameters parameters, QWidget *parent = nullptr);
    ~DiffPanel() override;

    void setParameters(Parameters parameters);
    const Parameters &parameters() const { return m_parameters; }

    // The time comment ages are counted to; the system clock unless a test fixes it.
    void setClock(std::function<QDateTime()> clock);

    // State of the open inputs, shared by both views: one text and one defect flag.
    std::optional<int> commentingLineIndex() const { return m_commentingLineIndex; }
    std::optional<int> commentingFullContextIndex() const { return m_commentingFullContextIndex; }
    bool isSubmitting() const { return m_isSubmitting; }
    QString commentText() const;
    bool isDefect() const;

    // What a user does in the panel, for screens that drive it and for tests.
    void openInput(DiffViewMode view, int line);
    void cancelInput();
    // Posts the text of the input open in the view shown; nothing without a callback, an open
    // input or a text besides white space.
    QCoro::Task<> submit();

    DiffPanelHeader *header() const { return m_header; }
    DiffLinesView *linesView() const { return m_lines; }
    DiffCommentInput *input() const { return m_input; }
    // The content shown: an empty state, the progress circle or the lines.
    QWidget *currentContent() const;
    EmptyStatePage *noFileState() const { return m_noFile; }
    EmptyStatePage *noDiffState() const { return m_noDiff; }
    EmptyStatePage *noContentState() const { return m_noContent; }
    QWidget *loadingState() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct SubmitTag {
        quint64 file = 0;
        DiffViewMode view = DiffViewMode::diff;
        int line = 0;
        quint64 serial = 0;
    };

    void render();
    std::optional<int> &openIndex(DiffViewMode view);
    void closeInput(DiffViewMode view);
    void finishSubmit(const SubmitTag &tag, const std::optional<QString> &failure);

    Parameters m_parameters;
    std::optional<int> m_commentingLineIndex;
    std::optional<int> m_commentingFullContextIndex;
    bool m_isSubmitting = false;
    // The failed submit whose error shows, and where.
    std::optional<SubmitTag> m_errorTag;
    QString m_errorText;
    quint64 m_fileSerial = 0;
    quint64 m_submitSerial = 0;

    DiffPanelHeader *m_header;
    QWidget *m_headerLine;
    QStackedLayout *m_content;
    EmptyStatePage *m_noFile;
    EmptyStatePage *m_noDiff;
    EmptyStatePage *m_noContent;
    QWidget *m_loading;
    DiffLinesView *m_lines;
    DiffCommentInput *m_input;
};
