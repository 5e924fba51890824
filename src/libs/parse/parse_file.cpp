/*
 * Converts a stored file between the struct and the backend's tagged JSON object, and rejects
 * values that are not files.
 */
#include "parse/parse_file.h"

namespace parse {

QJsonObject ParseFile::toJson() const
{
    return {{QStringLiteral("__type"), QStringLiteral("File")},
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), url.toString()}};
}

std::optional<ParseFile> ParseFile::fromJson(const QJsonValue &value)
{
    // A value that is not an object gives an empty object, so the "__type" check below rejects it
    // as well.
    const QJsonObject object = value.toObject();
    if (object.value(QStringLiteral("__type")).toString() != QLatin1String("File"))
        return std::nullopt;
    const QString name = object.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return std::nullopt;
    // Only the name is required; a missing or non-string url gives an empty QUrl.
    return ParseFile{name, QUrl(object.value(QStringLiteral("url")).toString())};
}

} // namespace parse
