#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The backend's JSON forms of the typed values that a column may hold.
namespace parse::codec {

// {"__type": "Date", "iso": "2024-05-01T08:30:00.123Z"}: UTC with milliseconds.
QJsonObject encodeDate(const QDateTime &dateTime);
// Accepts the Date object and a bare ISO text (createdAt and updatedAt come as text).
// None for anything else, null included.
std::optional<QDateTime> decodeDate(const QJsonValue &value);
// "2024-05-01T08:30:00.123Z"
QString isoText(const QDateTime &dateTime);

// {"__type": "Pointer", "className": ..., "objectId": ...}
QJsonObject encodePointer(const QString &className, const QString &objectId);

// {"__op": "Delete"}: removes a column on update.
QJsonObject deleteOperation();

// True for {"__type": "Pointer"} and for an included {"__type": "Object"}.
bool isPointerOrObject(const QJsonValue &value);

} // namespace parse::codec
