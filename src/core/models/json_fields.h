#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <initializer_list>
#include <optional>
#include <stdexcept>

// Reading rules shared by the factories of the host and stored models: a required value
// must be there with its type, an optional one may be missing or null, and any other type
// fails the factory with a ModelTypeError that names the key (never the value).
class ModelTypeError : public std::runtime_error {
public:
    explicit ModelTypeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

namespace json {

// Follows nested objects; missing (undefined) when any step is missing or null.
QJsonValue at(const QJsonObject &object, std::initializer_list<QLatin1StringView> path);

QString requiredString(const QJsonObject &object, QLatin1StringView key);
qint64 requiredInt(const QJsonObject &object, QLatin1StringView key);
QJsonObject requiredObject(const QJsonObject &object, QLatin1StringView key);

// The same rules for a value already taken out of its object (for example by at()).
QString requiredString(const QJsonValue &value, QLatin1StringView key);
qint64 requiredInt(const QJsonValue &value, QLatin1StringView key);
// An object, or an empty one when missing or null; any other value fails.
QJsonObject optionalObject(const QJsonValue &value, QLatin1StringView key);

std::optional<QString> optionalString(const QJsonValue &value, QLatin1StringView key);
std::optional<qint64> optionalInt(const QJsonValue &value, QLatin1StringView key);
std::optional<bool> optionalBool(const QJsonValue &value, QLatin1StringView key);

inline std::optional<QString> optionalString(const QJsonObject &o, QLatin1StringView key)
{
    return optionalString(o.value(key), key);
}
inline std::optional<qint64> optionalInt(const QJsonObject &o, QLatin1StringView key)
{
    return optionalInt(o.value(key), key);
}
inline std::optional<bool> optionalBool(const QJsonObject &o, QLatin1StringView key)
{
    return optionalBool(o.value(key), key);
}

// A whole number as people and models write it: 12, 12.0 or "12". None for anything else
// (a fraction, a text that is no number, another type), never an error.
std::optional<qint64> readWholeNumber(const QJsonValue &value);

// The same rules for a nested value ("a"."b"."c"); the error names the path "a.b.c".
std::optional<QString> optionalStringAt(const QJsonObject &object, std::initializer_list<QLatin1StringView> path);
std::optional<qint64> optionalIntAt(const QJsonObject &object, std::initializer_list<QLatin1StringView> path);

// An ISO 8601 date-time text, or none when missing or null; any other value fails.
std::optional<QDateTime> parsedDate(const QJsonValue &value, QLatin1StringView key);
inline std::optional<QDateTime> parsedDate(const QJsonObject &o, QLatin1StringView key)
{
    return parsedDate(o.value(key), key);
}

// Parses an ISO 8601 date-time with any number of fraction digits (Bitbucket sends six).
std::optional<QDateTime> parseIsoDateTime(const QString &text);

// The compact JSON text of an object with its keys in the given order (QJsonObject sorts
// them, and stored forms keep their own order). Keys the object lacks are left out.
QByteArray orderedObjectText(const QJsonObject &object, std::initializer_list<const char *> keys);

} // namespace json
