/*
 * Formats dates through two lazily built patterns, each pairing a fixed English (United States)
 * locale with a format string, and converts the value to local time before formatting.
 */
#include "core/utils/date_formatter.h"

#include <QLocale>

namespace {

// A pattern bound to its locale, made once on first use.
struct DatePattern {
    QLocale locale;
    QString pattern;

    QString format(const QDateTime &dateTime) const
    {
        // An invalid value gives an empty string and never reaches the locale.
        if (!dateTime.isValid())
            return {};
        return locale.toString(dateTime.toLocalTime(), pattern);
    }
};

const DatePattern &dateOnly()
{
    // Built on the first call and reused; C++ initializes function-local statics once, even with
    // concurrent first calls.
    static const DatePattern pattern{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("MMM d, yyyy")};
    return pattern;
}

const DatePattern &dateTime()
{
    static const DatePattern pattern{QLocale(QLocale::English, QLocale::UnitedStates),
                                     QStringLiteral("d MMM yyyy HH:mm")};
    return pattern;
}

} // namespace

QString DateFormatter::formatDate(const QDateTime &value)
{
    return dateOnly().format(value);
}

QString DateFormatter::formatDateTime(const QDateTime &value)
{
    return dateTime().format(value);
}
