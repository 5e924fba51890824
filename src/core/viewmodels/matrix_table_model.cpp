/*
 * Implements the matrix table from the columns and paths, which setMatrix sets together with a
 * lookup, plus a trailing-column switch and the selected cell. setMatrix resets the model only
 * when rows or columns changed. It rebuilds the path-to-first-row hash when the paths change and
 * re-indexes the selection. indexSelection turns the selected cell into sorted lists of matching
 * rows and columns, which isSelected searches by bisection. Cells are filled lazily through
 * fileAt, which calls the lookup, catches its exceptions and logs only the first failure after
 * each setMatrix.
 */
#include "core/viewmodels/matrix_table_model.h"

#include "core/utils/screen_callback.h"

#include <algorithm>

MatrixTableModel::MatrixTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void MatrixTableModel::setMatrix(QList<MatrixColumn> columns, QStringList files, GetFile getFile)
{
    // The lists are compared by value, so an equal list of paths counts as unchanged and the row
    // hash is kept.
    const bool filesChanged = files != m_files;
    const bool reshaped = filesChanged || columns != m_columns;
    if (reshaped)
        beginResetModel();
    // The lookup is replaced on every call. When the shape is the same, every cell is reported
    // changed instead of resetting, provided the table is not empty.
    m_getFile = std::move(getFile);
    // This is cleared on every call so that a failure of the new lookup is logged again.
    m_lookupFailed = false;
    if (reshaped) {
        m_columns = std::move(columns);
        if (filesChanged) {
            m_files = std::move(files);
            m_rowOf.clear();
            // For ["a","b","a"] the loop inserts a→2, then b→1, then a→0, so rowOf("a") ends as 0.
            m_rowOf.reserve(m_files.size());
            // From the back, so that a path given twice keeps its first row.
            for (int row = int(m_files.size()) - 1; row >= 0; --row)
                m_rowOf.insert(m_files.at(row), row);
        }
        // This must run after the rows and columns are replaced and before endResetModel, so views
        // repainting on the reset see the new selection indices.
        indexSelection();
        endResetModel();
    } else if (rowCount() > 0 && columnCount() > 0) {
        // The lookup may answer differently now.
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

void MatrixTableModel::setHasTrailingColumn(bool hasTrailing)
{
    if (hasTrailing == m_hasTrailing)
        return;
    // The trailing column sits right after the commits, so with 3 commits it is column 3.
    const int column = commitCount();
    if (hasTrailing) {
        // The flag changes between begin and end, so columnCount() reports the old count before
        // the change and the new count after it.
        beginInsertColumns({}, column, column);
        m_hasTrailing = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, column, column);
        m_hasTrailing = false;
        endRemoveColumns();
    }
}

void MatrixTableModel::setSelectedCell(std::optional<MatrixCell> cell)
{
    // An unchanged cell skips re-indexing. No signal is emitted either way.
    if (cell == m_selectedCell)
        return;
    m_selectedCell = std::move(cell);
    indexSelection();
}

void MatrixTableModel::indexSelection()
{
    m_selectedRows.clear();
    m_selectedColumns.clear();
    if (!m_selectedCell)
        return;
    // Every column carrying the commit's sha is collected in ascending order, which keeps the
    // vector sorted for isSelected's binary_search.
    for (int column = 0; column < commitCount(); ++column) {
        if (m_columns.at(column).commitSha == m_selectedCell->commitSha)
            m_selectedColumns.push_back(column);
    }
    // An empty column list means the commit is not in the matrix. The rows then stay empty and
    // selectedPosition gives none.
    if (m_selectedColumns.empty())
        return;
    const QString &path = m_selectedCell->file.filename;
    const int first = rowOf(path);
    if (first < 0)
        return;
    // The scan starts at the path's first row from the hash and collects later duplicates too, in
    // ascending order.
    for (int row = first; row < fileCount(); ++row) {
        if (m_files.at(row) == path)
            m_selectedRows.push_back(row);
    }
}

const CommitFile *MatrixTableModel::fileAt(int row, int column) const
{
    // The trailing column fails the column < commitCount() test, so it gets no file and the lookup
    // is not asked.
    if (row < 0 || row >= fileCount() || column < 0 || column >= commitCount() || !m_getFile)
        return nullptr;
    // A lookup that fails counts as no file; it is logged once per matrix, not once per cell.
    QString error;
    try {
        return m_getFile(m_columns.at(column).commitSha, m_files.at(row));
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // m_lookupFailed is mutable because this runs from const data(); only the first failure after
    // setMatrix is logged.
    if (!m_lookupFailed)
        logScreenCallbackFailure("The matrix's file lookup", error);
    m_lookupFailed = true;
    return nullptr;
}

bool MatrixTableModel::isSelected(int row, int column, const CommitFile *file) const
{
    if (!file)
        return false;
    // Both lists are sorted by indexSelection, as binary_search needs. A cell without a file is
    // never selected, even inside the selected row and column.
    return std::binary_search(m_selectedRows.begin(), m_selectedRows.end(), row)
        && std::binary_search(m_selectedColumns.begin(), m_selectedColumns.end(), column);
}

std::optional<std::pair<int, int>> MatrixTableModel::selectedPosition() const
{
    if (m_selectedColumns.empty() || m_selectedRows.empty())
        return std::nullopt;
    // The pair is (column, row); front() is the smallest index in each sorted list.
    return std::pair{m_selectedColumns.front(), m_selectedRows.front()};
}

int MatrixTableModel::rowOf(const QString &path) const
{
    return m_rowOf.value(path, -1);
}

QString MatrixTableModel::fileName(const QString &path)
{
    // With no "/", lastIndexOf gives -1 and the slice starts at 0, returning the whole path;
    // "src/a.cpp" gives "a.cpp".
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

int MatrixTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fileCount();
}

int MatrixTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : commitCount() + (m_hasTrailing ? 1 : 0);
}

QVariant MatrixTableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects invalid indices, indices with a valid parent, and indices outside the
    // current row and column counts.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Only the display and accessible-text roles carry the file's status. Cells without a file,
    // including the trailing column, give an empty value.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const CommitFile *file = fileAt(index.row(), index.column());
    return file ? QVariant(file->status) : QVariant();
}

QVariant MatrixTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        // The trailing column's section lies beyond commitCount(), so its header is empty.
        if (section < 0 || section >= commitCount())
            return {};
        const MatrixColumn &column = m_columns.at(section);
        if (role == Qt::DisplayRole)
            return column.label;
        if (role == Qt::ToolTipRole && column.tooltip)
            return *column.tooltip;
        return {};
    }
    if (section < 0 || section >= fileCount())
        return {};
    // Row headers show only the file name; the tooltip carries the full path.
    if (role == Qt::DisplayRole)
        return fileName(m_files.at(section));
    if (role == Qt::ToolTipRole)
        return m_files.at(section);
    return {};
}

Qt::ItemFlags MatrixTableModel::flags(const QModelIndex &index) const
{
    // Asking the lookup here would double the work of every paint; cells that have no file
    // refuse clicks and keys in the view instead.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
