/*
 * Builds one comment card from a Comment in one of two looks. The constructor lays out a top row
 * of avatar, author and optional date. The commit look then adds a location line. Next comes a
 * body whose kind depends on the look, and then wrapping reaction chips when there are any.
 * paintEvent reads the same m_look, fixed at construction, to choose between the outline and the
 * grey fill.
 */
#include "mac/ui/widgets/host_comment_card.h"

#include "core/utils/date_formatter.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/flow_layout.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/markdown_view.h"
#include "mac/ui/widgets/mono_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kChipGap = 6;

QWidget *reactionChip(const QString &emoji, qint64 count, HostCommentCard::Look look)
{
    auto *chip = new QLabel;
    chip->setObjectName(QStringLiteral("reactionChip"));
    chip->setTextFormat(Qt::PlainText);
    // The chip text is the emoji, a space and the count. Plain text format keeps that string from
    // being parsed as markup.
    chip->setText(emoji + QStringLiteral(" ") + QString::number(count));
    MacosTheme::follow(chip, [chip, look](const MacosThemeData &theme) {
        QFont font = theme.typography.callout;
        chip->setFont(font);
        // The pull-request look uses the tertiary colour for chip text; the commit look uses the
        // primary label colour.
        const QColor text = look == HostCommentCard::Look::pullRequest ? theme.tertiaryLabelColor : theme.labelColor;
        // The fill is translucent: light over a dark theme and dark over a light one.
        const QColor fill = theme.isDark() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 15);
        chip->setStyleSheet(QStringLiteral("QLabel#reactionChip { background: %1; color: %2; border-radius: 10px;"
                                           " padding: 2px 8px; }")
                                .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    });
    return chip;
}

} // namespace

QString HostCommentCard::locationText(const Comment &comment)
{
    // A missing path and an empty path both give an empty string, so the card shows no location.
    QString path = comment.path.value_or(QString());
    if (path.isEmpty())
        return QString();
    if (comment.line)
        return path + QLatin1Char(':') + QString::number(*comment.line);
    if (comment.position)
        return path + QLatin1Char(':') + QString::number(*comment.position);
    return path;
}

QList<std::pair<QString, qint64>> HostCommentCard::reactionCounts(const Reactions &reactions)
{
    // The chips appear in the fixed order of this list.
    const QList<std::pair<QString, qint64>> all = {
        {QStringLiteral("\U0001F44D"), reactions.thumbsUp}, {QStringLiteral("\U0001F44E"), reactions.thumbsDown},
        {QStringLiteral("\U0001F604"), reactions.laugh},    {QStringLiteral("\U0001F389"), reactions.hooray},
        {QStringLiteral("\U0001F615"), reactions.confused}, {QStringLiteral("\u2764\uFE0F"), reactions.heart},
        {QStringLiteral("\U0001F680"), reactions.rocket},   {QStringLiteral("\U0001F440"), reactions.eyes},
    };
    QList<std::pair<QString, qint64>> shown;
    for (const auto &entry : all) {
        // Only counts above 0 make a chip; zero and negative counts are dropped.
        if (entry.second > 0)
            shown.append(entry);
    }
    return shown;
}

HostCommentCard::HostCommentCard(const Comment &comment, Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *avatar = new MacosCircleAvatar(14);
    // The person icon is set in every case. An image URL is set on top of it only when the comment
    // has one.
    avatar->setIcon(DialogParts::personIcon(MacosTheme::of(this).secondaryLabelColor));
    if (comment.avatarUrl)
        avatar->setImageUrl(*comment.avatarUrl);
    top->addWidget(avatar);
    // The display name is used when present and non-empty; otherwise the comment's author field is
    // used.
    const QString author = comment.authorName && !comment.authorName->isEmpty() ? *comment.authorName : comment.author;
    // A narrow card cuts the name and the date with "…" rather than in the middle of a word.
    auto *name = new ElidedTextLabel(author, 1);
    name->setObjectName(QStringLiteral("commentAuthor"));
    name->setFont(type.headline);
    MacosTheme::followTextColor(name, &MacosThemeData::labelColor);
    top->addWidget(name);
    if (comment.createdAt) {
        auto *date = new ElidedTextLabel(DateFormatter::formatDateTime(*comment.createdAt), 1);
        date->setObjectName(QStringLiteral("commentDate"));
        date->setFont(type.callout);
        MacosTheme::followTextColor(date, &MacosThemeData::secondaryLabelColor);
        top->addWidget(date);
    }
    // The stretch after the labels keeps the name and date at the left when the card is wide.
    top->addStretch(1);
    column->addLayout(top);

    const QString location = locationText(comment);
    // Only the commit look shows where the comment sits in a file, and only when locationText
    // returns something.
    if (look == Look::commit && !location.isEmpty()) {
        auto *where = DialogParts::label(location, monoFont(11), &MacosThemeData::secondaryLabelColor);
        where->setObjectName(QStringLiteral("commentLocation"));
        column->addWidget(where);
    }

    // Outside text: through the one safe Markdown view, or as plain text.
    if (look == Look::commit) {
        // m_markdown is set only in the commit look. In the other look, markdownBody() returns
        // nullptr and m_plain holds the body.
        m_markdown = new MarkdownView;
        m_markdown->setObjectName(QStringLiteral("commentBody"));
        m_markdown->setMarkdown(comment.body);
        column->addWidget(m_markdown);
    } else {
        m_plain = DialogParts::label(comment.body, type.body, &MacosThemeData::labelColor);
        m_plain->setObjectName(QStringLiteral("commentBody"));
        m_plain->setWordWrap(true);
        column->addWidget(m_plain);
    }

    // hasReactions decides whether the chip row exists at all; reactionCounts then filters the
    // reactions one emoji at a time.
    if (comment.reactions.hasReactions()) {
        // The chips go on to further lines when the card is narrow.
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("reactionChips"));
        // The same kChipGap separates chips across a line and between lines.
        auto *flow = new FlowLayout(chips, kChipGap, kChipGap);
        for (const auto &[emoji, count] : reactionCounts(comment.reactions))
            flow->addWidget(reactionChip(emoji, count, look));
        column->addWidget(chips);
    }
}

void HostCommentCard::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::commit) {
        painter.setPen(QPen(theme.separatorColor, 1));
        painter.setBrush(theme.canvasColor);
        // The half-pixel inset puts the 1-pixel pen on pixel centres inside the widget, so the
        // outline is crisp and not clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    } else {
        painter.setPen(Qt::NoPen);
        // This look has no outline, only a translucent fill with radius 8 instead of 6.
        painter.setBrush(theme.isDark() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
}
