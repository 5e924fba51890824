#include "core/models/api_auth_exception.h"

#include "core/services/http_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString describe(int statusCode, const QString &message)
{
    return QStringLiteral("ApiAuthException(%1): %2").arg(statusCode).arg(message);
}

bool mentionsRateLimit(const QString &text)
{
    return text.contains(QLatin1String("rate limit"), Qt::CaseInsensitive);
}

} // namespace

ApiAuthException::ApiAuthException(int statusCode, const QString &message)
    : std::runtime_error(describe(statusCode, message).toStdString())
    , m_statusCode(statusCode)
    , m_message(message)
{
}

QString ApiAuthException::toString() const
{
    return describe(m_statusCode, m_message);
}

bool ApiAuthException::isRateLimited(const HttpError &error)
{
    if (error.hasResponse() && error.statusCode() == 429)
        return true;
    if (!error.hasResponse() || error.statusCode() != 403)
        return false;
    const HttpResponse &response = *error.response();
    if (response.header("x-ratelimit-remaining") == "0")
        return true;
    // A JSON body counts by its "message" only; any other body is read as text.
    QJsonParseError parseError;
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

ApiAuthException ApiAuthException::fromHttpError(const HttpError &error)
{
    const int status = error.statusCode();
    QString message;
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
