/*
 * Draws plain text wrapped to the widget's width on at most m_maxLines lines, with the last line
 * cut by an ellipsis. linesFor does the wrapping with a QTextLayout at a given width.
 * visibleLines, heightForWidth and paintEvent all call it, so the height a layout reserves and the
 * lines drawn come from the same break points. setText asks for new geometry, so a parent layout
 * can ask again for the height the new text needs.
 */
#include "mac/ui/widgets/elided_text_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

ElidedTextLabel::ElidedTextLabel(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a layout give the label as many lines as its width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setText(const QString &text)
{
    // Unchanged text costs no relayout or repaint.
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList ElidedTextLabel::linesFor(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    // Line breaks in the message read as spaces: the row has room for two lines only.
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Once m_maxLines - 1 lines are taken, all the text from this line's start goes on one
        // last line, elided to the width. With m_maxLines 1, the whole text is elided onto the
        // first line at once.
        if (lines.size() == m_maxLines - 1) {
            lines.append(metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Trimmed so the space at a break neither starts nor ends a drawn line.
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedTextLabel::visibleLines() const
{
    return linesFor(width());
}

int ElidedTextLabel::heightForWidth(int width) const
{
    // Empty text still takes one line of height, so the label never collapses to nothing.
    const int count = std::max<int>(1, static_cast<int>(linesFor(width).size()));
    return count * QFontMetrics(font()).lineSpacing();
}

QSize ElidedTextLabel::sizeHint() const
{
    // The text wraps to whatever width it gets; asking for all of it on one line would
    // widen the panel's list past the panel.
    const int preferred = std::min(QFontMetrics(font()).horizontalAdvance(m_text), 240);
    return {preferred, heightForWidth(preferred)};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing()};
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // drawText places text by its baseline, so the first line starts one ascent down.
    int y = metrics.ascent();
    for (const QString &line : visibleLines()) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}
