/*
 * Turns the milliseconds between a comment's creation and now into the largest whole unit that
 * fits, minutes, hours or days, and shows the calendar date once more than 30 whole days have
 * passed.
 */
#include "core/utils/comment_age.h"

#include "core/utils/date_formatter.h"

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kDaysShown = 30;

} // namespace

QString CommentAge::format(const QDateTime &createdAt, const QDateTime &now)
{
    // Truncated towards zero, so anything in the future is less than a minute old.
    const qint64 elapsed = createdAt.msecsTo(now);
    const qint64 days = elapsed / kDay;
    // Exactly 30 whole days still reads "30d ago"; the date appears only from 31 days on.
    if (days > kDaysShown)
        return DateFormatter::formatDate(createdAt);
    if (days >= 1)
        return QString::number(days) + QStringLiteral("d ago");
    // Example: 90 minutes is 5,400,000 ms, which is 0 days and 1 whole hour, so it reads "1h ago".
    if (elapsed / kHour >= 1)
        return QString::number(elapsed / kHour) + QStringLiteral("h ago");
    if (elapsed / kMinute < 1)
        return QStringLiteral("just now");
    return QString::number(elapsed / kMinute) + QStringLiteral("m ago");
}
