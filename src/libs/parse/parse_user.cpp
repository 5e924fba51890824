/*
 * Loads a user's JSON after taking out the session token, which goes into its own field, and
 * dropping any password.
 */
#include "parse/parse_user.h"

namespace parse {

ParseUser::ParseUser() : ParseObject(ClassName) {}

void ParseUser::setFromJson(const QJsonObject &json)
{
    QJsonObject columns = json;
    const QJsonValue token = columns.take(QStringLiteral("sessionToken"));
    // An absent or empty token leaves the token already held unchanged.
    if (token.isString() && !token.toString().isEmpty())
        m_sessionToken = token.toString();
    columns.remove(QStringLiteral("password"));
    ParseObject::setFromJson(columns);
}

} // namespace parse
