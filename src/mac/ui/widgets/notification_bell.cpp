/*
 * Draws the toolbar bell with its badge and opens the notification panel inside an overlay that
 * covers the whole window. NotificationBell follows the view model: each changed signal runs
 * render, which sets the badge text and creates or removes the overlay to match isOpen. While the
 * overlay exists, the bell filters two sources of events. Presses on the overlay close the panel
 * through the view model. Resizes, moves and layout requests on the window refit the overlay and
 * place the panel again.
 */
#include "mac/ui/widgets/notification_bell.h"

#include "core/viewmodels/notification_bell_view_model.h"
#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/notification_panel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 20;
constexpr int kPadding = 12;
// The badge reaches 6 px above and 8 px to the right of the icon.
constexpr int kBadgeRise = 6;
constexpr int kBadgeReach = 8;
constexpr int kPanelGap = 8;

QFont badgeFont()
{
    QFont font = MacosTheme::of(nullptr).typography.body;
    font.setPointSizeF(9);
    font.setWeight(QFont::DemiBold);
    return font;
}

void paintBell(QPainter &painter, const QRectF &box, const QColor &color)
{
    // Every point is a fraction of the box, so the bell scales with it: in a 20-px box the hanger
    // runs from 1 px to 2.4 px below the top, and the rim sits at 15.6 px.
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath bell;
    bell.moveTo(x + w * 0.5, y + h * 0.12);
    bell.cubicTo(x + w * 0.26, y + h * 0.12, x + w * 0.22, y + h * 0.34, x + w * 0.22, y + h * 0.5);
    bell.lineTo(x + w * 0.22, y + h * 0.66);
    bell.lineTo(x + w * 0.12, y + h * 0.78);
    bell.lineTo(x + w * 0.88, y + h * 0.78);
    bell.lineTo(x + w * 0.78, y + h * 0.66);
    bell.lineTo(x + w * 0.78, y + h * 0.5);
    bell.cubicTo(x + w * 0.78, y + h * 0.34, x + w * 0.74, y + h * 0.12, x + w * 0.5, y + h * 0.12);
    QPen pen(color, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bell);
    // Angles are in sixteenths of a degree; starting at 180 degrees and sweeping 180 draws the
    // lower half of the ellipse, the clapper under the rim.
    painter.drawArc(QRectF(x + w * 0.4, y + h * 0.76, w * 0.2, h * 0.16), 180 * 16, 180 * 16);
    painter.drawLine(QPointF(x + w * 0.5, y + h * 0.05), QPointF(x + w * 0.5, y + h * 0.12));
}

} // namespace

NotificationBellButton::NotificationBellButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Notifications"));
    setFocusPolicy(Qt::TabFocus);
}

void NotificationBellButton::setBadgeText(const QString &text)
{
    if (m_badge == text)
        return;
    m_badge = text;
    update();
}

QSize NotificationBellButton::sizeHint() const
{
    // 20 + 2*12 = 44 px wide, and 20 + 6 + 4 = 30 px tall, so the badge fits above the icon.
    return {kIconSize + 2 * kPadding, kIconSize + kBadgeRise + 4};
}

void NotificationBellButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacosThemeData &theme = MacosTheme::of(this);
    // The icon sits 8 px down: the 6 px the badge rises above it, plus 2.
    const QRectF icon(kPadding, kBadgeRise + 2, kIconSize, kIconSize);
    QColor ink = theme.brightness == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(0.5);
    paintBell(painter, icon, ink);
    if (hasFocus())
        paintFocusRing(&painter, rect(), 6, theme);
    if (m_badge.isEmpty())
        return;

    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const qreal height = metrics.height() + 2;
    // The badge is at least 14 px wide, so a single digit still gets a rounded badge. Its right
    // edge is fixed at the icon's right plus 8, which is 40 in the 44-px button, so longer text
    // widens it to the left.
    const qreal width = std::max<qreal>(14, metrics.horizontalAdvance(m_badge) + 8);
    const QRectF badge(icon.right() + kBadgeReach - width, icon.top() - kBadgeRise, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.systemRed);
    painter.drawRoundedRect(badge, 8, 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, m_badge);
}

