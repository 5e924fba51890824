#include "core/services/http_error.h"

HttpError::HttpError(const QString &message, std::optional<HttpResponse> response, bool timedOut)
    : Exception(message)
    , m_response(std::move(response))
    , m_timedOut(timedOut)
{
}

HttpError HttpError::fromResponse(const QString &method, const QString &path, HttpResponse response)
{
    const QString message = QStringLiteral("HTTP %1 for %2 %3").arg(response.statusCode).arg(method, path);
    return HttpError(message, std::move(response));
}

HttpError HttpError::transport(const QString &method, const QString &path, const QString &cause)
{
    return HttpError(QStringLiteral("No reply for %1 %2: %3").arg(method, path, cause), std::nullopt);
}

HttpError HttpError::timeout(const QString &method, const QString &path, std::chrono::milliseconds limit)
{
    const QString seconds = QString::number(static_cast<double>(limit.count()) / 1000.0);
    return HttpError(QStringLiteral("No reply for %1 %2 within %3 s").arg(method, path, seconds), std::nullopt, true);
}
