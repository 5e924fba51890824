#pragma once

#include "parse/parse_object.h"

namespace parse {

// The backend's built-in user class "_User". A typed user class derives from it and is
// registered under "_User". The session token is kept apart from the columns: it is never
// sent on save and never part of toJson().
class ParseUser : public ParseObject {
public:
    static inline const QString ClassName = QStringLiteral("_User");

    ParseUser();

    std::optional<QString> username() const { return getString(QStringLiteral("username")); }
    std::optional<QString> email() const { return getString(QStringLiteral("email")); }
    void setEmail(const QString &email) { setString(QStringLiteral("email"), email); }

    // Set while this is the signed-in user; empty otherwise.
    const QString &sessionToken() const { return m_sessionToken; }
    void setSessionToken(const QString &token) { m_sessionToken = token; }

    // Takes a "sessionToken" out of the answer (login, /users/me) before reading the columns.
    void setFromJson(const QJsonObject &json) override;

private:
    QString m_sessionToken;
};

using UserPtr = std::shared_ptr<ParseUser>;

} // namespace parse
