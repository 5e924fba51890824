#pragma once

#include "core/models/enums.h"

#include <parse/parse_object.h>

#include <QJsonObject>
#include <memory>

// Base of the typed backend classes: column getters with the defaults of absent columns,
// enumeration columns stored by value name, and clone() from the backend's JSON form.
template <typename Derived>
class TypedParseObject : public parse::ParseObject {
public:
    using parse::ParseObject::ParseObject;

    // A new object of the same typed class filled from the backend's JSON form of a row.
    std::shared_ptr<Derived> clone(const QJsonObject &json) const
    {
        auto object = std::make_shared<Derived>();
        object->setFromJson(json);
        return object;
    }

protected:
    QString textOr(const QString &key, const QString &fallback = {}) const { return getString(key).value_or(fallback); }

    // Absent gives the default; a text that names no value throws InvalidEnumValue.
    template <typename E>
    E enumOr(const QString &key, E fallback) const
    {
        const auto text = getString(key);
        if (!text)
            return fallback;
        return enumFromNameOrThrow<E>(*text);
    }

    template <typename E>
    void setEnum(const QString &key, E value)
    {
        setString(key, enumName(value));
    }

    // Writes the value, or null when none.
    void setOptionalInt(const QString &key, std::optional<qint64> value)
    {
        if (value)
            setInt(key, *value);
        else
            setValue(key, QJsonValue(QJsonValue::Null));
    }
};
