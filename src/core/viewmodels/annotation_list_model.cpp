#include "core/viewmodels/annotation_list_model.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

// What a card shows of an annotation that a later read may bring with other values.
bool sameShown(const ParseReviewAnnotation &a, const ParseReviewAnnotation &b)
{
    for (const QString &key : {QStringLiteral("body"), QStringLiteral("type"), QStringLiteral("lineNumber"),
                               QStringLiteral("filePath"), QStringLiteral("hash")}) {
        if (a.value(key) != b.value(key))
            return false;
    }
    const auto author = [](const ParseReviewAnnotation &row) {
        const auto user = row.user();
        const auto agent = row.agent();
        return std::pair(user ? user->toJson() : QJsonObject(), agent ? agent->toJson() : QJsonObject());
    };
    return a.createdAt() == b.createdAt() && author(a) == author(b);
}

} // namespace

AnnotationListModel::AnnotationListModel(QObject *parent) : QAbstractListModel(parent) {}

int AnnotationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnnotationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ParseReviewAnnotation &row = *m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return row.body();
    if (role == ObjectIdRole)
        return row.objectId();
    return {};
}

void AnnotationListModel::markChanged(const QString &objectId)
{
    m_changed.insert(objectId);
}

bool AnnotationListModel::sync(const QList<ParseReviewAnnotationPtr> &rows)
{
    // The usual case, a live edit or a change elsewhere in the review, holds the same objects:
    // a look at each pointer, and the edited rows are signalled.
    const bool sameObjects = rows.size() == m_rows.size() && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin());
    if (!sameObjects) {
        syncStructure(rows);
        m_indexValid = false;
    }
    if (m_changed.isEmpty())
        return !sameObjects;
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        for (int i = 0; i < int(m_rows.size()); ++i)
            m_index.insert(m_rows.at(i)->objectId(), i);
        m_indexValid = true;
    }
    for (const QString &id : std::as_const(m_changed)) {
        const auto at = m_index.constFind(id);
        if (at != m_index.cend())
            Q_EMIT dataChanged(index(*at), index(*at));
    }
    m_changed.clear();
    return true;
}

void AnnotationListModel::syncStructure(const QList<ParseReviewAnnotationPtr> &rows)
{
    QHash<QString, qsizetype> wanted;
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        wanted.insert(rows.at(i)->objectId(), i);
    if (wanted.size() != rows.size()) {
        // Two rows of one objectId: no row can be told from the other, so start again.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }

    // Rows that went, from the end, a run at a time.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (wanted.contains(m_rows.at(end - 1)->objectId())) {
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > 0 && !wanted.contains(m_rows.at(start - 1)->objectId()))
            --start;
        beginRemoveRows({}, int(start), int(end - 1));
        m_rows.remove(start, end - start);
        endRemoveRows();
        end = start;
    }

    // What stayed must be in the new order, or the order changed as a whole.
    qsizetype last = -1;
    for (const ParseReviewAnnotationPtr &row : std::as_const(m_rows)) {
        const qsizetype at = wanted.value(row->objectId());
        if (at < last) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
            return;
        }
        last = at;
    }

    // Rows that arrived, a run at a time; rows read again as new objects take their place and
    // are signalled only when they show something else.
    for (qsizetype i = 0; i < rows.size();) {
        if (i < m_rows.size() && m_rows.at(i)->objectId() == rows.at(i)->objectId()) {
            if (m_rows.at(i) != rows.at(i)) {
                const bool same = sameShown(*m_rows.at(i), *rows.at(i));
                m_rows[i] = rows.at(i);
                if (!same)
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        const QString next = i < m_rows.size() ? m_rows.at(i)->objectId() : QString();
        while (end < rows.size() && rows.at(end)->objectId() != next)
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        m_rows.insert(i, end - i, ParseReviewAnnotationPtr());
        for (qsizetype k = i; k < end; ++k)
            m_rows[k] = rows.at(k);
        endInsertRows();
        i = end;
    }
}
