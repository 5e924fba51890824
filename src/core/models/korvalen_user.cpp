/*
 * Derives the user's picture URL and shown name, treating an empty value as absent so the next
 * choice is taken.
 */
#include "core/models/korvalen_user.h"

std::optional<QUrl> KorvalenUser::avatarUrl() const
{
    const auto file = avatarFile();
    if (!file || file->url.isEmpty())
        return std::nullopt;
    return file->url;
}

QString KorvalenUser::nameForDisplay(const QString &fallback) const
{
    if (QString name = displayName(); !name.isEmpty())
        return name;
    if (const auto name = username(); name && !name->isEmpty())
        return *name;
    return fallback;
}
