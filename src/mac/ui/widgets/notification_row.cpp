/*
 * Builds one clickable notification row. A left margin keeps room for the unread dot, and a column
 * holds the message label and the age label, which is hidden when the age text is empty. Both
 * labels ignore the mouse, so presses reach the row as a button. The read state sets the message
 * weight once, at construction, and is checked again on every paint to decide on the dot.
 */
#include "mac/ui/widgets/notification_row.h"

#include "mac/ui/common/macos_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRowHorizontalPadding = 12;
constexpr int kRowVerticalPadding = 8;
constexpr int kDotSize = 8;
constexpr int kLeadingWidth = 16; // the dot and the gap after it, or a blank as wide

QFont messageFont(bool unread)
{
    QFont font = MacosTheme::of(nullptr).typography.body;
    // Unread messages take medium weight and read ones normal weight.
    font.setWeight(unread ? QFont::Medium : QFont::Normal);
    return font;
}

} // namespace

NotificationRow::NotificationRow(KorvalenNotificationPtr notification, const QString &age, QWidget *parent)
    : QAbstractButton(parent)
    , m_notification(std::move(notification))
    , m_message(new ElidedTextLabel(2))
    , m_age(new QLabel)
{
    const bool unread = !m_notification->isRead();
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_notification->message());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new QHBoxLayout(this);
    // The left margin is 12 + 16 = 28 px, leaving the strip where paintEvent draws the dot.
    layout->setContentsMargins(kRowHorizontalPadding + kLeadingWidth, kRowVerticalPadding, kRowHorizontalPadding,
                               kRowVerticalPadding);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_message->setFont(messageFont(unread));
    m_message->setText(m_notification->message());
    // The text wraps to whatever width it gets; asking for all of it on one line would widen
    // the panel's list past the panel.
    m_message->setPreferredWidth(240);
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    MacosTheme::followTextColor(m_message, &MacosThemeData::labelColor);
    column->addWidget(m_message);
    m_age->setTextFormat(Qt::PlainText);
    m_age->setFont(MacosTheme::of(nullptr).typography.subheadline);
    m_age->setText(age);
    m_age->setVisible(!age.isEmpty());
    m_age->setAttribute(Qt::WA_TransparentForMouseEvents);
    MacosTheme::followTextColor(m_age, &MacosThemeData::secondaryLabelColor);
    column->addWidget(m_age);
    layout->addLayout(column, 1);
}

QSize NotificationRow::sizeHint() const
{
    // The layout's own hint, so the row asks for exactly its margins and labels.
    return layout()->sizeHint();
}

void NotificationRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacosThemeData &theme = MacosTheme::of(this);
    // A pressed row darkens twice as much as a hovered one: the label colour at 10% alpha against
    // 5%.
    if (underMouse() || isDown()) {
        QColor hover = theme.labelColor;
        hover.setAlphaF(isDown() ? 0.10 : 0.05);
        painter.fillRect(rect(), hover);
    }
    if (!m_notification->isRead()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.primaryColor);
        // The 8-px dot starts 12 px from the left and 12 px from the top, inside the 28-px left
        // margin.
        painter.drawEllipse(QRectF(kRowHorizontalPadding, kRowVerticalPadding + 4, kDotSize, kDotSize));
    }
}
