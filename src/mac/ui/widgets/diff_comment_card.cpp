/*
 * Lays out and paints a comment card. The constructor wraps the body once at the card's width and
 * stores the resulting height. estimatedHeight guesses the height from character counts, and it
 * goes through the same heightFor, so the two differ only in the body's height. paint draws the
 * background, edge and border, then the top row from left to right with a running x, then the
 * prepared body.
 */
#include "mac/ui/widgets/diff_comment_card.h"

#include "mac/ui/widgets/diff_colors.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/macos_circle_avatar.h"

#include <QPainter>
#include <QStringTokenizer>

#include <cmath>

namespace {

constexpr int kRowGap = 8;
constexpr int kDefectLabelGap = 4;

const QString &defectText()
{
    static const QString text = QStringLiteral("Defect");
    return text;
}

} // namespace

QFont DiffCommentCard::nameFont(const MacosThemeData &theme)
{
    QFont font = theme.typography.callout;
    font.setWeight(QFont::DemiBold);
    return font;
}

DiffCommentCard::DiffCommentCard(const Comment &comment, int width, const MacosThemeData &theme)
    : m_comment(comment)
    , m_width(qMax(kMinimumWidth, width))
{
    // Plain text: line breaks are the only structure a body has here.
    QString body = comment.body;
    // The line separator makes the layout break the line at each newline of the body.
    body.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_body = std::make_unique<QTextLayout>(body, theme.typography.body);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_body->setTextOption(option);
    m_body->setCacheEnabled(true);
    // The body gets what is left after the coloured edge and the padding on both sides: at the
    // minimum width, 160 - 3 - 24 = 133.
    const qreal lineWidth = m_width - kEdge - 2 * kPadding;
    qreal y = 0;
    m_body->beginLayout();
    // Each line takes the full width and sits directly under the one before it, so y ends as the
    // body's total height.
    for (QTextLine line = m_body->createLine(); line.isValid(); line = m_body->createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_body->endLayout();
    m_height = heightFor(y);
}

int DiffCommentCard::heightFor(qreal bodyHeight)
{
    // The final 1 is the bottom border row drawn by paint. A body 40 high gives 12 + 24 + 8 + 40 +
    // 12 + 1 = 97.
    return kPadding + kTopRowHeight + kBodyGap + qCeil(bodyHeight) + kPadding + 1;
}

int DiffCommentCard::estimatedHeight(const Comment &comment, int width, const MacosThemeData &theme)
{
    const QFontMetricsF metrics(theme.typography.body);
    const qreal lineWidth = qMax(kMinimumWidth, width) - kEdge - 2 * kPadding;
    // Characters per line come from the average glyph width. Both it and its divisor are kept at 1
    // or more, so nothing divides by zero.
    const qreal perLine = qMax<qreal>(1, std::floor(lineWidth / qMax<qreal>(1, metrics.averageCharWidth())));
    qsizetype lines = 0;
    // Each newline-separated paragraph counts at least one line, even when empty. For example, 100
    // characters at 40 per line count as 3, and an empty body still reserves one line.
    for (QStringView paragraph : QStringView(comment.body).tokenize(u'\n'))
        lines += qMax<qsizetype>(1, qsizetype(std::ceil(qreal(paragraph.size()) / perLine)));
    return heightFor(qMax<qsizetype>(1, lines) * metrics.height());
}

void DiffCommentCard::paint(QPainter *painter, QPoint topLeft, const MacosThemeData &theme, const QImage &avatar,
                            const QString &age) const
{
    const DiffColors &colors = DiffColors::of(theme);
    const QRect box(topLeft, QSize(m_width, m_height));
    const bool defect = m_comment.isDefect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->fillRect(box, defect ? colors.defectBackground : colors.commentBackground);
    painter->fillRect(QRect(box.left(), box.top(), kEdge, box.height()), defect ? theme.systemRed : theme.systemBlue);
    painter->fillRect(QRect(box.left(), box.bottom(), box.width(), 1), colors.cardBorder);

    int x = box.left() + kEdge + kPadding;
    const int right = box.right() - kPadding;
    const int rowTop = box.top() + kPadding;
    const QFont name = nameFont(theme);
    // Draws a text in the top row, elided to the room it is given, then moves x past the drawn
    // text so the next item follows it.
    auto centredText = [&](const QString &text, const QFont &font, const QColor &color, int room) {
        painter->setFont(font);
        painter->setPen(color);
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, room));
        const int advance = painter->fontMetrics().horizontalAdvance(shown);
        painter->drawText(QRect(x, rowTop, qMax(0, room), kTopRowHeight),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += advance;
    };
    if (defect) {
        const int iconTop = rowTop + (kTopRowHeight - kDefectIconSize) / 2;
        painter->drawPixmap(x, iconTop, DiffIcon::pixmap(DiffIconShape::ant, kDefectIconSize, theme.systemRed, ratio));
        x += kDefectIconSize + kDefectLabelGap;
        centredText(defectText(), name, theme.systemRed, right - x);
        x += kRowGap;
    }
    // The avatar fills the top row's height exactly, because kTopRowHeight is twice the radius.
    const QRectF circle(x, rowTop, 2 * kAvatarRadius, 2 * kAvatarRadius);
    MacosCircleAvatar::paintCircle(painter, circle, theme.systemGrey5, avatar);
    if (avatar.isNull()) {
        const QPointF corner = circle.center() - QPointF(kPersonIconSize / 2.0, kPersonIconSize / 2.0);
        painter->drawPixmap(corner,
                            DiffIcon::pixmap(DiffIconShape::person, kPersonIconSize, theme.secondaryLabelColor, ratio));
    }
    x += 2 * kAvatarRadius + kRowGap;
    const QString author = m_comment.authorName.value_or(m_comment.author);
    // The age and its gap are reserved first, so a long author name gets elided instead of pushing
    // the age out.
    const int ageWidth =
        age.isEmpty() ? 0 : QFontMetrics(theme.typography.subheadline).horizontalAdvance(age) + kRowGap;
    centredText(author, name, theme.labelColor, right - x - ageWidth);
    if (!age.isEmpty()) {
        x += kRowGap;
        centredText(age, theme.typography.subheadline, theme.secondaryLabelColor, right - x);
    }

    painter->setPen(theme.labelColor);
    painter->setFont(theme.typography.body);
    m_body->draw(painter, QPointF(box.left() + kEdge + kPadding, rowTop + kTopRowHeight + kBodyGap));
}
