/*
 * Converts dates, pointers and the delete operation to and from the backend's JSON objects tagged
 * by a "__type" key. isoText is the one place a date becomes text; decodeDate reverses it and
 * returns UTC.
 */
#include "parse/json_codec.h"

#include <QTimeZone>

namespace parse::codec {

namespace {
const QString TypeKey = QStringLiteral("__type");
} // namespace

QString isoText(const QDateTime &dateTime)
{
    // Converting to UTC first makes the text end in Z whatever zone the input carried.
    return dateTime.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject encodeDate(const QDateTime &dateTime)
{
    return {{TypeKey, QStringLiteral("Date")}, {QStringLiteral("iso"), isoText(dateTime)}};
}

std::optional<QDateTime> decodeDate(const QJsonValue &value)
{
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // An object of another type, or with no "__type" at all (it reads as empty text), gives
        // none.
        if (object.value(TypeKey).toString() != QLatin1String("Date"))
            return std::nullopt;
        text = object.value(QStringLiteral("iso")).toString();
    } else {
        return std::nullopt;
    }
    // Text that is not ISO, an empty or missing "iso" included, parses as invalid and so gives
    // none.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

QJsonObject encodePointer(const QString &className, const QString &objectId)
{
    return {{TypeKey, QStringLiteral("Pointer")},
            {QStringLiteral("className"), className},
            {QStringLiteral("objectId"), objectId}};
}

QJsonObject deleteOperation()
{
    return {{QStringLiteral("__op"), QStringLiteral("Delete")}};
}

bool isPointerOrObject(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QString type = value.toObject().value(TypeKey).toString();
    return type == QLatin1String("Pointer") || type == QLatin1String("Object");
}

} // namespace parse::codec