NotificationBell::NotificationBell(NotificationBellViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_button(new NotificationBellButton)
    , m_label(new QLabel(QStringLiteral("Notifications")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    QFont font = MacosTheme::of(nullptr).typography.subheadline;
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignHCenter);
    MacosTheme::followTextColor(m_label, &MacosThemeData::systemGray);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);

    // The click only toggles the view model; the panel appears when the changed signal comes back
    // to render.
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_viewModel.toggle(); });
    connect(&m_viewModel, &NotificationBellViewModel::changed, this, &NotificationBell::render);
    // Brings the badge and the panel in line with the view model's state at construction.
    render();
}

NotificationBell::~NotificationBell()
{
    // Removes the window's event filter and deletes the overlay, which is a child of the window
    // and holds the panel, so neither outlives the bell.
    removeOverlay();
}

NotificationPanel *NotificationBell::panel() const
{
    return m_panel.data();
}

void NotificationBell::render()
{
    m_button->setBadgeText(m_viewModel.badgeText());
    // Only a change of state acts, so repeated changed signals while the panel is open keep the
    // same overlay and panel.
    if (m_viewModel.isOpen() && !m_overlay)
        showOverlay();
    else if (!m_viewModel.isOpen() && m_overlay)
        removeOverlay();
}

void NotificationBell::showOverlay()
{
    QWidget *host = window();
    // A child of the top-level window sized to its rect, so it covers every widget in the window
    // and takes the presses that land outside the panel.
    auto *overlay = new QWidget(host);
    overlay->setObjectName(QStringLiteral("notificationOverlay"));
    overlay->setGeometry(host->rect());
    overlay->installEventFilter(this);
    // The window filter keeps the overlay and the panel in step with the window's size and layout.
    host->installEventFilter(this);
    m_overlay = overlay;
    m_panel = new NotificationPanel(m_viewModel, overlay);
    placePanel();
    overlay->show();
    // Raised so it stacks above the window's other children.
    overlay->raise();
    m_panel->show();
}

void NotificationBell::removeOverlay()
{
    if (QWidget *host = window())
        host->removeEventFilter(this);
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
    }
    // Cleared even when the overlay already went away. deleteLater keeps the overlay alive until
    // the event loop runs, so clearing here makes render see the panel as closed at once.
    m_overlay.clear();
    m_panel.clear();
}

void NotificationBell::placePanel()
{
    if (!m_overlay || !m_panel)
        return;
    // Under the whole bell, its label included.
    const QPoint bellBottom = mapTo(window(), QPoint(width() / 2, height()));
    // Example: a bell 80 px wide at x 500 in the window has its bottom centre at 540. A 320-px
    // panel would start at 380, and in a 600-px window the clamp to 0..280 moves it to 280.
    QPoint topLeft(bellBottom.x() - m_panel->width() / 2, bellBottom.y() + kPanelGap);
    // Stay inside the window when the bell sits near its edge.
    topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, m_overlay->width() - m_panel->width())));
    m_panel->move(topLeft);
}

bool NotificationBell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_overlay.data() && event->type() == QEvent::MouseButtonPress) {
        // A click beside the panel closes it and reaches nothing under it.
        m_viewModel.close();
        return true;
    }
    // The overlay follows the window's rect, so only a resize changes its size; a move still
    // places the panel again.
    if (watched == window() && m_overlay && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        m_overlay->setGeometry(window()->rect());
        placePanel();
    }
    // A layout request may move the bell inside the window, so the panel is placed again to follow
    // it.
    if (watched == window() && m_overlay && event->type() == QEvent::LayoutRequest)
        placePanel();
    return QWidget::eventFilter(watched, event);
}
