#include "core/services/http_error.h"

HttpError::HttpError(const QString &message, std::optional<HttpResponse> response, bool timedOut, bool tooLarge)
    : Exception(message)
    , m_response(std::move(response))
    , m_timedOut(timedOut)
    , m_tooLarge(tooLarge)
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

HttpError HttpError::tooLarge(const QString &method, const QString &path, qint64 limitBytes)
{
    const QString megabytes = QString::number(static_cast<double>(limitBytes) / (1024.0 * 1024.0), 'g', 4);
    return HttpError(QStringLiteral("The reply of %1 %2 is larger than %3 MB").arg(method, path, megabytes), std::nullopt,
                     false, true);
}

HttpError HttpError::withMessage(const HttpError &error, const QString &message)
{
    return HttpError(message, error.m_response, error.m_timedOut, error.m_tooLarge);
}
