/*
 * Builds the card for one comment or defect: a header row (an optional Defect mark, the avatar,
 * the author and the time), an optional code location and a Markdown body, all inside one inner
 * widget held by the card's zero-margin layout. The delete button is a direct child of the card
 * and sits outside that layout. resizeEvent pins it to the top right corner, and setHovered shows
 * it only while the pointer is over a card whose content allows deleting. setContent updates only
 * the body when nothing but the body or canDelete changed; any other change deletes the inner
 * widget and runs build again.
 */
#include "mac/ui/views/review/annotation_card.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/review_badge_view.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/markdown_view.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {
constexpr int kAvatarRadius = 14;
// The trash icon size in pixels. The header also keeps this width plus 8 free on its right, so the
// author and time never run under the button.
constexpr int kTrash = 16;
} // namespace

AnnotationCard::AnnotationCard(Content content, QWidget *parent)
    : ReviewCardFrame(parent)
    , m_content(std::move(content))
{
    setObjectName(QStringLiteral("annotationCard"));
    setAttribute(Qt::WA_Hover);
    const MacosThemeData &theme = MacosTheme::of(this);
    // Zero margins and spacing, because the padding lives in build()'s column and the inner widget
    // fills the whole card.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // build() adds m_inner through layout(), so this layout must exist first. m_delete is still
    // null here; because it is made after the inner widget, it stacks above it anyway.
    build();

    m_delete = new QToolButton(this);
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(QStringLiteral("Delete comment"));
    m_delete->setAccessibleName(QStringLiteral("Delete comment"));
    m_delete->setIcon(QIcon(DiffIcon::pixmap(DiffIconShape::trash, kTrash, theme.systemRed, devicePixelRatioF())));
    m_delete->setIconSize(QSize(kTrash, kTrash));
    m_delete->hide();
    // m_content is read at click time, so after setContent the signal carries the new comment's
    // id.
    connect(m_delete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(m_content.id); });
}

void AnnotationCard::setContent(Content content)
{
    if (content == m_content)
        return;
    // before keeps the old content. With the new body and canDelete copied into it, it equals the
    // new content exactly when only those two fields changed. Example: an edited text keeps the
    // inner widget, while a changed time or location rebuilds it.
    Content before = std::exchange(m_content, std::move(content));
    before.body = m_content.body;
    before.canDelete = m_content.canDelete;
    if (before == m_content) {
        // An edited text (the usual live change) lays out only the body again.
        m_body->setMarkdown(m_content.body);
    } else {
        // Deleting the inner widget also deletes the old header, location label and m_body, which
        // build() makes again.
        delete m_inner;
        build();
    }
    // Applies canDelete again, since it may have changed while the pointer stays over the card.
    setHovered(m_hovered);
}

void AnnotationCard::build()
{
    const MacosThemeData &theme = MacosTheme::of(this);
    // Made without a parent; layout()->addWidget below gives it the card as its parent.
    m_inner = new QWidget;
    auto *column = new QVBoxLayout(m_inner);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    if (m_content.isDefect) {
        auto *ant = new QLabel;
        ant->setPixmap(DiffIcon::pixmap(DiffIconShape::ant, 14, theme.systemRed, devicePixelRatioF()));
        header->addWidget(ant);
        header->addSpacing(4);
        header->addWidget(
            DialogParts::label(QStringLiteral("Defect"), theme.typography.body, &MacosThemeData::systemRed));
        header->addSpacing(8);
    }
    auto *avatar = new MacosCircleAvatar(kAvatarRadius);
    const QColor iconColor =
        m_content.isAgent ? ReviewBadgeView::textColor(BadgeTone::purple, theme.brightness) : theme.secondaryLabelColor;
    avatar->setIcon(QIcon(DiffIcon::pixmap(m_content.isAgent ? DiffIconShape::sparkles : DiffIconShape::person, 14,
                                           iconColor, devicePixelRatioF())));
    if (!m_content.avatarUrl.isEmpty())
        avatar->setImageUrl(m_content.avatarUrl);
    header->addWidget(avatar);
    header->addSpacing(8);
    QFont nameFont = theme.typography.body;
    nameFont.setWeight(QFont::DemiBold);
    header->addWidget(DialogParts::label(m_content.author, nameFont));
    if (!m_content.time.isEmpty()) {
        header->addSpacing(12);
        header->addWidget(
            DialogParts::label(m_content.time, theme.typography.callout, &MacosThemeData::secondaryLabelColor));
    }
    header->addStretch();
    header->addSpacing(kTrash + 8);
    column->addLayout(header);

    if (!m_content.location.isEmpty()) {
        column->addSpacing(6);
        auto *location = DialogParts::label(m_content.location, MacosTypography::monospaced(11),
                                            &MacosThemeData::secondaryLabelColor);
        location->setObjectName(QStringLiteral("annotationLocation"));
        location->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(location);
    }
    column->addSpacing(8);
    m_body = new MarkdownView;
    m_body->setMarkdown(m_content.body);
    column->addWidget(m_body);
    layout()->addWidget(m_inner);
    // Over the new header, which would otherwise be painted on top of it.
    if (m_delete)
        m_delete->raise();
}

void AnnotationCard::setHovered(bool hovered)
{
    m_hovered = hovered;
    // The button needs both the pointer and canDelete, so a card that loses canDelete hides the
    // button even while hovered.
    m_delete->setVisible(m_hovered && m_content.canDelete);
    if (m_delete->isVisible())
        m_delete->raise();
}

void AnnotationCard::enterEvent(QEnterEvent *event)
{
    ReviewCardFrame::enterEvent(event);
    setHovered(true);
}

void AnnotationCard::leaveEvent(QEvent *event)
{
    ReviewCardFrame::leaveEvent(event);
    setHovered(false);
}

void AnnotationCard::resizeEvent(QResizeEvent *event)
{
    ReviewCardFrame::resizeEvent(event);
    const QSize size = m_delete->sizeHint();
    // The button is not in a layout, so it is placed by hand on each resize, at its size hint and
    // 6 px in from the top and right edges.
    m_delete->setGeometry(width() - size.width() - 6, 6, size.width(), size.height());
}
