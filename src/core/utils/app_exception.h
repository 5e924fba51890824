#pragma once

#include <QString>
#include <stdexcept>

// A plain failure of an operation the user started. Wherever it is shown or logged it
// reads "Exception: " followed by the message.
class AppException : public std::runtime_error {
public:
    explicit AppException(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
    QString toString() const { return QStringLiteral("Exception: ") + message(); }
};
