#include "mac/ui/widgets/elided_text_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

ElidedTextLabel::ElidedTextLabel(int maxLines, QWidget *parent) : QWidget(parent), m_maxLines(qMax(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ElidedTextLabel::ElidedTextLabel(const QString &text, int maxLines, LineBreaks breaks, QWidget *parent)
    : ElidedTextLabel(maxLines, parent)
{
    m_breaks = breaks;
    setText(text);
}

void ElidedTextLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    textChanged();
}

void ElidedTextLabel::setLineBreaks(LineBreaks breaks)
{
    if (m_breaks == breaks)
        return;
    m_breaks = breaks;
    textChanged();
}

void ElidedTextLabel::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    updateGeometry();
}

void ElidedTextLabel::textChanged()
{
    updateGeometry();
    updateToolTip();
    update();
}

QStringList ElidedTextLabel::paragraphs() const
{
    if (m_breaks == LineBreaks::keep)
        return m_text.split(QLatin1Char('\n'));
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return {flat};
}

ElidedTextLabel::Lines ElidedTextLabel::linesFor(int width) const
{
    Lines result;
    if (m_text.isEmpty() || width <= 0)
        return result;
    const QFontMetrics metrics(font());
    const QStringList texts = paragraphs();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < texts.size(); ++p) {
        const QString &paragraph = texts.at(p);
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (result.lines.size() == m_maxLines - 1) {
                // The last line holds whatever is left, cut to the width.
                QString rest = paragraph.mid(line.textStart()).trimmed();
                for (qsizetype q = p + 1; q < texts.size(); ++q) {
                    const QString next = texts.at(q).trimmed();
                    if (!next.isEmpty())
                        rest += QLatin1Char(' ') + next;
                }
                const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                result.elided = shown != rest;
                result.lines.append(shown);
                layout.endLayout();
                return result;
            }
            result.lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return result;
}

QStringList ElidedTextLabel::visibleLines() const
{
    return linesFor(width()).lines;
}

bool ElidedTextLabel::isElided() const
{
    return linesFor(width()).elided;
}

int ElidedTextLabel::heightForWidth(int width) const
{
    const int count = std::max<int>(1, static_cast<int>(linesFor(width).lines.size()));
    return count * QFontMetrics(font()).lineSpacing();
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &paragraph : paragraphs())
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    // One pixel more than the text, so rounding never cuts a text that was given its width.
    int preferred = widest + 1;
    if (m_preferredWidth >= 0)
        preferred = std::min(preferred, m_preferredWidth);
    return {preferred, heightForWidth(preferred)};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(kEllipsis), metrics.lineSpacing()};
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const QStringList lines = visibleLines();
    // Centred top to bottom when the label is given more height than its lines take.
    int y = std::max(0, (height() - int(lines.size()) * metrics.lineSpacing()) / 2) + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void ElidedTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedTextLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        textChanged();
}

void ElidedTextLabel::updateToolTip()
{
    setToolTip(isElided() ? m_text : QString());
}
