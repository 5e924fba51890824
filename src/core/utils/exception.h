#pragma once

#include <QString>
#include <stdexcept>

// A plain failure that carries a message for the user. Shown or logged as
// "Exception: <message>".
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
    QString toString() const { return QStringLiteral("Exception: ") + message(); }
};
