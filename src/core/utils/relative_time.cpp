/*
 * Turns the time between two moments into an English phrase ending in "ago". The phrase is chosen
 * by comparing the elapsed seconds, minutes, hours and days with fixed thresholds.
 */
#include "core/utils/relative_time.h"

#include <cmath>

QString RelativeTime::format(const QDateTime &time, const QDateTime &now)
{
    // A time later than now gives a negative difference, which is clamped to zero so it falls in
    // the shortest bucket.
    const qint64 elapsedMs = std::max<qint64>(0, time.msecsTo(now));
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    const double minutes = seconds / 60.0;
    const double hours = minutes / 60.0;
    const double days = hours / 24.0;
    const double months = days / 30.0;
    const double years = days / 365.0;

    // Rounds to the nearest whole unit, so 150 seconds is 2.5 minutes and reads as "3 minutes".
    const auto count = [](double value, const char *unit) {
        return QStringLiteral("%1 %2").arg(static_cast<qint64>(std::round(value))).arg(QLatin1String(unit));
    };
    QString phrase;
    // The thresholds are checked from the shortest up. Months count as 30 days, so 75 days reads
    // as 3 months. Years are floored, so 1000 days (about 2.74 years) reads as 2 years.
    if (seconds < 45)
        phrase = QStringLiteral("a moment");
    else if (seconds < 90)
        phrase = QStringLiteral("a minute");
    else if (minutes < 45)
        phrase = count(minutes, "minutes");
    else if (minutes < 90)
        phrase = QStringLiteral("about an hour");
    else if (hours < 24)
        phrase = count(hours, "hours");
    else if (hours < 48)
        phrase = QStringLiteral("a day");
    else if (days < 30)
        phrase = count(days, "days");
    else if (days < 60)
        phrase = QStringLiteral("about a month");
    else if (days < 365)
        phrase = count(months, "months");
    else if (years < 2)
        phrase = QStringLiteral("about a year");
    else
        phrase = count(std::floor(years), "years");
    return phrase + QStringLiteral(" ago");
}
