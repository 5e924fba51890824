/*
 * Builds a query's where clause, includes, order and paging through chained setters, each of which
 * returns the query itself. Equality constraints are stored as plain values. Every other
 * constraint goes through addOperator, which merges the operators for one key into a single object
 * and turns an earlier equality into "$eq". toJson then assembles the find parameters: it joins
 * includes and order keys with commas and leaves out anything unset.
 */
#include "parse/parse_query.h"

#include "parse/json_codec.h"
#include "parse/parse_object.h"

namespace parse {

ParseQuery::ParseQuery(QString className) : m_className(std::move(className)) {}

ParseQuery &ParseQuery::whereEqualTo(const QString &key, const QJsonValue &value)
{
    // Replaces whatever constraint the key had, including operators added earlier. For example,
    // whereLessThan("n", 5) followed by whereEqualTo("n", 3) leaves only 3.
    m_where.insert(key, value);
    return *this;
}

ParseQuery &ParseQuery::whereEqualTo(const QString &key, const QDateTime &value)
{
    return whereEqualTo(key, QJsonValue(codec::encodeDate(value)));
}

ParseQuery &ParseQuery::whereEqualTo(const QString &key, const ParseObject &pointerTarget)
{
    // The target is compared as a pointer, so it needs an objectId.
    return whereEqualTo(key, QJsonValue(pointerTarget.toPointer()));
}

ParseQuery &ParseQuery::whereNotEqualTo(const QString &key, const QJsonValue &value)
{
    return addOperator(key, QStringLiteral("$ne"), value);
}

ParseQuery &ParseQuery::whereNotEqualTo(const QString &key, const QDateTime &value)
{
    return whereNotEqualTo(key, QJsonValue(codec::encodeDate(value)));
}

ParseQuery &ParseQuery::whereNotEqualTo(const QString &key, const ParseObject &pointerTarget)
{
    return whereNotEqualTo(key, QJsonValue(pointerTarget.toPointer()));
}

ParseQuery &ParseQuery::whereContainedIn(const QString &key, const QJsonArray &values)
{
    return addOperator(key, QStringLiteral("$in"), values);
}

ParseQuery &ParseQuery::whereContainedIn(const QString &key, const QStringList &values)
{
    return whereContainedIn(key, QJsonArray::fromStringList(values));
}

ParseQuery &ParseQuery::whereLessThan(const QString &key, const QJsonValue &value)
{
    return addOperator(key, QStringLiteral("$lt"), value);
}

ParseQuery &ParseQuery::whereLessThan(const QString &key, const QDateTime &value)
{
    return whereLessThan(key, QJsonValue(codec::encodeDate(value)));
}

ParseQuery &ParseQuery::whereGreaterThanOrEqualTo(const QString &key, const QJsonValue &value)
{
    return addOperator(key, QStringLiteral("$gte"), value);
}

ParseQuery &ParseQuery::whereGreaterThanOrEqualTo(const QString &key, const QDateTime &value)
{
    return whereGreaterThanOrEqualTo(key, QJsonValue(codec::encodeDate(value)));
}

ParseQuery &ParseQuery::whereExists(const QString &key)
{
    return addOperator(key, QStringLiteral("$exists"), true);
}

ParseQuery &ParseQuery::include(const QString &keyPath)
{
    // Empty paths and duplicates are dropped, so each path is sent once, in the order it was first
    // added.
    if (!keyPath.isEmpty() && !m_includes.contains(keyPath))
        m_includes.append(keyPath);
    return *this;
}

ParseQuery &ParseQuery::include(const QStringList &keyPaths)
{
    for (const QString &path : keyPaths)
        include(path);
    return *this;
}

ParseQuery &ParseQuery::orderByAscending(const QString &key)
{
    // Clearing first is what makes orderBy replace earlier keys while addAscending appends.
    m_order.clear();
    return addAscending(key);
}

ParseQuery &ParseQuery::orderByDescending(const QString &key)
{
    m_order.clear();
    return addDescending(key);
}

ParseQuery &ParseQuery::addAscending(const QString &key)
{
    m_order.append(key);
    return *this;
}

ParseQuery &ParseQuery::addDescending(const QString &key)
{
    // A leading minus marks descending. For example, orderByAscending("a") followed by
    // addDescending("b") gives "a,-b".
    m_order.append(QLatin1Char('-') + key);
    return *this;
}

ParseQuery &ParseQuery::setLimit(int limit)
{
    m_limit = limit;
    return *this;
}

ParseQuery &ParseQuery::setSkip(int skip)
{
    m_skip = skip;
    return *this;
}

QJsonObject ParseQuery::toJson() const
{
    QJsonObject json;
    if (!m_where.isEmpty())
        json.insert(QStringLiteral("where"), m_where);
    if (!m_includes.isEmpty())
        json.insert(QStringLiteral("include"), m_includes.join(QLatin1Char(',')));
    if (!m_order.isEmpty())
        json.insert(QStringLiteral("order"), m_order.join(QLatin1Char(',')));
    // Limit and skip are sent whenever they were set, even when the value is zero.
    if (m_limit)
        json.insert(QStringLiteral("limit"), *m_limit);
    if (m_skip)
        json.insert(QStringLiteral("skip"), *m_skip);
    return json;
}

ParseQuery &ParseQuery::addOperator(const QString &key, const QString &op, const QJsonValue &value)
{
    // A missing key gives undefined, which starts an empty operator set.
    const QJsonValue existing = m_where.value(key);
    QJsonObject constraint;
    // A JSON object with "__type", such as a pointer or a date, is an equality value, not an
    // operator set, so "__type" tells the two apart.
    if (existing.isObject() && !existing.toObject().contains(QStringLiteral("__type"))) {
        constraint = existing.toObject(); // already a set of operators
    } else if (!existing.isUndefined()) {
        // An equality (a plain value, a pointer or a date) joins the operators as $eq.
        constraint.insert(QStringLiteral("$eq"), existing);
    }
    // A repeated operator replaces its earlier value. For example, whereEqualTo("n", 1) followed
    // by whereNotEqualTo("n", 2) gives {"$eq": 1, "$ne": 2}.
    constraint.insert(op, value);
    m_where.insert(key, constraint);
    return *this;
}

} // namespace parse
