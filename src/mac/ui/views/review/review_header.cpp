/*
 * Shows a review's title beside an action area rebuilt from a ReviewActionArea. The area holds
 * either a default push button, with an optional ellipsis button opening a menu of further
 * commands, or an optional large badge and an optional delete button. Every control reports its
 * choice through commandChosen. setContent rebuilds the area on first use or when its description
 * changes, a palette change rebuilds it so the icons take the new colours, and each rebuild
 * replaces all the widget pointers.
 */
#include "mac/ui/views/review/review_header.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/views/review/review_badge_view.h"
#include "mac/ui/views/review/review_card_frame.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

using Area = ReviewActionArea;

constexpr int kMenuIcon = 14;
constexpr int kDeleteIcon = 16;
constexpr int kButtonHeight = 28;

DiffIconShape shapeOf(Area::Icon icon)
{
    switch (icon) {
    case Area::Icon::xmark:
        return DiffIconShape::xmark;
    case Area::Icon::uturnLeft:
        return DiffIconShape::uturnLeft;
    case Area::Icon::checkmark:
        return DiffIconShape::checkmark;
    case Area::Icon::trash:
        return DiffIconShape::trash;
    }
    // Fallback for a value outside the enumerators.
    return DiffIconShape::document;
}

QColor colorOf(Area::IconColor color, const MacosThemeData &theme)
{
    switch (color) {
    case Area::IconColor::red:
        return theme.systemRed;
    case Area::IconColor::green:
        return theme.systemGreen;
    case Area::IconColor::standard:
        break;
    }
    return theme.labelColor;
}

} // namespace

ReviewHeader::ReviewHeader(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(MacosTheme::of(this).typography.title2);
    row->addWidget(m_title, 1);
    // As tall as the push button in every state, so that the header keeps its height when the
    // button gives way to a badge.
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("reviewActionArea"));
    // A throwaway button on the stack, measured for the height a real push button would take.
    QPushButton probe(QStringLiteral("Approve Review"));
    probe.setMinimumHeight(kButtonHeight);
    area->setMinimumHeight(std::max(kButtonHeight, probe.sizeHint().height()));
    m_areaLayout = new QHBoxLayout(area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_areaLayout->setSpacing(0);
    row->addWidget(area, 0, Qt::AlignVCenter);
}

void ReviewHeader::setContent(const QString &title, ReviewActionArea area)
{
    m_title->setText(title);
    // Compares only the four parts that shape the area, and is false until the first build, so the
    // first call always builds.
    const bool same = m_built && area.button == m_area.button && area.menu == m_area.menu && area.badge == m_area.badge
        && area.deleteIcon == m_area.deleteIcon;
    m_area = std::move(area);
    if (!same)
        rebuildArea();
}

QPoint ReviewHeader::menuPosition() const
{
    // An empty point when no menu is built, which happens whenever the area has no button or no
    // menu entries.
    if (!m_menu || !m_menuButton)
        return {};
    // Under the button, from its left edge; moved left as far as it takes to end at the
    // window's right edge (the button sits at the right end of the header).
    const QWidget *frame = window();
    QPoint place = m_menuButton->mapTo(frame, QPoint(0, m_menuButton->height()));
    // How far the menu would run past the window's right edge: a button at x 900 in a 1000-wide
    // window with a 200-wide menu overhangs by 100 and moves to 800; x never goes below 0.
    const int overhang = place.x() + m_menu->sizeHint().width() - frame->width();
    if (overhang > 0)
        place.setX(std::max(0, place.x() - overhang));
    return frame->mapToGlobal(place);
}

void ReviewHeader::changeEvent(QEvent *event)
{
    // Passes the event on first; a palette change then rebuilds only once the first setContent has
    // built the area.
    QWidget::changeEvent(event);
    // The symbols are drawn in the appearance's colours.
    if (event->type() == QEvent::PaletteChange && m_built)
        rebuildArea();
}

void ReviewHeader::rebuildArea()
{
    m_built = true;
    // Deletes the old widgets later and forgets their pointers, so the accessors return null for
    // anything the new description leaves out.
    ReviewCardFrame::clearLayout(m_areaLayout);
    m_button = nullptr;
    m_menuButton = nullptr;
    m_menu = nullptr;
    m_delete = nullptr;
    m_badge = nullptr;
    const MacosThemeData &theme = MacosTheme::of(this);
    const qreal ratio = devicePixelRatioF();

    if (m_area.button) {
        m_button = new QPushButton(m_area.button->label);
        m_button->setObjectName(QStringLiteral("reviewActionButton"));
        m_button->setDefault(true);
        m_button->setMinimumHeight(kButtonHeight);
        const Area::Command command = m_area.button->command;
        // The command is copied into the lambda, so the connection keeps the value of this build.
        connect(m_button, &QPushButton::clicked, this, [this, command] { Q_EMIT commandChosen(command); });
        m_areaLayout->addWidget(m_button);
        if (!m_area.menu.isEmpty()) {
            m_areaLayout->addSpacing(4);
            m_menuButton = new QToolButton;
            m_menuButton->setAutoRaise(true);
            m_menuButton->setToolTip(QStringLiteral("More Actions"));
            m_menuButton->setIcon(QIcon(DiffIcon::pixmap(DiffIconShape::ellipsisCircle, 18, theme.labelColor, ratio)));
            m_menuButton->setIconSize(QSize(18, 18));
            // Opened here rather than by the button, so that it stays inside the window.
            connect(m_menuButton, &QToolButton::clicked, this, [this] {
                if (m_menu)
                    m_menu->popup(menuPosition());
            });
            // Parented to the menu button, so it is destroyed along with that button on the next
            // rebuild.
            m_menu = new QMenu(m_menuButton);
            for (const Area::MenuEntry &entry : std::as_const(m_area.menu)) {
                QAction *action = m_menu->addAction(
                    QIcon(DiffIcon::pixmap(shapeOf(entry.icon), kMenuIcon, colorOf(entry.color, theme), ratio)),
                    entry.label);
                const Area::Command command = entry.command;
                connect(action, &QAction::triggered, this, [this, command] { Q_EMIT commandChosen(command); });
            }
            m_menuButton->setMenu(m_menu);
            m_areaLayout->addWidget(m_menuButton);
        }
        // With a button, the badge and delete icon are never shown, whatever the description
        // holds.
        return;
    }
    if (m_area.badge) {
        m_badge = new ReviewBadgeView(*m_area.badge, ReviewBadgeView::Size::large);
        m_areaLayout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    if (m_area.deleteIcon) {
        // Eight pixels separate the delete button from the badge, or lead it when there is no
        // badge.
        m_areaLayout->addSpacing(8);
        m_delete = new QToolButton;
        m_delete->setAutoRaise(true);
        m_delete->setToolTip(QStringLiteral("Delete Review"));
        m_delete->setAccessibleName(QStringLiteral("Delete Review"));
        m_delete->setIcon(QIcon(DiffIcon::pixmap(DiffIconShape::trash, kDeleteIcon, theme.systemRed, ratio)));
        m_delete->setIconSize(QSize(kDeleteIcon, kDeleteIcon));
        connect(m_delete, &QToolButton::clicked, this, [this] { Q_EMIT commandChosen(Area::Command::deleteReview); });
        m_areaLayout->addWidget(m_delete);
    }
}
