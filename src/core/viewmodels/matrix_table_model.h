#pragma once

#include "core/models/commit_file.h"
#include "core/models/matrix_cell.h"
#include "core/models/matrix_column.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The commits-by-files matrix as a table: one row per file path, one column per commit and,
// when the matrix has a trailing header, one empty column after them. A cell asks the screen's
// lookup for its file only when it is read, so a view reads only the cells it shows.
class MatrixTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The changed file of a commit and a path, or none. The pointer is read at once and not kept.
    using GetFile = std::function<const CommitFile *(const QString &commitSha, const QString &path)>;

    explicit MatrixTableModel(QObject *parent = nullptr);

    // Columns, rows and the lookup together; the table is reset only when columns or rows
    // differ, otherwise the cells are only told to read again.
    void setMatrix(QList<MatrixColumn> columns, QStringList files, GetFile getFile);
    void setHasTrailingColumn(bool hasTrailing);
    void setSelectedCell(std::optional<MatrixCell> cell);

    const QList<MatrixColumn> &columns() const { return m_columns; }
    const QStringList &files() const { return m_files; }
    const std::optional<MatrixCell> &selectedCell() const { return m_selectedCell; }
    bool hasTrailingColumn() const { return m_hasTrailing; }
    int commitCount() const { return int(m_columns.size()); }
    int fileCount() const { return int(m_files.size()); }
    bool isTrailingColumn(int column) const { return m_hasTrailing && column == commitCount(); }

    // The file of a cell through the lookup; none for the trailing column and outside the matrix.
    const CommitFile *fileAt(int row, int column) const;
    // Whether the cell is the selected one: its commit and path match and it has a file.
    bool isSelected(int row, int column, const CommitFile *file) const;
    // Where the arrow keys start: the first column of the selected commit and the first row of
    // the selected path, or none when the selection is not in the matrix.
    std::optional<std::pair<int, int>> selectedPosition() const;
    // The first row of a path, or -1.
    int rowOf(const QString &path) const;
    // The rows and columns that the selection names, for painting its border.
    const std::vector<int> &selectedRows() const { return m_selectedRows; }
    const std::vector<int> &selectedColumns() const { return m_selectedColumns; }

    // The text after the last "/" of a path.
    static QString fileName(const QString &path);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void indexSelection();

    QList<MatrixColumn> m_columns;
    QStringList m_files;
    GetFile m_getFile;
    mutable bool m_lookupFailed = false;
    bool m_hasTrailing = false;
    std::optional<MatrixCell> m_selectedCell;
    QHash<QString, int> m_rowOf; // path -> its first row, made once per set of rows
    std::vector<int> m_selectedRows;
    std::vector<int> m_selectedColumns;
};
