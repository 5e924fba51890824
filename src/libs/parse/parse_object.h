#pragma once

#include "parse/parse_file.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace parse {

// One backend object: its class name, objectId, createdAt/updatedAt and a map of columns
// held in the backend's JSON form. Typed classes derive from it, give their class name to
// the constructor and add getters and setters over the column map; they are registered by
// class name (ObjectRegistry) so query results, included pointers and live events come
// back as the typed class.
//
// Absent and null are the same: a getter gives none for a missing column, a null and a
// value of another type. Setters only change memory; ParseClient::save stores them and
// sends only the columns changed since the object was last loaded or saved.
class ParseObject {
public:
    explicit ParseObject(QString className);
    virtual ~ParseObject();

    ParseObject(const ParseObject &) = default;
    ParseObject &operator=(const ParseObject &) = default;

    // A typed object (through the registry) for className, filled from the backend's JSON
    // form of an object (a query row, an included pointer or a live event's object).
    static std::shared_ptr<ParseObject> fromJson(const QString &className, const QJsonObject &json);
    // A typed object that only knows its objectId, as a pointer that was not included.
    static std::shared_ptr<ParseObject> withoutData(const QString &className, const QString &objectId);

    const QString &className() const { return m_className; }
    // Empty until the server assigned one on the first save.
    const QString &objectId() const { return m_objectId; }
    bool isNew() const { return m_objectId.isEmpty(); }
    std::optional<QDateTime> createdAt() const { return m_createdAt; }
    std::optional<QDateTime> updatedAt() const { return m_updatedAt; }
    // Only the objectId is known (a pointer that was not included).
    bool isDataAvailable() const { return m_dataAvailable; }

    // Column names present (not absent), without objectId, createdAt and updatedAt.
    QStringList keys() const;
    bool has(const QString &key) const;
    // The raw JSON value; undefined when absent.
    QJsonValue value(const QString &key) const;

    std::optional<QString> getString(const QString &key) const;
    // Also reads a whole number stored as a floating-point JSON number.
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QDateTime> getDate(const QString &key) const;
    std::optional<ParseFile> getFile(const QString &key) const;
    std::optional<QJsonArray> getArray(const QString &key) const;
    // The typed object a pointer column refers to: the whole object when the query
    // included the column (dotted includes nest), else one with only its objectId. Each
    // call builds a new object from the column; null when the column holds no pointer.
    std::shared_ptr<ParseObject> getPointer(const QString &key) const;
    template <typename T>
    std::shared_ptr<T> getPointerAs(const QString &key) const
    {
        return std::dynamic_pointer_cast<T>(getPointer(key));
    }

    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    // Stored in UTC with milliseconds.
    void setDate(const QString &key, const QDateTime &value);
    void setFile(const QString &key, const ParseFile &file);
    // A pointer to a saved object (one with an objectId); the object is kept, so the
    // getter gives its columns back until the next fetch.
    void setPointer(const QString &key, const ParseObject &target);
    // Any JSON value in the backend's form. Null (or undefined) is absent: like unset.
    void setValue(const QString &key, const QJsonValue &value);
    // Removes the column: an update sends the Delete operation for it.
    void unset(const QString &key);
    // Forgets a column here without changing it at the server (a write-only column such
    // as a user's password once it was saved).
    void discardColumn(const QString &key);

    // Columns changed since the last load or save.
    QSet<QString> dirtyKeys() const { return m_dirty; }
    bool isDirty() const { return !m_dirty.isEmpty(); }

    // {"__type": "Pointer", ...}; needs an objectId.
    QJsonObject toPointer() const;
    // The backend's JSON form of the whole object ({"__type": "Object", "className": ...,
    // objectId, createdAt, updatedAt and the columns}), as fromJson reads it.
    QJsonObject toJson() const;

    // Replaces every column with the given JSON form and forgets the changes.
    virtual void setFromJson(const QJsonObject &json);

    // --- used by ParseClient ---------------------------------------------------------
    // The body of a create (every present column) or an update (the changed columns,
    // absent ones as the Delete operation). Pointers go as pointers, not as objects.
    QJsonObject saveBody() const;
    // What a save sent, so a failure can put the previous values back.
    struct SaveSnapshot {
        QHash<QString, QJsonValue> sent;     // the changed columns as they were sent
        QHash<QString, QJsonValue> previous; // their values before the change (undefined = absent)
    };
    SaveSnapshot beginSave() const;
    // Merges the server's answer (objectId, createdAt, updatedAt, columns a trigger set)
    // and marks the sent columns clean unless they changed again during the request.
    void finishSave(const SaveSnapshot &snapshot, const QJsonObject &answer);
    // Restores the sent columns that did not change again during the request.
    void failSave(const SaveSnapshot &snapshot);

private:
    void setColumn(const QString &key, const QJsonValue &value);

    QString m_className;
    QString m_objectId;
    std::optional<QDateTime> m_createdAt;
    std::optional<QDateTime> m_updatedAt;
    bool m_dataAvailable = true;
    QHash<QString, QJsonValue> m_columns;  // absent columns are not in the map
    QHash<QString, QJsonValue> m_original; // values as last loaded or saved, for dirty columns
    QSet<QString> m_dirty;
};

using ObjectPtr = std::shared_ptr<ParseObject>;

// The objects of a list that are of the typed class T (a registered class gives only T).
template <typename T>
QList<std::shared_ptr<T>> objectsAs(const QList<ObjectPtr> &objects)
{
    QList<std::shared_ptr<T>> typed;
    typed.reserve(objects.size());
    for (const ObjectPtr &object : objects) {
        if (auto cast = std::dynamic_pointer_cast<T>(object))
            typed.append(std::move(cast));
    }
    return typed;
}

} // namespace parse
