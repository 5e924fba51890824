#pragma once

#include "core/viewmodels/file_tree_row_model.h"
#include "mac/ui/widgets/file_tree_panel.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QStaticText>

// Paints one row of the changed-files panel: chevron and folder for a directory, the status
// symbol for a file, then the name.
class FileTreePanel::RowDelegate : public QAbstractItemDelegate {
public:
    RowDelegate(FileTreeRowModel *model, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The trees' nodes change with the model's rows.
    void forgetTexts() { m_texts.clear(); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {m_model->contentWidth(), rowHeight()};
    }

    int rowHeight() const { return m_rowHeight; }

    // The font of the selected file's name.
    static QFont emphasised(QFont font);

private:
    // Names laid out once, when first painted, so scrolling only draws glyphs.
    const QStaticText &textOf(const FileTreeRowModel::Row &row, bool bold, const QFont &font) const;

    static constexpr qsizetype kTextLimit = 4096;
    FileTreeRowModel *m_model;
    int m_rowHeight;
    int m_lineHeight;
    mutable QHash<quint64, QStaticText> m_texts;
};
