/*
 * Turns a FileTree into rows for a list view that shows either an indented tree with collapsible
 * directories or a flat list of files sorted by lower-cased name. setTree walks the tree once into
 * m_all, one row per node in depth-first order. Each directory row records where its subtree ends,
 * its widest row and a file beneath it. m_treeRows and m_flatRows hold indices into m_all for the
 * two modes, and the flat list is built the first time that mode is used. Widths are measured from
 * cached character advances to give the content width a horizontal scroll needs, and toggle keeps
 * that width current.
 */
#include "core/viewmodels/file_tree_row_model.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// A lookup in the set of collapsed paths without copying the path.
bool containsPath(const QSet<QString> &paths, QStringView path)
{
    // The empty check skips building a key when nothing is collapsed.
    return !paths.isEmpty() && paths.contains(QString::fromRawData(path.data(), path.size()));
}

// True for names with an ASCII capital or any non-ASCII character, whose lower-case form may
// differ from the name.
bool needsLowering(QStringView name)
{
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= 'A' && u <= 'Z'))
            return true;
    }
    return false;
}

} // namespace

// Caches the advance of each of the 128 ASCII characters, so most names are measured by summing
// table entries.
void FileTreeRowModel::Advances::measure(const QFont &f)
{
    font = f;
    const QFontMetricsF metrics(f);
    for (int c = 0; c < 128; ++c)
        ascii[c] = float(metrics.horizontalAdvance(QChar(c)));
}

float FileTreeRowModel::Advances::width(QStringView text) const
{
    float sum = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // One character outside the table drops the partial sum and measures the whole text with
        // the font.
        if (u >= 0x80)
            return float(QFontMetricsF(font).horizontalAdvance(text.toString()));
        sum += ascii[u];
    }
    // Kerning may make the laid-out text a little wider than the sum of its characters.
    return sum + 1;
}

FileTreeRowModel::FileTreeRowModel(QObject *parent) : QAbstractListModel(parent)
{
    // The emphasis font is the default font made DemiBold until setFonts gives others.
    QFont emphasis;
    emphasis.setWeight(QFont::DemiBold);
    setFonts(QFont(), emphasis);
}

// Every row's width comes from these fonts, so all rows are measured again and the content width
// is recomputed.
void FileTreeRowModel::setFonts(const QFont &regular, const QFont &selected)
{
    m_regular.measure(regular);
    m_emphasis.measure(selected);
    for (Row &row : m_all)
        measure(row);
    updateContentWidth();
}

void FileTreeRowModel::measure(Row &row) const
{
    // A file's name is measured as if selected, which is wider.
    row.textWidth = row.isDirectory() ? m_regular.width(row.node->name) : m_emphasis.width(row.node->name);
    // At depth 2 the row starts at 2 * kIndent + kTreeLeft; its width runs to the end of the name
    // plus kTreeRight.
    const float indent = float(row.depth * kIndent + kTreeLeft);
    if (row.isDirectory())
        row.treeWidth = indent + kChevronSize + kChevronGap + kFolderSize + kIconGap + row.textWidth + kTreeRight;
    else // as far in as a directory row one level deeper
        row.treeWidth = indent + kIndent + kIconSize + kIconGap + row.textWidth + kTreeRight;
}

float FileTreeRowModel::rowWidth(const Row &row) const
{
    // The flat list ignores depth: padding, icon, gap, name, padding.
    if (m_mode == Mode::flatList)
        return kFlatPadding + kIconSize + kIconGap + row.textWidth + kFlatPadding;
    return row.treeWidth;
}

// m_collapsed is kept across trees, so a path that was collapsed before stays collapsed if it
// appears again.
void FileTreeRowModel::setTree(FileTree tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    m_all.clear();
    m_all.reserve(size_t(m_tree.files().size()) * 2);
    appendAll(m_tree.roots());
    m_treeRows.clear();
    m_flatRows.clear();
    m_flatBuilt = false;
    // The tree rows are always built here; the flat ones are built by rebuild only when the flat
    // mode is shown.
    appendShown(0, int(m_all.size()), m_treeRows);
    rebuild();
    endResetModel();
    updateContentWidth();
}

void FileTreeRowModel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    // A mode change swaps the whole row list, so it is a model reset rather than row inserts.
    beginResetModel();
    m_mode = mode;
    rebuild();
    endResetModel();
    updateContentWidth();
}

void FileTreeRowModel::rebuild()
{
    if (m_mode == Mode::flatList && !m_flatBuilt)
        buildFlatRows();
}

