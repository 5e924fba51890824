/*
 * A scroll area that paints the lines of either a patch or a whole file, with comment cards and
 * one comment input inserted as blocks below their lines. Each mode keeps its own ViewData (lines,
 * measures, comment anchors, row layout, open input line), and only the shown mode is laid out.
 * Setters mark pieces stale through invalidate(), which repaints and posts at most one
 * LayoutRequest; event() answers it with ensureLayout(), which lays out, sets the scroll ranges
 * and places the input, in that order. Painting lays out lazily, swaps estimated card heights for
 * real ones in view, and the marker column offers an add button that emits addCommentRequested.
 */
#include "mac/ui/widgets/diff_lines_view.h"

#include "core/utils/comment_age.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_panel_geometry.h"
#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_colors.h"
#include "mac/ui/widgets/diff_comment_card.h"
#include "mac/ui/widgets/diff_comment_input.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/network_image_cache.h"
#include "mac/ui/widgets/painted_view.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

using Geometry = DiffPanelGeometry;
constexpr int kRowHeight = Geometry::kRowHeight;
// Space kept on each side of the line number inside the gutter column.
constexpr int kNumberPadding = 4;
constexpr int kFontSize = 13;
// Characters drawn beyond each edge of the visible part of a long line, so that glyphs cut by the
// edges still show.
constexpr int kSliceMargin = 8;

const QString &addCommentTip()
{
    static const QString text = QStringLiteral("Add a comment");
    return text;
}

QFont codeFont()
{
    return MacosTypography::monospaced(kFontSize);
}

// A view of text as a QString without a copy; the text outlives the call it is passed to.
QString borrowed(QStringView text)
{
    // The returned string does not own its characters, so it must not be kept past the call it is
    // passed to.
    return QString::fromRawData(text.data(), text.size());
}

// A comment card's avatar in device pixels.
QSize avatarSize(const QWidget *viewport)
{
    // Doubled from the radius, then scaled by the screen's ratio: at ratio 2 the image has twice
    // the logical side in each direction.
    const int side = 2 * DiffCommentCard::kAvatarRadius;
    return QSize(side, side) * viewport->devicePixelRatioF();
}

// The QPointer turns null if the viewport is destroyed during the await; then, or when the load
// gives no image, nothing is repainted. Otherwise the repaint lets avatarFor find the image in the
// cache.
QCoro::Task<> loadAvatar(QPointer<QWidget> viewport, QUrl url)
{
    const QImage image = co_await NetworkImageCache::instance().load(url, avatarSize(viewport));
    if (viewport && !image.isNull())
        viewport->update();
}

const Logger &viewLogger()
{
    static const Logger logger("korvalen.diff");
    return logger;
}

} // namespace

// Measures taken from the code font: the width of 'M' serves as the width of every character, and
// the baseline centres the font's height in a row, e.g. a row of 20 with height 16 and ascent 12
// gives (20 - 16) / 2 + 12 = 14.
struct DiffLinesView::Metrics {
    QFont font = codeFont();
    qreal advance = 8;
    int baseline = 14;

    Metrics()
    {
        const QFontMetricsF metrics(font);
        advance = metrics.horizontalAdvance(QLatin1Char('M'));
        baseline = qRound((kRowHeight - metrics.height()) / 2 + metrics.ascent());
    }
};

// Everything one mode needs; the anchors and layout are caches, trusted only while their valid
// flags are set.
struct DiffLinesView::ViewData {
    explicit ViewData(bool diff) : isDiff(diff) {}

    int count() const { return int(isDiff ? diffLines.size() : fullLines.size()); }

    void measure()
    {
        // Called whenever the lines are replaced: the gutter grows with the largest line number,
        // and the content width adds the longest line to it.
        const qint64 largest = isDiff ? Geometry::largestLineNumber(diffLines) : Geometry::largestLineNumber(fullLines);
        const qsizetype longest = isDiff ? Geometry::longestContent(diffLines) : Geometry::longestContent(fullLines);
        gutter = Geometry::gutterWidth(largest);
        contentWidth = Geometry::contentWidth(gutter, longest);
    }

    int inputIndent() const { return isDiff ? Geometry::kCardIndent : Geometry::kFullContextInputIndent; }

