#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

// A JSON object that keeps its members in the order they were inserted, for peers whose
// documented request shape lists its keys in an order (QJsonObject sorts them).
class OrderedJsonObject {
public:
    // A key that is already there keeps its place and takes the new value.
    void insert(const QString &key, const QJsonValue &value);
    void insert(const QString &key, const OrderedJsonObject &object);

    bool isEmpty() const { return m_members.isEmpty(); }
    qsizetype size() const { return m_members.size(); }
    bool contains(const QString &key) const;

    // Compact JSON text, members in their order.
    QByteArray toJson() const;
    // A compact JSON array of the objects, in their order.
    static QByteArray arrayOf(const QList<OrderedJsonObject> &objects);

private:
    void insertEncoded(const QString &key, QByteArray encoded);

    // Each value already in its JSON text.
    QList<std::pair<QString, QByteArray>> m_members;
};