void FileTreeRowModel::appendAll(const QList<FileTreeNode> &roots)
{
    // Depth first with a list of open levels, not by recursion: a path may be nested far
    // deeper than the stack would allow.
    constexpr size_t noDirectory = size_t(-1);
    struct Level {
        const QList<FileTreeNode> *nodes;
        qsizetype next;
        int depth;
        int pathLength;     // of the directory that holds these nodes
        size_t directoryAt; // its row, or noDirectory at the top
    };
    // The top level has no directory row and starts at depth 0 with an empty path prefix.
    std::vector<Level> open{{&roots, 0, 0, 0, noDirectory}};
    while (!open.empty()) {
        Level &level = open.back();
        // A finished level completes its directory row now that every row under it exists.
        if (level.next == level.nodes->size()) {
            if (level.directoryAt != noDirectory) {
                Row &made = m_all[level.directoryAt];
                if (!made.file) {
                    // A directory always holds a file; one of a tree made by hand may not.
                    m_all.resize(level.directoryAt);
                    open.pop_back();
                    continue;
                }
                made.collapsed = containsPath(m_collapsed, made.path());
                // One past the last row under it; a directory at row 4 with three rows under it
                // ends at 8.
                made.subtreeEnd = int(m_all.size());
                made.subtreeWidest = made.treeWidth;
                // Jumping by subtreeEnd visits only the direct children, whose subtreeWidest
                // already covers their own rows.
                for (size_t below = level.directoryAt + 1; below < size_t(made.subtreeEnd);
                     below = size_t(m_all[below].subtreeEnd))
                    made.subtreeWidest = std::max(made.subtreeWidest, m_all[below].subtreeWidest);
            }
            open.pop_back();
            continue;
        }
        const FileTreeNode &node = level.nodes->at(level.next++);
        const int depth = level.depth;
        const size_t at = m_all.size();
        Row row;
        row.node = &node;
        row.depth = depth;
        row.directory = node.isDirectory;
        if (!node.isDirectory) {
            row.file = node.file;
            // A file is a whole subtree of one row.
            row.subtreeEnd = int(at) + 1;
            measure(row);
            row.subtreeWidest = row.treeWidth;
            m_all.push_back(row);
            // The open directories that have no file yet take this one, the first under them,
            // whose name begins with their path: each directory is given one once.
            for (auto up = open.rbegin();
                 up != open.rend() && up->directoryAt != noDirectory && !m_all[up->directoryAt].file; ++up)
                m_all[up->directoryAt].file = node.file;
            continue;
        }
        // The real prefix: "a", "a/b"; under a leading "/" the top directory is "" and its child "/x".
        row.pathLength = depth == 0 ? int(node.name.size()) : level.pathLength + 1 + int(node.name.size());
        measure(row);
        m_all.push_back(row);
        // The new level is taken from the back of the list next, so the directory's children come
        // before its later siblings.
        open.push_back(Level{&node.children, 0, depth + 1, row.pathLength, at});
    }
}

// A collapsed directory is shown, but its subtree is skipped by jumping to subtreeEnd. Rows 0 to 9
// with row 2 collapsed and ending at 5 give 0, 1, 2, 5, 6, 7, 8, 9.
void FileTreeRowModel::appendShown(int begin, int end, std::vector<int> &out) const
{
    for (int at = begin; at < end;) {
        out.push_back(at);
        const Row &row = m_all[size_t(at)];
        at = row.collapsed ? row.subtreeEnd : at + 1;
    }
}

