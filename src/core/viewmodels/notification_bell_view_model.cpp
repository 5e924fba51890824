/*
 * Backs the toolbar bell from a NotificationFeed it does not own. The count, badge text, panel
 * list and empty text are read from the feed on every call, and the feed's changed signal is
 * forwarded to notifyListeners so that views read them again. Only the open flag is kept here.
 * Marking read is started with startDetached and never awaited, so tap and markAllAsRead return
 * before the feed changes, and the feed's own change then refreshes the views.
 */
#include "core/viewmodels/notification_bell_view_model.h"

#include "core/services/notification_feed.h"
#include "core/utils/detached_task.h"
#include "core/utils/relative_time.h"

namespace {

const Logger &bellLog()
{
    // A function-local static is built on the first call and shared by every later call.
    static const Logger log{"korvalen.bell"};
    return log;
}

// Wraps the feed's call in a coroutine of its own, so startDetached gets a QCoro::Task<>. The
// pointer is taken by value, so the coroutine keeps its own copy after tap's reference is gone.
QCoro::Task<> markOne(NotificationFeed &feed, KorvalenNotificationPtr notification)
{
    co_await feed.markAsRead(std::move(notification));
}

} // namespace

NotificationBellViewModel::NotificationBellViewModel(NotificationFeed &feed, TapHandler onNotificationTapped,
                                                     Clock clock, QObject *parent)
    : BaseViewModel(parent)
    , m_feed(feed)
    , m_onNotificationTapped(std::move(onNotificationTapped))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    connect(&m_feed, &NotificationFeed::changed, this, &NotificationBellViewModel::notifyListeners);
}

int NotificationBellViewModel::unreadCount() const
{
    return m_feed.unreadCount();
}

QString NotificationBellViewModel::badgeText() const
{
    const int count = unreadCount();
    // Zero or a negative count gives an empty string, so no number is shown.
    if (count <= 0)
        return {};
    // For example, 7 gives "7", 99 gives "99", and 100 or 250 give "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QList<KorvalenNotificationPtr> NotificationBellViewModel::panelNotifications() const
{
    // mid clips to the feed's length, so a feed of 5 gives all 5 and a feed of 40 gives the first
    // 20.
    return m_feed.notifications().mid(0, kPanelLimit);
}

QString NotificationBellViewModel::emptyText() const
{
    return m_feed.loadFailed() ? QStringLiteral("Failed to load notifications") : QStringLiteral("No notifications");
}

QString NotificationBellViewModel::ageOf(const KorvalenNotification &notification) const
{
    const std::optional<QDateTime> created = notification.createdAt();
    // An absent or invalid time gives an empty string instead of being formatted.
    if (!created || !created->isValid())
        return {};
    return RelativeTime::format(*created, m_clock());
}

void NotificationBellViewModel::toggle()
{
    m_isOpen = !m_isOpen;
    notifyListeners();
}

void NotificationBellViewModel::close()
{
    // Nothing is notified when the panel is already closed.
    if (!m_isOpen)
        return;
    m_isOpen = false;
    notifyListeners();
}

void NotificationBellViewModel::markAllAsRead()
{
    startDetached(m_feed.markAllAsRead(), QStringLiteral("Marking all notifications read"), bellLog());
}

void NotificationBellViewModel::tap(const KorvalenNotificationPtr &notification)
{
    if (!notification)
        return;
    // Read notifications start no mark. Otherwise the mark starts before the panel closes and
    // before the handler runs.
    if (!notification->isRead())
        startDetached(markOne(m_feed, notification), QStringLiteral("Marking a notification read"), bellLog());
    // Closing comes first, so the panel is already shut when the handler runs.
    close();
    if (m_onNotificationTapped)
        m_onNotificationTapped(notification);
}
