#pragma once

#include <QDateTime>
#include <QString>

// The short age of a comment beside its author: "just now", "5m ago", "3h ago", "12d ago", and
// past 30 whole days the date. A time in the future reads "just now".
class CommentAge {
public:
    CommentAge() = delete;

    static QString format(const QDateTime &createdAt, const QDateTime &now);
};