    bool isDiff;
    DiffLineList diffLines;
    QList<FullContextLine> fullLines;
    // Until measure() runs, the widths are those of an empty list.
    int gutter = Geometry::gutterWidth(0);
    qint64 contentWidth = Geometry::contentWidth(Geometry::gutterWidth(0), 0);
    DiffCommentAnchors anchors;
    bool anchorsValid = false;
    DiffRowLayout layout;
    bool layoutValid = false;
    bool canComment = false;
    // The line under which the comment input is open, if any.
    std::optional<int> openLine;
};

DiffLinesView::DiffLinesView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_diff(std::make_unique<ViewData>(true))
    , m_full(std::make_unique<ViewData>(false))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_metrics(std::make_unique<Metrics>())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse tracking sends moves without a pressed button, which the hover of the add button
    // needs.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills the whole dirty area itself, so Qt need not erase it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kRowHeight);
    horizontalScrollBar()->setSingleStep(kRowHeight);
}

DiffLinesView::~DiffLinesView() = default;

DiffLinesView::ViewData &DiffLinesView::dataOf(DiffViewMode mode)
{
    return mode == DiffViewMode::diff ? *m_diff : *m_full;
}

DiffLinesView::ViewData &DiffLinesView::shown()
{
    return dataOf(m_mode);
}

const DiffLinesView::ViewData &DiffLinesView::shown() const
{
    // Repeats dataOf because dataOf is not const.
    return m_mode == DiffViewMode::diff ? *m_diff : *m_full;
}

void DiffLinesView::setMode(DiffViewMode mode)
{
    if (mode == m_mode)
        return;
    // The hovered index belongs to the rows of the old mode, so it is dropped; the posted layout
    // request lays out the new mode.
    m_mode = mode;
    m_hovered.reset();
    invalidate(false, false);
}

void DiffLinesView::setDiffLines(const DiffLineList &lines)
{
    // A patch parses to the same lines every time: the same text (shared, not copied) and count
    // are the same lines, which spares comparing a million of them on every render.
    const DiffLineList &current = m_diff->diffLines;
    // An empty text never counts as shared, so it always falls back to the full comparison.
    const bool sameText = !lines.text().isEmpty() && lines.text().constData() == current.text().constData();
    if (sameText ? lines.size() == current.size() : lines == current)
        return;
    m_diff->diffLines = lines;
    // New lines change the widths, the anchors and the rows; the hover is dropped only when this
    // mode is shown, since its index may now be past the end.
    m_diff->measure();
    m_diff->anchorsValid = false;
    m_diff->layoutValid = false;
    if (m_mode == DiffViewMode::diff)
        m_hovered.reset();
    invalidate(false, false);
}

void DiffLinesView::setFullContextLines(const QList<FullContextLine> &lines)
{
    if (lines == m_full->fullLines)
        return;
    m_full->fullLines = lines;
    m_full->measure();
    m_full->anchorsValid = false;
    m_full->layoutValid = false;
    if (m_mode == DiffViewMode::fullContext)
        m_hovered.reset();
    invalidate(false, false);
}

void DiffLinesView::setComments(const QList<Comment> &comments, const QString &path)
{
    // The path takes part in anchoring, and comment indexes change with the list, so both modes
    // lose their anchors and every cached card and estimate is dropped.
    if (path == m_path && comments == m_comments)
        return;
    m_comments = comments;
    m_path = path;
    invalidate(true, true);
}

void DiffLinesView::setShowInlineComments(bool show)
{
    if (show == m_showInline)
        return;
    m_showInline = show;
    // The card blocks of both modes depend on this flag.
    m_diff->layoutValid = false;
    m_full->layoutValid = false;
    invalidate(false, false);
}

void DiffLinesView::setCanComment(DiffViewMode mode, bool canComment)
{
    ViewData &data = dataOf(mode);
    if (data.canComment == canComment)
        return;
    data.canComment = canComment;
    // The layout does not change; only the hovered row shows the add button, so only it is
    // repainted.
    if (mode == m_mode && m_hovered)
        viewport()->update(lineRect(*m_hovered));
}

void DiffLinesView::setOpenInput(DiffViewMode mode, std::optional<int> line)
{
    ViewData &data = dataOf(mode);
    if (data.openLine == line)
        return;
    data.openLine = line;
    // The input is a block in the layout, so opening, moving or closing it relays out that mode.
    data.layoutValid = false;
    invalidate(false, false);
}

