#pragma once

#include <QString>
#include <stdexcept>

// A Git host refused a request made without an account. The screens turn it into a
// prompt to connect one. what() gives toString().
class ApiAuthException : public std::runtime_error {
public:
    ApiAuthException(int statusCode, const QString &message);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    // "ApiAuthException(<status>): <message>"
    QString toString() const;

private:
    int m_statusCode;
    QString m_message;
};
