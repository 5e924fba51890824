#pragma once

#include <QDateTime>
#include <QString>

// How long ago something happened, in English words: "a moment ago", "5 minutes ago",
// "about an hour ago", "a day ago", "about a month ago", "2 years ago".
class RelativeTime {
public:
    RelativeTime() = delete;

    // A time after `now` (a clock a little ahead) reads as "a moment ago".
    static QString format(const QDateTime &time, const QDateTime &now);
};
