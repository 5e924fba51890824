#pragma once

#include <parse/parse_user.h>

#include <QUrl>

// The backend's user as the application uses it: the e-mail address as user name, a
// display name and a picture.
class KorvalenUser : public parse::ParseUser {
public:
    KorvalenUser() = default;

    QString displayName() const { return getString(QStringLiteral("displayName")).value_or(QString()); }
    void setDisplayName(const QString &name) { setString(QStringLiteral("displayName"), name); }
    std::optional<parse::ParseFile> avatarFile() const { return getFile(QStringLiteral("avatarFile")); }
    void setAvatarFile(const parse::ParseFile &file) { setFile(QStringLiteral("avatarFile"), file); }
    // The picture's URL; none without a picture.
    std::optional<QUrl> avatarUrl() const;

    // The name shown for the user: display name, else user name, else the fallback.
    QString nameForDisplay(const QString &fallback) const;
};

using KorvalenUserPtr = std::shared_ptr<KorvalenUser>;
