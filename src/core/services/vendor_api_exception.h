#pragma once

#include "core/errors/exception.h"

#include <QByteArray>

// The backend refused an AI call with an HTTP status of 400 or more. The status is kept as
// a value: a rate limit is status 429, whatever the body's text says.
class VendorApiException : public Exception {
public:
    static constexpr int rateLimitedStatus = 429;

    // "sendAiPrompt failed (<status>): <body>"
    VendorApiException(int statusCode, const QByteArray &body)
        : Exception(QStringLiteral("sendAiPrompt failed (%1): %2").arg(statusCode).arg(QString::fromUtf8(body)))
        , m_statusCode(statusCode)
    {}

    int statusCode() const { return m_statusCode; }
    bool isRateLimited() const { return m_statusCode == rateLimitedStatus; }

private:
    int m_statusCode;
};
