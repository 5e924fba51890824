/*
 * Builds HttpError values for each kind of failed request and turns failures into the texts other
 * code shows. isRateLimited decides whether a reply is a rate limit; toApiAuthException maps a
 * failure to a status and a sentence about repository access; signInRefusalReason gives the reason
 * a sign-in was refused. Messages carry only the method, the path and a status or a cause.
 */
#include "core/services/http_error.h"

#include "core/services/platform_auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool mentionsRateLimit(const QString &text)
{
    return text.contains(QLatin1String("rate limit"), Qt::CaseInsensitive);
}

} // namespace

bool isRateLimited(const HttpError &error)
{
    // A 429 always counts; a 403 counts only with "x-ratelimit-remaining" at "0" or a body that
    // mentions a rate limit, and any other status never does.
    if (error.hasResponse() && error.statusCode() == 429)
        return true;
    if (!error.hasResponse() || error.statusCode() != 403)
        return false;
    const HttpResponse &response = *error.response();
    if (response.header("x-ratelimit-remaining") == "0")
        return true;
    // A JSON body counts by its "message" only; any other body is read as text.
    QJsonParseError parseError;
    // The brackets let a body that is a bare JSON string parse too; a body such as 1,2 parses to
    // two elements and is read as text instead.
    const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]", &parseError);
    if (parseError.error == QJsonParseError::NoError && document.array().size() == 1) {
        const QJsonValue body = document.array().first();
        if (body.isObject()) {
            const QJsonValue message = body.toObject().value(QLatin1StringView("message"));
            return message.isString() && mentionsRateLimit(message.toString());
        }
        return body.isString() && mentionsRateLimit(body.toString());
    }
    return mentionsRateLimit(QString::fromUtf8(response.body));
}

HttpError::HttpError(const QString &message, std::optional<HttpResponse> response, bool timedOut, bool tooLarge)
    : Exception(message)
    , m_response(std::move(response))
    , m_timedOut(timedOut)
    , m_tooLarge(tooLarge)
{}

HttpError HttpError::fromResponse(const QString &method, const QString &path, HttpResponse response)
{
    // For example status 404 on GET /user gives "HTTP 404 for GET /user".
    const QString message = QStringLiteral("HTTP %1 for %2 %3").arg(response.statusCode).arg(method, path);
    return HttpError(message, std::move(response));
}

HttpError HttpError::transport(const QString &method, const QString &path, const QString &cause)
{
    return HttpError(QStringLiteral("No reply for %1 %2: %3").arg(method, path, cause), std::nullopt);
}

HttpError HttpError::timeout(const QString &method, const QString &path, std::chrono::milliseconds limit)
{
    // For example 10000 ms is shown as "10".
    const QString seconds = QString::number(static_cast<double>(limit.count()) / 1000.0);
    return HttpError(QStringLiteral("No reply for %1 %2 within %3 s").arg(method, path, seconds), std::nullopt, true);
}

HttpError HttpError::tooLarge(const QString &method, const QString &path, qint64 limitBytes)
{
    // For example 64 * 1024 bytes is shown as "0.0625" MB.
    const QString megabytes = QString::number(static_cast<double>(limitBytes) / (1024.0 * 1024.0), 'g', 4);
    return HttpError(QStringLiteral("The reply of %1 %2 is larger than %3 MB").arg(method, path, megabytes),
                     std::nullopt, false, true);
}

HttpError HttpError::withMessage(const HttpError &error, const QString &message)
{
    // Only the text changes; the response and both flags are kept, so the status checks still
    // work.
    return HttpError(message, error.m_response, error.m_timedOut, error.m_tooLarge);
}

ApiAuthException toApiAuthException(const HttpError &error)
{
    const int status = error.statusCode();
    QString message;
    // The rate limit is tested first, so a rate-limited 403 gets the rate-limit sentence, not the
    // private-repository one; without a reply the status is 0 and the last branch reads "Request
    // failed (HTTP 0)".
    if (isRateLimited(error))
        message = QStringLiteral("API rate limit exceeded \u2014 sign in for higher limits");
    else if (status == 401)
        message = QStringLiteral("Authentication required to access this resource");
    else if (status == 403)
        message = QStringLiteral("Access forbidden \u2014 this may be a private repository");
    else if (status == 404)
        message = QStringLiteral("Repository not found \u2014 it may be private or require authentication");
    else
        message = QStringLiteral("Request failed (HTTP %1)").arg(status);
    return ApiAuthException(status, message);
}

QString signInRefusalReason(const std::exception &failure)
{
    const auto *http = dynamic_cast<const HttpError *>(&failure);
    // Any failure other than an HttpError is taken as a reply that could not be read.
    if (!http)
        return QStringLiteral("The host's reply could not be read.");
    // A time-out never carries a reply; the second test keeps it under the unreachable-host reason
    // even so.
    if (!http->hasResponse() || http->isTimeout())
        return QStringLiteral("The host could not be reached.");
    switch (http->statusCode()) {
    case 401:
        return wrongTokenReason;
    case 403:
        return QStringLiteral("The token is missing a scope the sign-in needs.");
    default:
        return QStringLiteral("The host answered with status %1.").arg(http->statusCode());
    }
}
