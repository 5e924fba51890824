#pragma once

#include "mac/ui/widgets/file_tree_panel.h"

#include <QAbstractItemView>

// The rows, all of one height, laid out by arithmetic: nothing in the view grows with the number
// of rows, so a tree of 100k rows lays out, scrolls and collapses as fast as a small one.
class FileTreePanel::RowList : public QAbstractItemView {
public:
    explicit RowList(RowDelegate *delegate);

    int rowHeight() const;
    // Rows reach across the wider of the view and the widest row.
    int rowWidth() const { return qMax(viewport()->width(), contentWidth()); }

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }

    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int contentWidth() const;

    RowDelegate *m_delegate;
};
