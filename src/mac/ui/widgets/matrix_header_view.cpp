/*
 * Paints the two headers of the matrix grid: commit labels across the top and file names down the
 * side, each in fixed-size sections. The constructor fixes the sizes and turns off clicking,
 * moving and focus. It also marks the viewport opaque, so paintEvent itself must cover every dirty
 * pixel, including space past the last section. Texts are drawn through a cache whose font is
 * chosen on the first paint after forgetTexts.
 */
#include "mac/ui/widgets/matrix_header_view.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

QFont monospaceHeaderFont()
{
    // Commit labels use the monospaced face at the header size, in demi-bold.
    QFont font = MacosTypography::monospaced(MatrixTable::kHeaderFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

MatrixTable::HeaderView::HeaderView(Qt::Orientation orientation, MatrixTable *owner)
    : QHeaderView(orientation)
    , m_owner(owner)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    // Horizontal sections are commit columns and vertical sections are file rows, so each takes
    // the matching grid size.
    setDefaultSectionSize(orientation == Qt::Horizontal ? kCommitColumnWidth : kRowHeight);
    setSectionResizeMode(QHeaderView::Fixed);
    setFocusPolicy(Qt::NoFocus);
    if (orientation == Qt::Horizontal)
        setFixedHeight(kRowHeight);
    else
        setFixedWidth(kFileColumnWidth);
    // Every pixel is ours, a section at a time.
    viewport()->setAutoFillBackground(false);
    // With opaque paint events Qt does not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize MatrixTable::HeaderView::sizeHint() const
{
    // length() sums the section sizes, so only the length grows with commits or files; the other
    // side is fixed.
    return orientation() == Qt::Horizontal ? QSize(length(), kRowHeight) : QSize(kFileColumnWidth, length());
}

void MatrixTable::HeaderView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const MacosThemeData &theme = MacosTheme::of(this);
    if (count() == 0) {
        fillInBands(&painter, event->rect(), theme.canvasColor);
        return;
    }
    const qreal line = hairline(kGridLine, devicePixelRatioF());
    const bool horizontal = orientation() == Qt::Horizontal;
    const QRect dirty = event->rect();
    const int from = horizontal ? dirty.left() : dirty.top();
    const int to = horizontal ? dirty.right() : dirty.bottom();
    // Nothing to the left of or above the first section; past the last one, only canvas.
    const int first = logicalIndexAt(from) < 0 ? count() : logicalIndexAt(from);
    const int last = logicalIndexAt(to) < 0 ? count() - 1 : logicalIndexAt(to);
    if (!m_textsReady) {
        // The font is chosen once per forgetTexts: monospace for commit labels, the theme's
        // callout face for file names.
        m_texts.setFont(horizontal ? monospaceHeaderFont() : theme.typography.callout);
        m_textsReady = true;
    }
    painter.setFont(m_texts.font());
    painter.setPen(theme.labelColor);
    const MatrixTableModel &model = *m_owner->m_model;
    for (int section = first; section <= last; ++section) {
        const int position = sectionViewportPosition(section);
        const int size = sectionSize(section);
        if (horizontal) {
            const QRect cell(position, 0, size, kRowHeight);
            painter.fillRect(cell, theme.canvasColor);
            // A section at or past commitCount is the trailing column; it gets no label, because
            // the table places its own header widget there.
            if (section < model.commitCount())
                m_texts.draw(&painter, cell, section, model.columns().at(section).label);
            // Only the top row draws a top edge and only the file column draws a left edge; right
            // and bottom are shared with the next section.
            drawEdges(&painter, cell, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
        } else {
            const QRect cell(0, position, kFileColumnWidth, size);
            painter.fillRect(cell, theme.canvasColor);
            m_texts.draw(&painter, cell, section, MatrixTableModel::fileName(model.files().at(section)));
            drawEdges(&painter, cell, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
        }
    }
    // Past the last section.
    const int end = sectionViewportPosition(count() - 1) + sectionSize(count() - 1);
    if (horizontal && dirty.right() >= end)
        painter.fillRect(QRect(end, dirty.top(), dirty.right() - end + 1, dirty.height()), theme.canvasColor);
    else if (!horizontal && dirty.bottom() >= end)
        fillInBands(&painter, QRect(dirty.left(), end, dirty.width(), dirty.bottom() - end + 1), theme.canvasColor);
}
