#pragma once

#include "core/models/json_fields.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

// The stored form of a list of models: a JSON array of their objects. `what` names the
// list in errors, as in "The staged files of review x"; StorageError then reads
// "<what> are unreadable: <why>", never quoting the stored values.
namespace storedlist {

[[noreturn]] void fail(const QString &what, const QString &why);
// The array's elements, each an object. Throws StorageError.
QJsonArray parseObjects(const QByteArray &text, const QString &what);
// "[" + the objects' texts joined with "," + "]".
QByteArray join(const QList<QByteArray> &objectTexts);

// T::fromJson of each element, in order. Throws StorageError.
template <typename T>
QList<T> decode(const QByteArray &text, const QString &what)
{
    QList<T> items;
    const QJsonArray array = parseObjects(text, what);
    for (const QJsonValue &value : array) {
        try {
            items.append(T::fromJson(value.toObject()));
        } catch (const ModelTypeError &error) {
            fail(what, error.message());
        }
    }
    return items;
}

} // namespace storedlist
