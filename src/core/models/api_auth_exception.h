#pragma once

#include <QString>
#include <stdexcept>

class HttpError;

// A Git host refused a request made without an account. The screens turn it into a
// prompt to connect one. what() gives toString().
class ApiAuthException : public std::runtime_error {
public:
    ApiAuthException(int statusCode, const QString &message);

    // From a failed host request; the status is 0 when no reply came.
    static ApiAuthException fromHttpError(const HttpError &error);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    // "ApiAuthException(<status>): <message>"
    QString toString() const;

    // Any 429, and a 403 that the host marks as a rate limit (its remaining count at 0,
    // or "rate limit" in its message).
    static bool isRateLimited(const HttpError &error);

private:

    int m_statusCode;
    QString m_message;
};