void DiffLinesView::setInput(DiffCommentInput *input)
{
    // A null input only clears the pointer. Otherwise the viewport becomes its Qt parent, so it
    // scrolls with the rows; it stays hidden until placeInput finds an open line.
    m_input = input;
    if (!input)
        return;
    input->setParent(viewport());
    input->hide();
    connect(input, &DiffCommentInput::heightChanged, this, [this] {
        // A new input height changes the size of its block in both modes.
        m_diff->layoutValid = false;
        m_full->layoutValid = false;
        invalidate(false, false);
    });
    invalidate(false, false);
}

void DiffLinesView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // The repaint formats the card ages against the new clock.
    viewport()->update();
}

void DiffLinesView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

// `anchors` drops the anchors of both modes; the layouts are dropped too whenever blocks may exist
// (cards shown or an input open), since their heights may have changed. With neither, the layout
// is plain rows and stays valid. `cards` clears the card cache and the estimates. m_layoutPending
// keeps repeated calls to one posted request.
void DiffLinesView::invalidate(bool anchors, bool cards)
{
    for (ViewData *data : {m_diff.get(), m_full.get()}) {
        if (anchors)
            data->anchorsValid = false;
        if (anchors || cards || m_showInline || data->openLine)
            data->layoutValid = false;
    }
    if (cards) {
        m_cards.clear();
        m_estimates.clear();
    }
    if (!m_layoutPending) {
        m_layoutPending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    viewport()->update();
}

int DiffLinesView::lineCount() const
{
    return shown().count();
}

int DiffLinesView::gutterWidth() const
{
    return shown().gutter;
}

qint64 DiffLinesView::contentWidth() const
{
    return shown().contentWidth;
}

// Non-const because both may lay out first.
const DiffRowLayout &DiffLinesView::rowLayout()
{
    ensureLayout();
    return shown().layout;
}

const DiffCommentAnchors &DiffLinesView::anchors()
{
    ensureLayout();
    return shown().anchors;
}

int DiffLinesView::cardWidth() const
{
    // Cards are built and estimated for this width; a change of it drops them all.
    return viewport()->width() - Geometry::kCardIndent;
}

// Built on first use for the comment at that index of m_comments, which must be in range. A new
// card width drops every card and estimate first, since heights depend on width.
const DiffCommentCard &DiffLinesView::card(int comment)
{
    const int width = cardWidth();
    if (width != m_cardWidth) {
        m_cards.clear();
        m_estimates.clear();
        m_cardWidth = width;
    }
    auto it = m_cards.find(comment);
    if (it == m_cards.end())
        it = m_cards.insert(comment,
                            std::make_shared<DiffCommentCard>(m_comments.at(comment), width, MacosTheme::of(this)));
    return **it;
}

// A built card gives its real height; otherwise an estimate, cached per comment index, with -1 as
// not yet estimated. A list whose length differs from the comment count is replaced, which also
// resets every estimate.
int DiffLinesView::cardHeight(int comment)
{
    if (cardWidth() != m_cardWidth) {
        m_cards.clear();
        m_estimates.clear();
        m_cardWidth = cardWidth();
    }
    if (const auto it = m_cards.constFind(comment); it != m_cards.cend())
        return (*it)->height();
    // Estimated once per width: a relayout asks for every card's height.
    if (m_estimates.size() != m_comments.size())
        m_estimates = QList<int>(m_comments.size(), -1);
    int &estimate = m_estimates[comment];
    if (estimate < 0)
        estimate = DiffCommentCard::estimatedHeight(m_comments.at(comment), m_cardWidth, MacosTheme::of(this));
    return estimate;
}

int DiffLinesView::cardsHeight(int line)
{
    // Without inline cards the input sits directly under its row.
    if (!m_showInline)
        return 0;
    int height = 0;
    for (int comment : shown().anchors.commentsOn(line))
        height += cardHeight(comment);
    return height;
}

// Builds the cards of the lines whose tops fall between `top` and `bottom` in viewport coordinates
// and compares each real height with the one the layout assumed. cardHeight runs first, so it
// still returns the estimate; afterwards it returns the real height. The card() call comes before
// `|| changed` so that every card is built. A hit with line -1 skips the loop. Returns whether any
// height differed, having then dropped both layouts.
bool DiffLinesView::layOutCardsIn(int top, int bottom)
{
    ViewData &data = shown();
    const int offset = verticalScrollBar()->value();
    const DiffRowLayout::Hit hit = data.layout.hitTest(qMax(0, top + offset));
    bool changed = false;
    for (int line = qMax(0, hit.line); hit.line >= 0 && line < data.count(); ++line) {
        if (data.layout.lineTop(line) - offset > bottom)
            break;
        if (!data.anchors.hasComments(line))
            continue;
        for (int comment : data.anchors.commentsOn(line)) {
            const int assumed = cardHeight(comment);
            changed = card(comment).height() != assumed || changed;
        }
    }
    if (changed) {
        m_diff->layoutValid = false;
        m_full->layoutValid = false;
    }
    return changed;
}

void DiffLinesView::ensureLayout()
{
    // Scroll ranges need the total height, and placing the input needs the line tops and the
    // scroll value, so the layout comes first.
    computeLayout();
    updateScrollBars();
    placeInput();
}

void DiffLinesView::computeLayout()
{
    ViewData &data = shown();
    if (!data.anchorsValid) {
        // New anchors make the old blocks meaningless, so the layout is redone as well.
        data.anchors = data.isDiff ? DiffCommentAnchors::forDiff(m_comments, m_path, data.diffLines)
                                   : DiffCommentAnchors::forFullContext(m_comments, m_path, data.fullLines);
        data.anchorsValid = true;
        data.layoutValid = false;
    }
    if (!data.layoutValid) {
        QList<DiffRowLayout::Block> blocks;
        // One block per anchor, with the card's real height if built and an estimate otherwise.
        if (m_showInline) {
            const auto &anchors = data.anchors.anchors();
            for (const auto &anchor : anchors)
                blocks.append({anchor.line, cardHeight(anchor.comment)});
        }
        // An open line past the end of the lines, e.g. after they shrank, adds no block, and
        // placeInput then hides the input.
        if (m_input && data.openLine && *data.openLine < data.count())
            blocks.append({*data.openLine, m_input->heightForWidth(viewport()->width() - data.inputIndent())});
        data.layout = DiffRowLayout(data.count(), kRowHeight);
        data.layout.setBlocks(std::move(blocks));
        data.layoutValid = true;
    }
}

void DiffLinesView::updateScrollBars()
{
    const ViewData &data = shown();
    const QSize room = viewport()->size();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setPageStep(room.height());
    // E.g. a total height of 5000 in a viewport of 800 scrolls from 0 to 4200.
    vertical->setRange(0, qMax(0, data.layout.totalHeight() - room.height()));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setPageStep(room.width());
    // The content width is 64-bit and a very long line can pass what a scroll bar's int holds, so
    // the overflow is clamped to half the int range; a content of 1500 in a view of 1000 gives
    // 500.
    const qint64 overflow =
        qBound(qint64(0), data.contentWidth - room.width(), qint64(std::numeric_limits<int>::max() / 2));
    horizontal->setRange(0, data.count() > 0 ? int(overflow) : 0);
}

void DiffLinesView::placeInput()
{
    if (!m_input)
        return;
    const ViewData &data = shown();
    // A stale layout would put the input at a wrong place, so it is hidden until the next layout.
    if (!data.openLine || *data.openLine >= data.count() || !data.layoutValid) {
        m_input->hide();
        return;
    }
    const int line = *data.openLine;
    const int indent = data.inputIndent();
    const int width = viewport()->width() - indent;
    // Below the line's row and its cards, moved by the scroll value into viewport coordinates.
    const int top = data.layout.lineTop(line) + kRowHeight + cardsHeight(line) - verticalScrollBar()->value();
    m_input->setGeometry(indent, top, width, m_input->heightForWidth(width));
    m_input->show();
}

QRect DiffLinesView::lineRect(int line)
{
    // Only the layout is made current; the scroll bars are left as they are.
    computeLayout();
    return QRect(0, shown().layout.lineTop(line) - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

std::optional<int> DiffLinesView::rowAt(QPoint point)
{
    computeLayout();
    const DiffRowLayout::Hit hit = shown().layout.hitTest(point.y() + verticalScrollBar()->value());
    // Points past the last row, or on a card or the input, are no row, so no add button shows
    // there.
    if (hit.line < 0 || hit.inBlock)
        return std::nullopt;
    return hit.line;
}

bool DiffLinesView::canCommentOn(int line) const
{
    const ViewData &data = shown();
    if (!data.canComment || line < 0 || line >= data.count())
        return false;
    // Comments are kept by their place in the patch: a line of the whole file that the patch
    // does not show has none.
    return data.isDiff ? data.diffLines.at(line).type() != DiffLineType::header : data.fullLines.at(line).inPatch;
}

bool DiffLinesView::overAddButton(QPoint point)
{
    // The marker column scrolls sideways with the rows: at a scroll of 30 its left edge is at -30,
    // and it is out of view once the scroll reaches kMarkerWidth.
    const int x = point.x() + horizontalScrollBar()->value();
    if (x < 0 || x >= Geometry::kMarkerWidth)
        return false;
    const std::optional<int> line = rowAt(point);
    return line && canCommentOn(*line);
}

void DiffLinesView::setHovered(std::optional<int> line)
{
    if (line == m_hovered)
        return;
    const std::optional<int> left = m_hovered;
    // The hover is kept even when commenting is off, so that turning it on shows the button on the
    // right row.
    m_hovered = line;
    // Only the add button shows the pointer; without it nothing changes.
    if (!shown().canComment)
        return;
    if (left)
        viewport()->update(lineRect(*left));
    if (line)
        viewport()->update(lineRect(*line));
}

void DiffLinesView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DiffLinesView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && overAddButton(point)) {
        // overAddButton has found a row at this point, so dereferencing is safe here.
        Q_EMIT addCommentRequested(m_mode, *rowAt(point));
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

bool DiffLinesView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        setHovered(std::nullopt);
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        // The button's rect is given to the tooltip so that it hides when the pointer leaves the
        // button; ignoring the event marks that no tip is shown.
        if (overAddButton(help->pos())) {
            const QRect row = lineRect(*rowAt(help->pos()));
            const QRect button(-horizontalScrollBar()->value(), row.top(), Geometry::kMarkerWidth, row.height());
            QToolTip::showText(help->globalPos(), addCommentTip(), viewport(), button);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool DiffLinesView::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        ensureLayout();
        // Clearing the flag after the layout lets the next invalidate post a new request.
        m_layoutPending = false;
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void DiffLinesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange) {
        // Font and theme changes alter the measures and the cards' look, so both are rebuilt.
        m_metrics = std::make_unique<Metrics>();
        invalidate(false, true);
    }
    QAbstractScrollArea::changeEvent(event);
}

void DiffLinesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new card width changes card and input heights, so layouts with blocks are dropped; the
    // cards themselves are rebuilt lazily by card() and cardHeight. ensureLayout also sets the new
    // page steps.
    if (cardWidth() != m_cardWidth && (m_showInline || m_diff->openLine || m_full->openLine)) {
        m_diff->layoutValid = false;
        m_full->layoutValid = false;
    }
    ensureLayout();
}

void DiffLinesView::scrollContentsBy(int dx, int dy)
{
    // The cards and the input keep their place sideways, so a sideways move repaints it all.
    if (dx != 0) {
        viewport()->update();
    } else {
        // A vertical move copies the painted pixels and repaints only the uncovered band.
        viewport()->scroll(0, dy);
        // The focus ring stays at the edges: where the scroll carried it along, paint again.
        if (hasFocus()) {
            const QRegion band = focusRingBand(viewport()->rect());
            viewport()->update(band.united(band.translated(0, dy)));
        }
    }
    // The input is a child widget and does not move with the pixels, so it is placed again.
    placeInput();
    if (viewport()->underMouse())
        setHovered(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
}

QImage DiffLinesView::avatarFor(const Comment &comment)
{
    // Returns a null image until the avatar is cached.
    if (!comment.avatarUrl)
        return {};
    const QUrl url(*comment.avatarUrl, QUrl::StrictMode);
    if (!NetworkImageCache::isLoadable(url))
        return {};
    if (auto image = NetworkImageCache::instance().cached(url, avatarSize(viewport())))
        return *image;
    // A URL is asked for only once per view, so a failed load is logged and not retried.
    if (!m_avatarsAsked.contains(*comment.avatarUrl)) {
        m_avatarsAsked.insert(*comment.avatarUrl);
        startDetached(loadAvatar(viewport(), url), QStringLiteral("Failed to load avatar"), viewLogger());
    }
    return {};
}

void DiffLinesView::paintText(QPainter &painter, int x, int baseline, QStringView text, int viewportWidth,
                              const Metrics &metrics) const
{
    if (text.size() <= kSlicedLineLength) {
        painter.drawText(QPoint(x, baseline), borrowed(text));
        return;
    }
    // Only the characters in view, and a few on each side, are shaped and drawn.
    qsizetype first = qMax<qsizetype>(0, qsizetype(-x / metrics.advance) - kSliceMargin);
    qsizetype end = qMin<qsizetype>(text.size(), first + qsizetype(viewportWidth / metrics.advance) + 2 * kSliceMargin);
    if (first >= end)
        return;
    // The slice is widened rather than split inside a surrogate pair.
    if (first > 0 && text.at(first).isLowSurrogate())
        --first;
    if (end < text.size() && text.at(end - 1).isHighSurrogate())
        ++end;
    painter.drawText(QPointF(x + first * metrics.advance, baseline), borrowed(text.mid(first, end - first)));
}

// Starts from the context style and overrides it per kind: additions show the new number,
// deletions the old one, context lines the new one, and headers none and no prefix. Every x
// includes the horizontal scroll, so the gutter scrolls with the text.
void DiffLinesView::paintRow(QPainter &painter, int line, int top, const MacosThemeData &theme, const Metrics &metrics)
{
    const ViewData &data = shown();
    const DiffColors &colors = DiffColors::of(theme);
    const int width = viewport()->width();
    const int x = -horizontalScrollBar()->value();
    const QRect row(0, top, width, kRowHeight);

    QStringView content;
    QColor background = theme.canvasColor;
    QColor numberColor = colors.contextNumber;
    QColor prefixColor = colors.contextNumber;
    QColor textColor = colors.text;
    QLatin1Char prefix(' ');
    bool hasPrefix = true;
    std::optional<int> number;
    bool header = false;
    if (data.isDiff) {
        const DiffLine &diffLine = data.diffLines.at(line);
        content = diffLine.content();
        switch (diffLine.type()) {
        case DiffLineType::header:
            header = true;
            hasPrefix = false;
            background = colors.headerBackground;
            textColor = colors.headerText;
            break;
        case DiffLineType::addition:
            background = colors.additionBackground;
            numberColor = prefixColor = colors.additionNumber;
            prefix = QLatin1Char('+');
            number = diffLine.newLineNumber();
            break;
        case DiffLineType::deletion:
            background = colors.deletionBackground;
            numberColor = prefixColor = colors.deletionNumber;
            prefix = QLatin1Char('-');
            number = diffLine.oldLineNumber();
            break;
        case DiffLineType::context:
            number = diffLine.newLineNumber();
            break;
        }
    } else {
        const FullContextLine &fullLine = data.fullLines.at(line);
        content = fullLine.content;
        number = fullLine.lineNumber;
        if (fullLine.isAddition) {
            background = colors.additionBackground;
            numberColor = prefixColor = colors.additionNumber;
            prefix = QLatin1Char('+');
        } else {
            // The prefix stays a space and is not drawn; only the colour is set.
            prefixColor = colors.text;
        }
    }
    // fillInBands has already painted the canvas, so only other colours are filled.
    if (background != theme.canvasColor)
        painter.fillRect(row, background);
    if (header) {
        painter.fillRect(QRect(0, top, width, 1), colors.headerBorder);
        painter.fillRect(QRect(0, top + kRowHeight - 1, width, 1), colors.headerBorder);
    }

    // Gutter: the add button under the pointer, else the marker of the line's comments.
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (m_hovered == line && canCommentOn(line)) {
        const int inset = (Geometry::kMarkerWidth - kAddIconSize) / 2;
        painter.drawPixmap(x + inset, top + (kRowHeight - kAddIconSize) / 2,
                           DiffIcon::pixmap(DiffIconShape::plus, kAddIconSize, theme.systemBlue, ratio));
    } else if (!m_showInline && data.anchors.hasComments(line)) {
        bool defect = false;
        for (int comment : data.anchors.commentsOn(line))
            defect = defect || m_comments.at(comment).isDefect;
        const DiffIconShape shape = defect ? DiffIconShape::ant : DiffIconShape::chatBubble;
        const int inset = (Geometry::kMarkerWidth - kMarkerSize) / 2;
        painter.drawPixmap(x + inset, top + (kRowHeight - kMarkerSize) / 2,
                           DiffIcon::pixmap(shape, kMarkerSize, defect ? theme.systemRed : theme.systemBlue, ratio));
    }

    painter.setFont(metrics.font);
    const int baseline = top + metrics.baseline;
    if (number) {
        painter.setPen(numberColor);
        // Right-aligned in the gutter after the marker column, padded on both sides.
        const QRect column(x + Geometry::kMarkerWidth + kNumberPadding, top, data.gutter - 2 * kNumberPadding,
                           kRowHeight);
        painter.drawText(column, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(*number));
    }
    int textX = x + Geometry::kMarkerWidth + data.gutter;
    if (hasPrefix) {
        if (prefix != QLatin1Char(' ')) {
            painter.setPen(prefixColor);
            painter.drawText(QPoint(textX, baseline), QString(prefix));
        }
        // The prefix always takes one character's width, drawn or not, so text of every kind lines
        // up.
        textX += qRound(metrics.advance);
    }
    // Text that starts past the right edge is not drawn.
    if (!content.isEmpty() && textX < width) {
        painter.setPen(textColor);
        paintText(painter, textX, baseline, content, width, metrics);
    }
}

int DiffLinesView::paintCards(QPainter &painter, int line, int top, const MacosThemeData &theme)
{
    // Cards outside the clip are skipped but still counted in `y`, so later cards keep their
    // places; the total height is returned.
    const QRect dirty = painter.clipBoundingRect().toAlignedRect();
    const QString noAge;
    const QDateTime now = m_clock();
    int y = top;
    for (int comment : shown().anchors.commentsOn(line)) {
        const DiffCommentCard &shownCard = card(comment);
        if (y <= dirty.bottom() && y + shownCard.height() > dirty.top()) {
            const Comment &value = m_comments.at(comment);
            const QString age = value.createdAt ? CommentAge::format(*value.createdAt, now) : noAge;
            // Cards keep their indent whatever the horizontal scroll.
            shownCard.paint(&painter, QPoint(Geometry::kCardIndent, y), theme, avatarFor(value), age);
        }
        y += shownCard.height();
    }
    return y - top;
}

void DiffLinesView::paintEvent(QPaintEvent *event)
{
    // The scroll bars and the input follow in the layout request that a change posts.
    computeLayout();
    // Built cards may differ from their estimates; the second check covers cards that the first
    // relayout moved into view. The posted request then updates the scroll bars and the input.
    if (m_showInline && layOutCardsIn(event->rect().top(), event->rect().bottom())) {
        // The cards in view took their real heights: place the rows again around them.
        computeLayout();
        layOutCardsIn(event->rect().top(), event->rect().bottom());
        computeLayout();
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.setClipRect(dirty);
    const MacosThemeData &theme = MacosTheme::of(this);
    fillInBands(&painter, dirty, theme.canvasColor);
    // Counts the rows drawn by this paint.
    m_rowsPainted = 0;
    const ViewData &data = shown();
    const int offset = verticalScrollBar()->value();
    const DiffRowLayout::Hit hit = data.layout.hitTest(qMax(0, dirty.top() + offset));
    // Walks from the row at the top of the dirty area until a row starts below it.
    for (int line = qMax(0, hit.line); hit.line >= 0 && line < data.count(); ++line) {
        const int top = data.layout.lineTop(line) - offset;
        if (top > dirty.bottom())
            break;
        if (top + kRowHeight > dirty.top()) {
            paintRow(painter, line, top, theme, *m_metrics);
            ++m_rowsPainted;
        }
        // Cards starting within the dirty area are painted, even when their row is above it;
        // paintCards skips those outside the clip.
        if (m_showInline && data.anchors.hasComments(line) && top + kRowHeight <= dirty.bottom())
            paintCards(painter, line, top + kRowHeight, theme);
    }
    // The ring is drawn at the viewport's edges over the rows.
    if (hasFocus())
        paintFocusRing(&painter, viewport()->rect(), 0, theme);
}

void DiffLinesView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus changes only the ring, so only its band is repainted.
    viewport()->update(focusRingBand(viewport()->rect()));
}

void DiffLinesView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update(focusRingBand(viewport()->rect()));
}
