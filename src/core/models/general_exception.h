#pragma once

#include <QString>
#include <stdexcept>

// A plain failure that carries a message for the user. Shown or logged as
// "Exception: <message>", which is also what what() gives.
class GeneralException : public std::runtime_error {
public:
    explicit GeneralException(const QString &message);

    const QString &message() const { return m_message; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString m_message;
};
