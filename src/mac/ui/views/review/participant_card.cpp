/*
 * Builds the card for one review participant in a single row. The row holds an avatar, the name
 * with an optional detail line, a restart button when the content allows one, and a right column
 * of badges with an optional star rating. The object name tells agent cards from reviewer cards. A
 * click on restart is re-emitted as restartRequested with the content's id.
 */
#include "mac/ui/views/review/participant_card.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/rating_stars.h"
#include "mac/ui/views/review/review_badge_view.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/macos_circle_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The avatar radius, and the star size of the rating shown on the card.
constexpr int kAvatarRadius = 18;
constexpr int kCardStars = 14;
} // namespace

ParticipantCard::ParticipantCard(Content content, QWidget *parent)
    : ReviewCardFrame(parent)
    , m_content(std::move(content))
{
    setObjectName(m_content.isAgent ? QStringLiteral("agentCard") : QStringLiteral("reviewerCard"));
    const MacosThemeData &theme = MacosTheme::of(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);

    auto *avatar = new MacosCircleAvatar(kAvatarRadius);
    const QColor iconColor =
        m_content.isAgent ? ReviewBadgeView::textColor(BadgeTone::purple, theme.brightness) : theme.secondaryLabelColor;
    avatar->setIcon(QIcon(DiffIcon::pixmap(m_content.isAgent ? DiffIconShape::sparkles : DiffIconShape::person, 18,
                                           iconColor, devicePixelRatioF())));
    if (!m_content.avatarUrl.isEmpty())
        avatar->setImageUrl(m_content.avatarUrl);
    row->addWidget(avatar);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QFont nameFont = theme.typography.body;
    if (m_content.isAgent)
        nameFont.setWeight(QFont::DemiBold);
    names->addWidget(DialogParts::label(m_content.name, nameFont));
    if (!m_content.detail.isEmpty())
        names->addWidget(
            DialogParts::label(m_content.detail, theme.typography.callout, &MacosThemeData::secondaryLabelColor));
    // The name column takes the spare width (stretch 1), which pushes the restart button and the
    // right column to the edge.
    row->addLayout(names, 1);

    // The button is made only for content with canRestart.
    if (m_content.canRestart) {
        m_restart = new QToolButton;
        m_restart->setAutoRaise(true);
        m_restart->setToolTip(QStringLiteral("Restart agent"));
        m_restart->setAccessibleName(QStringLiteral("Restart agent"));
        m_restart->setIcon(
            QIcon(DiffIcon::pixmap(DiffIconShape::arrowsCircular, 16, theme.labelColor, devicePixelRatioF())));
        connect(m_restart, &QToolButton::clicked, this, [this] { Q_EMIT restartRequested(m_content.id); });
        row->addWidget(m_restart);
    }

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(4);
    // The leading stretch right-aligns the badges.
    badges->addStretch();
    for (const Badge &badge : std::as_const(m_content.badges))
        badges->addWidget(new ReviewBadgeView(badge, ReviewBadgeView::Size::small));
    right->addLayout(badges);
    // The stars appear only when a rating is set.
    if (m_content.rating)
        right->addWidget(new RatingStars(*m_content.rating, kCardStars), 0, Qt::AlignRight);
    row->addLayout(right);
}
