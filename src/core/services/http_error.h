#pragma once

#include "core/utils/exception.h"
#include "core/services/http_response.h"

#include <chrono>
#include <optional>

// A failed request: a reply with a status outside 200 to 299, or no reply at all (a
// transport error). The text names the method, the path and the status or the cause,
// never a header, a query or a token.
class HttpError : public Exception {
public:
    static HttpError fromResponse(const QString &method, const QString &path, HttpResponse response);
    static HttpError transport(const QString &method, const QString &path, const QString &cause);
    // No reply within the client's time-out; the request was aborted.
    static HttpError timeout(const QString &method, const QString &path, std::chrono::milliseconds limit);
    // A body longer than the request allowed; it was aborted.
    static HttpError tooLarge(const QString &method, const QString &path, qint64 limitBytes);
    // The same failure under another message, such as the rate-limit sentence.
    static HttpError withMessage(const HttpError &error, const QString &message);

    bool hasResponse() const { return m_response.has_value(); }
    const std::optional<HttpResponse> &response() const { return m_response; }
    // The reply's status; 0 without a reply.
    int statusCode() const { return m_response ? m_response->statusCode : 0; }
    bool isTimeout() const { return m_timedOut; }
    bool isTooLarge() const { return m_tooLarge; }
    // No reply, a time-out, a server error or a rate limit: asking again later may succeed,
    // so the failure says nothing about the thing asked for.
    bool isPassing() const
    {
        const int status = statusCode();
        return !hasResponse() || m_timedOut || status >= 500 || status == 429;
    }

private:
    HttpError(const QString &message, std::optional<HttpResponse> response, bool timedOut = false,
              bool tooLarge = false);

    std::optional<HttpResponse> m_response;
    bool m_timedOut;
    bool m_tooLarge;
};
