/*
 * Holds one backend object's columns in memory, tracks which of them changed, and builds the
 * request bodies a save needs. Every setter goes through setColumn, which records a key's value
 * before its first change in m_original and marks the key dirty. saveBody then sends every column
 * of a new object, or only the dirty ones of a saved object. A save is bracketed by beginSave,
 * which snapshots the dirty values, and then either finishSave, which merges the answer, or
 * failSave, which rolls back; both touch only columns still equal to what was sent. setFromJson
 * resets all tracking, and fromJson and getPointer build their objects through
 * ObjectRegistry::create.
 */
#include "parse/parse_object.h"

#include "parse/json_codec.h"
#include "parse/object_registry.h"

#include <cmath>

namespace parse {

namespace {

const QString TypeKey = QStringLiteral("__type");
const QString ClassNameKey = QStringLiteral("className");
const QString ObjectIdKey = QStringLiteral("objectId");
const QString CreatedAtKey = QStringLiteral("createdAt");
const QString UpdatedAtKey = QStringLiteral("updatedAt");

// These keys live outside the column map: setColumn ignores them, and loading and answer merging
// skip them.
bool isMetaKey(const QString &key)
{
    return key == ObjectIdKey || key == CreatedAtKey || key == UpdatedAtKey || key == TypeKey || key == ClassNameKey;
}

// The value as a request sends it: included objects become pointers, at any depth.
QJsonValue toWire(const QJsonValue &value)
{
    // Arrays are rebuilt item by item, so objects inside lists become pointers too.
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(toWire(item));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    // A full object, as setPointer stores it, collapses to a pointer carrying only className and
    // objectId, so its columns are not sent with the save.
    if (object.value(TypeKey).toString() == QLatin1String("Object"))
        return codec::encodePointer(object.value(ClassNameKey).toString(), object.value(ObjectIdKey).toString());
    // Other typed values, such as dates, files and pointers, pass through unchanged and their
    // members are not walked.
    if (object.contains(TypeKey))
        return object;
    // A plain nested object is copied key by key, so included objects deeper inside are converted
    // too.
    QJsonObject converted;
    for (auto it = object.begin(); it != object.end(); ++it)
        converted.insert(it.key(), toWire(it.value()));
    return converted;
}

// Undefined, not null, marks absence: value() returns it for a missing key, and setColumn treats
// it as removal.
QJsonValue undefinedValue()
{
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

ParseObject::ParseObject(QString className) : m_className(std::move(className)) {}

ParseObject::~ParseObject() = default;

std::shared_ptr<ParseObject> ParseObject::fromJson(const QString &className, const QJsonObject &json)
{
    // setFromJson is virtual, so an override such as ParseUser's runs on the instance the registry
    // builds.
    std::shared_ptr<ParseObject> object = ObjectRegistry::create(className);
    object->setFromJson(json);
    return object;
}

std::shared_ptr<ParseObject> ParseObject::withoutData(const QString &className, const QString &objectId)
{
    // The pointer JSON is tagged "Pointer", so setFromJson marks the result as having no data.
    return fromJson(className, codec::encodePointer(className, objectId));
}

QStringList ParseObject::keys() const
{
    QStringList names = m_columns.keys();
    // Sorting gives a stable result instead of the hash's arbitrary order.
    names.sort();
    return names;
}

bool ParseObject::has(const QString &key) const
{
    return m_columns.contains(key);
}

QJsonValue ParseObject::value(const QString &key) const
{
    return m_columns.value(key, undefinedValue());
}

std::optional<QString> ParseObject::getString(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> ParseObject::getInt(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Rejects infinities, NaN, fractions and magnitudes above 9.2e18, just under qint64's limit,
    // so the cast below cannot overflow. For example, 3.0 gives 3, while 3.5 gives none.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9.2e18)
        return std::nullopt;
    return v.toInteger(static_cast<qint64>(d));
}

std::optional<double> ParseObject::getDouble(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<bool> ParseObject::getBool(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QDateTime> ParseObject::getDate(const QString &key) const
{
    return codec::decodeDate(value(key));
}

std::optional<ParseFile> ParseObject::getFile(const QString &key) const
{
    return ParseFile::fromJson(value(key));
}

std::optional<QJsonArray> ParseObject::getArray(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

std::shared_ptr<ParseObject> ParseObject::getPointer(const QString &key) const
{
    const QJsonValue v = value(key);
    // Both a bare pointer and an included object are accepted, provided className and objectId are
    // both non-empty.
    if (!codec::isPointerOrObject(v))
        return nullptr;
    const QJsonObject object = v.toObject();
    const QString className = object.value(ClassNameKey).toString();
    if (className.isEmpty() || object.value(ObjectIdKey).toString().isEmpty())
        return nullptr;
    // The result is built from a copy of the column, so changing it does not change this object's
    // column.
    return fromJson(className, object);
}

void ParseObject::setString(const QString &key, const QString &value)
{
    setColumn(key, value);
}

void ParseObject::setInt(const QString &key, qint64 value)
{
    // The explicit wrap selects QJsonValue's qint64 constructor.
    setColumn(key, QJsonValue(value));
}

void ParseObject::setDouble(const QString &key, double value)
{
    setColumn(key, value);
}

void ParseObject::setBool(const QString &key, bool value)
{
    setColumn(key, value);
}

void ParseObject::setDate(const QString &key, const QDateTime &value)
{
    // An invalid QDateTime becomes undefined, so the column is removed as unset would remove it.
    setColumn(key, value.isValid() ? QJsonValue(codec::encodeDate(value)) : undefinedValue());
}

void ParseObject::setFile(const QString &key, const ParseFile &file)
{
    setColumn(key, file.toJson());
}

void ParseObject::setPointer(const QString &key, const ParseObject &target)
{
    // Stores the target's full JSON, or only a pointer when it has no data; toWire reduces it to a
    // pointer at save time.
    setColumn(key, target.toJson());
}

void ParseObject::setValue(const QString &key, const QJsonValue &value)
{
    setColumn(key, value);
}

void ParseObject::unset(const QString &key)
{
    setColumn(key, undefinedValue());
}

void ParseObject::discardColumn(const QString &key)
{
    // Dropping the key from all three containers means no save sends it, not even as a Delete.
    m_columns.remove(key);
    m_original.remove(key);
    m_dirty.remove(key);
}

void ParseObject::setColumn(const QString &key, const QJsonValue &value)
{
    // Empty and meta keys are silently ignored, so objectId and the timestamps cannot be set as
    // columns.
    if (key.isEmpty() || isMetaKey(key))
        return;
    // Only the first change since the last load or save records the original. For example, setting
    // "a" from 1 to 2 and then to 3 keeps 1 as its original.
    if (!m_dirty.contains(key)) {
        m_original.insert(key, this->value(key));
        m_dirty.insert(key);
    }
    // Null and undefined both remove the column, which keeps absent and null the same.
    if (value.isNull() || value.isUndefined())
        m_columns.remove(key);
    else
        m_columns.insert(key, value);
}

QJsonObject ParseObject::toPointer() const
{
    return codec::encodePointer(m_className, m_objectId);
}

QJsonObject ParseObject::toJson() const
{
    // An object that knows only its objectId is written as a pointer, so it is not mistaken for an
    // object with no columns.
    if (!m_dataAvailable)
        return toPointer();
    QJsonObject json;
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        json.insert(it.key(), it.value());
    // The meta keys cannot clash with columns, because setColumn and setFromJson filter them out
    // of the map.
    json.insert(TypeKey, QStringLiteral("Object"));
    json.insert(ClassNameKey, m_className);
    if (!m_objectId.isEmpty())
        json.insert(ObjectIdKey, m_objectId);
    if (m_createdAt)
        json.insert(CreatedAtKey, codec::isoText(*m_createdAt));
    if (m_updatedAt)
        json.insert(UpdatedAtKey, codec::isoText(*m_updatedAt));
    return json;
}

void ParseObject::setFromJson(const QJsonObject &json)
{
    m_objectId = json.value(ObjectIdKey).toString();
    m_createdAt = codec::decodeDate(json.value(CreatedAtKey));
    m_updatedAt = codec::decodeDate(json.value(UpdatedAtKey));
    // Anything not tagged "Pointer" counts as having data, including JSON with no "__type" such as
    // a query row.
    m_dataAvailable = json.value(TypeKey).toString() != QLatin1String("Pointer");
    // All change tracking is dropped, and the loaded state becomes the new baseline.
    m_columns.clear();
    m_original.clear();
    m_dirty.clear();
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Nulls are skipped, so a null column and a missing one both read as absent.
        if (isMetaKey(it.key()) || it.value().isNull() || it.value().isUndefined())
            continue;
        m_columns.insert(it.key(), it.value());
    }
}

QJsonObject ParseObject::saveBody() const
{
    QJsonObject body;
    // A new object has no server copy, so every present column is sent and unset columns are
    // simply left out.
    if (isNew()) {
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
            body.insert(it.key(), toWire(it.value()));
        return body;
    }
    for (const QString &key : m_dirty) {
        const auto it = m_columns.constFind(key);
        // A dirty key missing from the map was unset or set to null, so it is sent as the Delete
        // operation.
        body.insert(key, it == m_columns.constEnd() ? QJsonValue(codec::deleteOperation()) : toWire(*it));
    }
    return body;
}

ParseObject::SaveSnapshot ParseObject::beginSave() const
{
    SaveSnapshot snapshot;
    for (const QString &key : m_dirty) {
        snapshot.sent.insert(key, value(key));
        // The previous value is undefined for a key that was absent before the change.
        snapshot.previous.insert(key, m_original.value(key, undefinedValue()));
    }
    return snapshot;
}

void ParseObject::finishSave(const SaveSnapshot &snapshot, const QJsonObject &answer)
{
    for (auto it = snapshot.sent.begin(); it != snapshot.sent.end(); ++it) {
        // A key that changed again while the request ran stays dirty with its original kept, so
        // the next save sends the newer value.
        if (value(it.key()) == it.value()) {
            m_dirty.remove(it.key());
            m_original.remove(it.key());
        }
    }
    const QString objectId = answer.value(ObjectIdKey).toString();
    if (!objectId.isEmpty())
        m_objectId = objectId;
    if (const auto created = codec::decodeDate(answer.value(CreatedAtKey))) {
        m_createdAt = created;
        // A create answer that has createdAt but no updatedAt uses createdAt for both.
        if (!answer.contains(UpdatedAtKey))
            m_updatedAt = created;
    }
    if (const auto updated = codec::decodeDate(answer.value(UpdatedAtKey)))
        m_updatedAt = updated;
    // Columns a server trigger set or changed come back in the answer.
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        // Dirty keys are skipped, so a local change made during the request is not overwritten by
        // the answer.
        if (isMetaKey(it.key()) || m_dirty.contains(it.key()))
            continue;
        // Values carrying "__op" are operations, not stored values, so they are not merged.
        if (it.value().isObject() && it.value().toObject().contains(QStringLiteral("__op")))
            continue;
        if (it.value().isNull() || it.value().isUndefined())
            m_columns.remove(it.key());
        else
            m_columns.insert(it.key(), it.value());
    }
    // After a successful save the object counts as holding data, even if it was loaded as a
    // pointer.
    m_dataAvailable = true;
}

void ParseObject::failSave(const SaveSnapshot &snapshot)
{
    for (auto it = snapshot.sent.begin(); it != snapshot.sent.end(); ++it) {
        if (value(it.key()) != it.value())
            continue; // changed again while the request ran: keep the newer value
        const QJsonValue previous = snapshot.previous.value(it.key(), undefinedValue());
        // An undefined previous value means the column was absent before the change, so it is
        // removed again.
        if (previous.isUndefined())
            m_columns.remove(it.key());
        else
            m_columns.insert(it.key(), previous);
        // The column is back at its last loaded or saved value, so it is no longer dirty.
        m_dirty.remove(it.key());
        m_original.remove(it.key());
    }
}

} // namespace parse
