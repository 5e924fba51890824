#pragma once

#include "core/models/parse_review_annotation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The annotations of the selected review as the rows of the comment list. It follows the view
// model's list with row signals: an annotation that arrives or goes inserts or removes its own
// row, an edited one changes only its row, so a view over it redraws what a change touched and
// nothing else. Only an order that changed as a whole (rare) resets it.
class AnnotationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ObjectIdRole = Qt::UserRole + 1 };

    explicit AnnotationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the body; ObjectIdRole: the annotation's objectId.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const ParseReviewAnnotationPtr &annotationAt(int row) const { return m_rows.at(row); }

    // Takes the list as it is now and signals the rows that differ from the last one. True when
    // any row may show something else: other objects, or one marked changed.
    bool sync(const QList<ParseReviewAnnotationPtr> &rows);
    // The annotation was changed in place (a live edit); its row is signalled by the next sync.
    void markChanged(const QString &objectId);

private:
    void syncStructure(const QList<ParseReviewAnnotationPtr> &rows);

    QList<ParseReviewAnnotationPtr> m_rows;
    QSet<QString> m_changed;
    // Row by objectId, made again after the rows changed places.
    QHash<QString, int> m_index;
    bool m_indexValid = false;
};
