/*
 * Builds the exception's text once for what() and keeps the status and message for the screens.
 */
#include "core/models/api_auth_exception.h"

namespace {

QString describe(int statusCode, const QString &message)
{
    return QStringLiteral("ApiAuthException(%1): %2").arg(statusCode).arg(message);
}

} // namespace

ApiAuthException::ApiAuthException(int statusCode, const QString &message)
    : std::runtime_error(describe(statusCode, message).toStdString())
    , m_statusCode(statusCode)
    , m_message(message)
{}

// Rebuilds the same text that the constructor passed to what().
QString ApiAuthException::toString() const
{
    return describe(m_statusCode, m_message);
}