void FileTreeRowModel::buildFlatRows()
{
    // Every file, whatever is collapsed, sorted by name in lower case; most names already are,
    // and are compared as they stand.
    std::vector<int> leaves;
    leaves.reserve(size_t(m_tree.files().size()));
    size_t loweredCount = 0;
    for (size_t at = 0; at < m_all.size(); ++at) {
        if (!m_all[at].isDirectory()) {
            leaves.push_back(int(at));
            loweredCount += needsLowering(m_all[at].node->name) ? 1 : 0;
        }
    }
    std::vector<QString> lowered;
    lowered.reserve(loweredCount);
    // Indexed by row in m_all; each key views either the node's own name or its lower-cased copy
    // in lowered.
    std::vector<QStringView> keys(m_all.size());
    for (int at : leaves) {
        const QStringView name = m_all[size_t(at)].node->name;
        if (needsLowering(name)) {
            lowered.push_back(name.toString().toLower());
            keys[size_t(at)] = lowered.back();
        } else {
            keys[size_t(at)] = name;
        }
    }
    // Files whose lower-cased names are equal stay in tree order.
    std::stable_sort(leaves.begin(), leaves.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    m_flatRows = std::move(leaves);
    m_flatBuilt = true;
}

void FileTreeRowModel::updateContentWidth()
{
    float widest = 0;
    // Tree mode scans only the rows now shown; flat mode uses the flat layout's widths.
    if (m_mode == Mode::tree) {
        for (int at : m_treeRows)
            widest = std::max(widest, m_all[size_t(at)].treeWidth);
    } else {
        for (int at : m_flatRows)
            widest = std::max(widest, rowWidth(m_all[size_t(at)]));
    }
    setContentWidth(widest);
}

void FileTreeRowModel::setContentWidth(float widest)
{
    // Rounded up to whole pixels; an unchanged width emits no signal.
    const int width = int(std::ceil(widest));
    if (width == m_contentWidth)
        return;
    m_contentWidth = width;
    Q_EMIT contentWidthChanged();
}

void FileTreeRowModel::toggle(int index)
{
    // index counts shown tree rows. It is ignored in flat mode, when out of range, and for a file
    // row.
    if (m_mode != Mode::tree || index < 0 || index >= int(m_treeRows.size()))
        return;
    const int at = m_treeRows[size_t(index)];
    Row &row = m_all[size_t(at)];
    if (!row.isDirectory())
        return;
    const QString path = row.path().toString();
    if (row.collapsed) {
        m_collapsed.remove(path);
        row.collapsed = false;
        std::vector<int> shown;
        // Subdirectories that are still collapsed stay closed, so only their own rows come back.
        appendShown(at + 1, row.subtreeEnd, shown);
        // Expanding can only add rows, so the new widths are folded into the current width without
        // a full scan.
        float widest = float(m_contentWidth);
        for (int below : shown)
            widest = std::max(widest, m_all[size_t(below)].treeWidth);
        if (!shown.empty()) {
            beginInsertRows({}, index + 1, index + int(shown.size()));
            m_treeRows.insert(m_treeRows.begin() + index + 1, shown.begin(), shown.end());
            endInsertRows();
        }
        Q_EMIT dataChanged(this->index(index), this->index(index), {IsCollapsedRole});
        setContentWidth(widest);
    } else {
        m_collapsed.insert(path);
        row.collapsed = true;
        // The rows shown are in tree order, so those under this one are one run up to its end.
        const auto first = m_treeRows.begin() + index + 1;
        // lower_bound finds the first shown row at or past subtreeEnd, which ends the run to
        // remove.
        const auto last = std::lower_bound(first, m_treeRows.end(), row.subtreeEnd);
        if (last != first) {
            beginRemoveRows({}, index + 1, int(last - m_treeRows.begin()) - 1);
            m_treeRows.erase(first, last);
            endRemoveRows();
        }
        Q_EMIT dataChanged(this->index(index), this->index(index), {IsCollapsedRole});
        // Only when the widest row may have gone is it looked for again.
        if (std::ceil(row.subtreeWidest) >= float(m_contentWidth))
            updateContentWidth();
    }
}

void FileTreeRowModel::setSelectedFilename(std::optional<QString> filename)
{
    // A new selection can change any file row, so one dataChanged covers every shown row.
    if (filename == m_selected)
        return;
    m_selected = std::move(filename);
    if (!rows().empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {IsSelectedRole});
}

bool FileTreeRowModel::isSelected(int index) const
{
    const Row &row = rowAt(index);
    // Directories are never selected; a file matches by its filename.
    return m_selected && !row.isDirectory() && row.file->filename == *m_selected;
}

int FileTreeRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows().size());
}

QVariant FileTreeRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.node->name.toString();
    case Qt::ToolTipRole:
        // Only the flat list gives a tooltip, the file's filename, because its rows show just the
        // name.
        if (m_mode == Mode::flatList)
            return row.file->filename;
        return {};
    case DepthRole:
        // Flat rows report depth 0, so they carry no indentation.
        return m_mode == Mode::flatList ? 0 : row.depth;
    case IsDirectoryRole:
        return row.isDirectory();
    case IsCollapsedRole:
        return row.collapsed;
    case IsSelectedRole:
        return isSelected(index.row());
    case PathRole:
        return row.path().toString();
    default:
        return {};
    }
}

Qt::ItemFlags FileTreeRowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row is a flat list item; nesting reaches the view only through DepthRole.
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> FileTreeRowModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(DepthRole, "depth");
    names.insert(IsDirectoryRole, "isDirectory");
    names.insert(IsCollapsedRole, "isCollapsed");
    names.insert(IsSelectedRole, "isSelected");
    names.insert(PathRole, "path");
    return names;
}
