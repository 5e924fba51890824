/*
 * Builds compact JSON objects whose members stay in insertion order, because each value is stored
 * already encoded as JSON text beside its key. Plain values and nested objects are both turned
 * into text when they are inserted. toJson then only joins the pieces, and arrayOf joins several
 * objects the same way.
 */
#include "core/utils/ordered_json_object.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Qt writes JSON values only inside a document, so a value is written as a one-element
// array and the brackets are cut off.
QByteArray encodeValue(const QJsonValue &value)
{
    // For example, the string hello becomes ["hello"], and mid(1, size - 2) leaves "hello" with
    // its quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

void OrderedJsonObject::insert(const QString &key, const QJsonValue &value)
{
    insertEncoded(key, encodeValue(value));
}

void OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &object)
{
    insertEncoded(key, object.toJson());
}

void OrderedJsonObject::insertEncoded(const QString &key, QByteArray encoded)
{
    // The linear search finds a key at its first position; replacing the value there is what lets
    // a key that is inserted again keep its place.
    for (auto &member : m_members) {
        if (member.first == key) {
            member.second = std::move(encoded);
            return;
        }
    }
    m_members.append({key, std::move(encoded)});
}

bool OrderedJsonObject::contains(const QString &key) const
{
    for (const auto &member : m_members) {
        if (member.first == key)
            return true;
    }
    return false;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        // Keys go through the same encoding, so quotes and control characters in them are escaped.
        out += encodeValue(m_members[i].first);
        out += ':';
        out += m_members[i].second;
    }
    out += '}';
    return out;
}

QByteArray OrderedJsonObject::arrayOf(const QList<OrderedJsonObject> &objects)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0)
            out += ',';
        out += objects[i].toJson();
    }
    out += ']';
    return out;
}
