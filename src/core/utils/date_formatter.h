#pragma once

#include <QDateTime>
#include <QString>

// Dates as every screen shows them: English (United States) month names, in the local
// time zone, whatever zone the value was given in.
class DateFormatter {
public:
    DateFormatter() = delete;

    // "Mar 5, 2025"
    static QString formatDate(const QDateTime &dateTime);
    // "5 Mar 2025 14:07"
    static QString formatDateTime(const QDateTime &dateTime);
};
