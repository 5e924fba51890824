#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace parse {

class ParseObject;

// A query on one backend class: constraints (a where clause in the backend's form),
// included pointer columns, order, limit and skip. Plain data; ParseClient runs it
// (find, first, count, findAll) and LiveQueryClient subscribes to its where clause.
//
// Values are JSON in the backend's form; the QDateTime and ParseObject overloads encode
// dates and pointers. Several constraints on one key are combined ({"$gte": a, "$lt": b}).
class ParseQuery {
public:
    explicit ParseQuery(QString className);

    const QString &className() const { return m_className; }

    ParseQuery &whereEqualTo(const QString &key, const QJsonValue &value);
    ParseQuery &whereEqualTo(const QString &key, const QDateTime &value);
    ParseQuery &whereEqualTo(const QString &key, const ParseObject &pointerTarget);
    ParseQuery &whereNotEqualTo(const QString &key, const QJsonValue &value);
    ParseQuery &whereNotEqualTo(const QString &key, const QDateTime &value);
    ParseQuery &whereNotEqualTo(const QString &key, const ParseObject &pointerTarget);
    ParseQuery &whereContainedIn(const QString &key, const QJsonArray &values);
    ParseQuery &whereContainedIn(const QString &key, const QStringList &values);
    ParseQuery &whereLessThan(const QString &key, const QJsonValue &value);
    ParseQuery &whereLessThan(const QString &key, const QDateTime &value);
    ParseQuery &whereGreaterThanOrEqualTo(const QString &key, const QJsonValue &value);
    ParseQuery &whereGreaterThanOrEqualTo(const QString &key, const QDateTime &value);
    // The column is present and not null.
    ParseQuery &whereExists(const QString &key);

    // Pointer columns to return whole; dotted paths ("review.repo") include nested ones.
    ParseQuery &include(const QString &keyPath);
    ParseQuery &include(const QStringList &keyPaths);

    // orderBy... replaces the order; add... appends a further key.
    ParseQuery &orderByAscending(const QString &key);
    ParseQuery &orderByDescending(const QString &key);
    ParseQuery &addAscending(const QString &key);
    ParseQuery &addDescending(const QString &key);

    // At most this many rows; without a limit the server's default limit applies.
    ParseQuery &setLimit(int limit);
    ParseQuery &setSkip(int skip);

    // The where clause as the backend reads it.
    const QJsonObject &where() const { return m_where; }
    const QStringList &includes() const { return m_includes; }
    // Keys in order, a leading "-" for descending.
    const QStringList &order() const { return m_order; }
    std::optional<int> limit() const { return m_limit; }
    std::optional<int> skip() const { return m_skip; }

    // The parameters of a find: {"where": {...}, "include": "a,b.c", "order": "a,-b",
    // "limit": n, "skip": n}; empty parts are left out.
    QJsonObject toJson() const;

private:
    friend class ParseClient; // pages findAll by objectId
    ParseQuery &addOperator(const QString &key, const QString &op, const QJsonValue &value);

    QString m_className;
    QJsonObject m_where;
    QStringList m_includes;
    QStringList m_order;
    std::optional<int> m_limit;
    std::optional<int> m_skip;
};

} // namespace parse
