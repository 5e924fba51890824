#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A plain failure that carries a message for the user. Shown or logged as
// "Exception: <message>".
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
    QString toString() const { return QStringLiteral("Exception: ") + message(); }
};

// The text of a failure as logs and error lines show it ("Exception: <message>" for a plain
// failure, the error's own text otherwise).
QString errorText(const std::exception &error);
// The same for a caught failure of any type ("unknown error" for one that is no exception).
QString errorText(const std::exception_ptr &failure);
