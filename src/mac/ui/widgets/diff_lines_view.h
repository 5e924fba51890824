#pragma once

#include "core/models/comment.h"
#include "core/models/diff_line_list.h"
#include "core/models/diff_view_mode.h"
#include "core/models/full_context_line.h"
#include "core/utils/diff_comment_anchors.h"
#include "core/utils/diff_row_layout.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class DiffCommentCard;
class DiffCommentInput;
struct MacosThemeData;

// The lines of the diff panel, painted: the parsed patch or the whole file, one fixed-height row
// a line with its gutter, number and text, and under a line its comment cards and the comment
// input. Both views share the scroll offsets. Only the rows in view are painted and hit-tested;
// where the comments sit is worked out once per change, and a very long line paints only the
// part that is in view. The cards and the input keep to the visible width while the rows scroll
// sideways, so a file with long lines still shows its comments whole.
class DiffLinesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Lines longer than this are painted a slice at a time.
    static constexpr int kSlicedLineLength = 2048;
    static constexpr int kMarkerSize = 12;
    static constexpr int kAddIconSize = 14;

    explicit DiffLinesView(QWidget *parent = nullptr);
    ~DiffLinesView() override;

    void setMode(DiffViewMode mode);
    DiffViewMode mode() const { return m_mode; }
    void setDiffLines(const DiffLineList &lines);
    void setFullContextLines(const QList<FullContextLine> &lines);
    // Only the comments whose path is `path` are placed.
    void setComments(const QList<Comment> &comments, const QString &path);
    void setShowInlineComments(bool show);
    void setCanComment(DiffViewMode mode, bool canComment);
    // The line of each view under which the input is open.
    void setOpenInput(DiffViewMode mode, std::optional<int> line);
    // Placed under the open line of the view shown; the view takes it as its viewport's child.
    void setInput(DiffCommentInput *input);
    // The time the comments' ages are counted to (tests fix it).
    void setClock(std::function<QDateTime()> clock);

    void scrollToTop();
    // Applies the changes made so far now rather than with the next layout request: the scroll
    // ranges and the input's place follow at once.
    void layoutNow() { ensureLayout(); }

    // The view shown: its line count, gutter and layout.
    int lineCount() const;
    int gutterWidth() const;
    qint64 contentWidth() const;
    const DiffRowLayout &rowLayout();
    const DiffCommentAnchors &anchors();
    // A line's row in viewport coordinates.
    QRect lineRect(int line);
    std::optional<int> hoveredLine() const { return m_hovered; }
    // The rows painted by the last paint, for tests and benchmarks.
    int rowsPainted() const { return m_rowsPainted; }

Q_SIGNALS:
    // The add button of a line of the view shown was pressed.
    void addCommentRequested(DiffViewMode mode, int line);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct ViewData;
    struct Metrics;

    ViewData &shown();
    const ViewData &shown() const;
    ViewData &dataOf(DiffViewMode mode);
    void invalidate(bool anchors, bool cards);
    void ensureLayout();
    void computeLayout();
    void updateScrollBars();
    void placeInput();
    int cardWidth() const;
    // Laid out when first asked for; until then a card takes its estimated height.
    const DiffCommentCard &card(int comment);
    int cardHeight(int comment);
    int cardsHeight(int line);
    // Lays out the cards in [top, bottom) of the viewport; true when one of them took another
    // height than the layout gave it.
    bool layOutCardsIn(int top, int bottom);
    void setHovered(std::optional<int> line);
    std::optional<int> rowAt(QPoint point);
    bool overAddButton(QPoint point);
    // The add button is offered there: comments are taken, and the line is no hunk header
    // (diff view) or is one the patch shows (whole-file view).
    bool canCommentOn(int line) const;

    void paintRow(QPainter &painter, int line, int top, const MacosThemeData &theme, const Metrics &metrics);
    void paintText(QPainter &painter, int x, int baseline, QStringView text, int viewportWidth,
                   const Metrics &metrics) const;
    int paintCards(QPainter &painter, int line, int top, const MacosThemeData &theme);
    QImage avatarFor(const Comment &comment);

    std::unique_ptr<ViewData> m_diff;
    std::unique_ptr<ViewData> m_full;
    DiffViewMode m_mode = DiffViewMode::diff;
    QList<Comment> m_comments;
    QString m_path;
    bool m_showInline = false;
    QPointer<DiffCommentInput> m_input;
    std::function<QDateTime()> m_clock;

    // Cards laid out at m_cardWidth, by comment index.
    QHash<int, std::shared_ptr<DiffCommentCard>> m_cards;
    QList<int> m_estimates; // by comment index, -1 until estimated
    int m_cardWidth = -1;
    QSet<QString> m_avatarsAsked;

    std::optional<int> m_hovered;
    bool m_layoutPending = false;
    int m_rowsPainted = 0;
    std::unique_ptr<Metrics> m_metrics;
};
