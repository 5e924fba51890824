#pragma once

#include "core/models/korvalen_user.h"
#include "core/models/parse_repository.h"

// Backend class "UserRepository": one user's entry for a repository.
class ParseUserRepository : public TypedParseObject<ParseUserRepository> {
public:
    static inline const QString ClassName = QStringLiteral("UserRepository");
    ParseUserRepository() : TypedParseObject(ClassName) {}

    KorvalenUserPtr user() const { return getPointerAs<KorvalenUser>(QStringLiteral("user")); }
    void setUser(const parse::ParseObject &user) { setPointer(QStringLiteral("user"), user); }
    ParseRepositoryPtr repository() const { return getPointerAs<ParseRepository>(QStringLiteral("repository")); }
    void setRepository(const parse::ParseObject &repository) { setPointer(QStringLiteral("repository"), repository); }
    QString displayName() const { return textOr(QStringLiteral("displayName")); }
    void setDisplayName(const QString &name) { setString(QStringLiteral("displayName"), name); }
    // Account.getAccountName of the Git account used for it; "" = none.
    QString accountName() const { return textOr(QStringLiteral("accountName")); }
    void setAccountName(const QString &name) { setString(QStringLiteral("accountName"), name); }
    // The column keeps its historical name: stored rows rely on it.
    QString localPathMac() const { return textOr(QStringLiteral("localPathMac")); }
    void setLocalPathMac(const QString &path) { setString(QStringLiteral("localPathMac"), path); }
    // The local clone's folder on this machine; "" = none.
    QString platformLocalPath() const { return localPathMac(); }
    // None = not in the recent list.
    std::optional<QDateTime> lastOpenedAt() const { return getDate(QStringLiteral("lastOpenedAt")); }
    void setLastOpenedAt(const std::optional<QDateTime> &when)
    {
        if (when)
            setDate(QStringLiteral("lastOpenedAt"), *when);
        else
            setValue(QStringLiteral("lastOpenedAt"), QJsonValue(QJsonValue::Null));
    }
};

using ParseUserRepositoryPtr = std::shared_ptr<ParseUserRepository>;
