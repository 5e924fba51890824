/*
 * Implements the typed JSON readers: each one checks a value's type and returns it, or throws a
 * ModelTypeError whose message names only the key. Optional readers treat missing and null alike
 * as absent. Integers pass through wholeDouble, which admits only whole doubles within ±2^53. The
 * path readers resolve nested keys with at() and name the dotted path in their errors, and
 * orderedObjectText writes an object's keys in an order the caller chooses.
 */
#include "core/models/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

ModelTypeError::ModelTypeError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace json {

namespace {

// Key "count" with "an integer" gives "count" is not an integer, in quotes; the offending value
// never enters the text.
[[noreturn]] void fail(QLatin1StringView key, const char *expected)
{
    throw ModelTypeError(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

bool isAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// QJsonValue keeps every number as a double; integers beyond 2^53 cannot come through
// QJsonDocument exactly anyway, so a whole double within that range is an integer. The
// range is checked before the conversion, which is undefined for values beyond 64 bits.
std::optional<qint64> wholeDouble(double d)
{
    constexpr double limit = 9007199254740992.0; // 2^53
    // The negated range test also rejects NaN, because every comparison with NaN is false; 3.5
    // fails the trunc test, while 3.0 gives 3.
    if (!(d >= -limit && d <= limit) || d != std::trunc(d))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Only JSON numbers pass; a numeric text such as "12" gives none here, unlike readWholeNumber.
std::optional<qint64> toInt(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    return wholeDouble(v.toDouble());
}

} // namespace

QJsonValue at(const QJsonObject &object, std::initializer_list<QLatin1StringView> path)
{
    QJsonValue current = object;
    // With an empty path the object itself comes back.
    for (QLatin1StringView key : path) {
        // A non-object midway, such as a text where an object was expected, ends the walk as
        // missing instead of failing.
        if (!current.isObject())
            return QJsonValue(QJsonValue::Undefined);
        current = current.toObject().value(key);
        // A null at any step, the last included, turns into undefined, so a caller cannot tell a
        // missing key from a null one.
        if (current.isNull())
            return QJsonValue(QJsonValue::Undefined);
    }
    return current;
}

QString requiredString(const QJsonObject &object, QLatin1StringView key)
{
    return requiredString(object.value(key), key);
}

qint64 requiredInt(const QJsonObject &object, QLatin1StringView key)
{
    return requiredInt(object.value(key), key);
}

QJsonObject requiredObject(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue v = object.value(key);
    if (!v.isObject())
        fail(key, "an object");
    return v.toObject();
}

QString requiredString(const QJsonValue &v, QLatin1StringView key)
{
    if (!v.isString())
        fail(key, "a text");
    return v.toString();
}

// A fraction such as 2.5, a numeric text, null and a missing key all fail here as not an integer.
qint64 requiredInt(const QJsonValue &v, QLatin1StringView key)
{
    const auto n = toInt(v);
    if (!n)
        fail(key, "an integer");
    return *n;
}

// Missing or null yields an empty QJsonObject, which looks the same as an explicit {}.
QJsonObject optionalObject(const QJsonValue &v, QLatin1StringView key)
{
    if (isAbsent(v))
        return {};
    if (!v.isObject())
        fail(key, "an object or null");
    return v.toObject();
}

std::optional<QString> optionalString(const QJsonValue &v, QLatin1StringView key)
{
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isString())
        fail(key, "a text or null");
    return v.toString();
}

std::optional<qint64> optionalInt(const QJsonValue &v, QLatin1StringView key)
{
    if (isAbsent(v))
        return std::nullopt;
    const auto n = toInt(v);
    if (!n)
        fail(key, "an integer or null");
    return n;
}

std::optional<bool> optionalBool(const QJsonValue &v, QLatin1StringView key)
{
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isBool())
        fail(key, "a boolean or null");
    return v.toBool();
}

// Texts are trimmed and read as doubles, so " 12.0 " gives 12 and "1e3" gives 1000. A text that is
// no number leaves ok false and gives none.
std::optional<qint64> readWholeNumber(const QJsonValue &v)
{
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? wholeDouble(d) : std::nullopt;
    }
    return toInt(v);
}

namespace {

// The keys "a", "b" and "c" join to "a.b.c"; the result serves only as the name in error messages.
QByteArray joinedPath(std::initializer_list<QLatin1StringView> path)
{
    QByteArray joined;
    for (QLatin1StringView key : path) {
        if (!joined.isEmpty())
            joined += '.';
        joined += QByteArray(key.data(), key.size());
    }
    return joined;
}

} // namespace

std::optional<QString> optionalStringAt(const QJsonObject &object, std::initializer_list<QLatin1StringView> path)
{
    // The joined name is held in a local because the QLatin1StringView passed on only views its
    // bytes, which must outlive the call.
    const QByteArray name = joinedPath(path);
    return optionalString(at(object, path), QLatin1StringView(name));
}

std::optional<qint64> optionalIntAt(const QJsonObject &object, std::initializer_list<QLatin1StringView> path)
{
    const QByteArray name = joinedPath(path);
    return optionalInt(at(object, path), QLatin1StringView(name));
}

// Only missing or null give none; a text that parseIsoDateTime rejects throws instead.
std::optional<QDateTime> parsedDate(const QJsonValue &v, QLatin1StringView key)
{
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isString())
        fail(key, "a date-time text");
    auto date = parseIsoDateTime(v.toString());
    if (!date)
        fail(key, "a valid date-time");
    return date;
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Qt reads at most three fraction digits; cut longer fractions to milliseconds first.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // The pattern keeps the first three fraction digits and drops the rest, so a six-digit
    // fraction becomes milliseconds; any offset or Z that follows is left in place.
    QString normalised = text.trimmed();
    normalised.replace(longFraction, QStringLiteral("\\1"));
    QDateTime date = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    // An unreadable text gives none rather than an invalid QDateTime.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QByteArray orderedObjectText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // QJsonDocument encodes a value only inside an array or object: wrap it, then unwrap.
    const auto encoded = [](const QJsonValue &value) {
        // A one-element array encodes compactly as [value]; mid strips the brackets and leaves the
        // value's own JSON, with strings quoted and escaped.
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    };
    QByteArray out = "{";
    for (const char *key : keys) {
        const QLatin1StringView name(key);
        // Listed keys the object lacks are skipped, and keys the object has but the list omits are
        // never written.
        if (!object.contains(name))
            continue;
        // While only "{" has been written the size is 1, so a comma goes before every entry but
        // the first.
        if (out.size() > 1)
            out += ',';
        out += encoded(QString(name)) + ':' + encoded(object.value(name));
    }
    out += '}';
    return out;
}

} // namespace json
