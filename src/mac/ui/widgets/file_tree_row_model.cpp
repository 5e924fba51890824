/*
 * Turns a FileTree into the flat row list the panel shows, in one of two modes. Tree mode walks
 * the nodes depth first and skips the children of collapsed directories; list mode gathers every
 * file and sorts by lower-cased name. Both row vectors are kept and built lazily by rebuild, so
 * switching back to a mode costs nothing until the tree changes. Each row carries a width measured
 * with cached ASCII advances, and the widest, rounded up, is the content width. toggle inserts or
 * removes one directory's rows in place, and the collapsed paths survive new trees.
 */
#include "mac/ui/widgets/file_tree_row_model.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// A lookup in the set of collapsed paths without copying the path.
bool containsPath(const QSet<QString> &paths, QStringView path)
{
    // fromRawData wraps the view's characters for the lookup, and an empty set skips even that.
    return !paths.isEmpty() && paths.contains(QString::fromRawData(path.data(), path.size()));
}

// Stands for a directory: the file reached by always taking the first child, or null when a chain
// of directories ends empty.
const CommitFile *firstFileUnder(const FileTreeNode &node)
{
    const FileTreeNode *at = &node;
    while (at->isDirectory && !at->children.isEmpty())
        at = &at->children.constFirst();
    return at->file;
}

bool needsLowering(QStringView name)
{
    // An upper-case ASCII letter or any non-ASCII unit means toLower might change the name.
    // "readme.md" passes as it stands; "README.md" and "café.txt" are lowered.
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= 'A' && u <= 'Z'))
            return true;
    }
    return false;
}

} // namespace

void FileTreeRowModel::Advances::measure(const QFont &f)
{
    font = f;
    const QFontMetricsF metrics(f);
    // Advances for the 128 ASCII code points, so most names are measured by table lookups.
    for (int c = 0; c < 128; ++c)
        ascii[c] = float(metrics.horizontalAdvance(QChar(c)));
}

float FileTreeRowModel::Advances::width(QStringView text) const
{
    float sum = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // One non-ASCII unit discards the running sum, and the whole text is measured with real
        // font metrics.
        if (u >= 0x80)
            return float(QFontMetricsF(font).horizontalAdvance(text.toString()));
        sum += ascii[u];
    }
    // Kerning may make the laid-out text a little wider than the sum of its characters.
    return sum + 1;
}

FileTreeRowModel::FileTreeRowModel(QObject *parent) : QAbstractListModel(parent)
{
    // Default fonts stand in until setFonts brings the theme's; the selected font is the same font
    // at DemiBold.
    QFont emphasis;
    emphasis.setWeight(QFont::DemiBold);
    setFonts(QFont(), emphasis);
}

void FileTreeRowModel::setFonts(const QFont &regular, const QFont &selected)
{
    m_regular.measure(regular);
    m_emphasis.measure(selected);
    // Rows already built are measured again, so their widths and the content width match the new
    // fonts.
    for (Row &row : m_treeRows)
        row.width = rowWidth(row, Mode::tree);
    for (Row &row : m_flatRows)
        row.width = rowWidth(row, Mode::flatList);
    updateContentWidth(true);
}

void FileTreeRowModel::setTree(FileTree tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    m_flatRows.clear();
    // Both row sets point into the old tree, so both are dropped; only the current mode's rows are
    // built now.
    m_flatBuilt = false;
    m_treeRows.clear();
    rebuild();
    endResetModel();
    updateContentWidth(true);
}

void FileTreeRowModel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    beginResetModel();
    m_mode = mode;
    rebuild();
    endResetModel();
    updateContentWidth(true);
}

void FileTreeRowModel::rebuild()
{
    if (m_mode == Mode::tree) {
        if (m_treeRows.empty()) {
            // Reserves room for each file plus as many directories, to avoid most regrowth.
            m_treeRows.reserve(size_t(m_tree.files().size()) * 2);
            appendTreeRows(m_tree.roots(), 0, 0, m_treeRows);
        }
    } else if (!m_flatBuilt) {
        buildFlatRows();
    }
}

void FileTreeRowModel::appendTreeRows(const QList<FileTreeNode> &nodes, int depth, int parentPathLength,
                                      std::vector<Row> &out) const
{
    for (const FileTreeNode &node : nodes) {
        Row row;
        row.node = &node;
        row.depth = depth;
        if (!node.isDirectory) {
            row.file = node.file;
            row.width = rowWidth(row, Mode::tree);
            out.push_back(row);
            continue;
        }
        row.file = firstFileUnder(node);
        if (!row.file)
            continue; // a directory always holds a file; a tree made by hand may not
        // The real prefix: "a", "a/b"; under a leading "/" the top directory is "" and its child "/x".
        row.pathLength = depth == 0 ? int(node.name.size()) : parentPathLength + 1 + int(node.name.size());
        // Folded state comes from the remembered paths, so a directory stays folded when a new
        // tree has the same path.
        row.collapsed = containsPath(m_collapsed, row.path());
        row.width = rowWidth(row, Mode::tree);
        out.push_back(row);
        // A folded directory's children are left out of the rows entirely, not hidden.
        if (!row.collapsed)
            appendTreeRows(node.children, depth + 1, row.pathLength, out);
    }
}

void FileTreeRowModel::buildFlatRows()
{
    // Every file, whatever is collapsed.
    std::vector<Row> leaves;
    leaves.reserve(size_t(m_tree.files().size()));
    // A stack of (sibling list, next index) walks the tree depth first without recursion, so deep
    // trees cannot exhaust the call stack.
    std::vector<std::pair<const QList<FileTreeNode> *, qsizetype>> stack{{&m_tree.roots(), 0}};
    while (!stack.empty()) {
        auto &[nodes, next] = stack.back();
        if (next == nodes->size()) {
            stack.pop_back();
            continue;
        }
        const FileTreeNode &node = nodes->at(next++);
        if (node.isDirectory) {
            stack.emplace_back(&node.children, 0);
        } else {
            Row row;
            row.node = &node;
            row.file = node.file;
            leaves.push_back(row);
        }
    }

    // Sorted by name in lower case; most names already are, and are compared as they stand.
    std::vector<QString> lowered;
    std::vector<QStringView> keys(leaves.size());
    std::vector<size_t> order(leaves.size());
    size_t loweredCount = 0;
    for (const Row &row : leaves)
        loweredCount += needsLowering(row.node->name) ? 1 : 0;
    // The lowered names are counted first, so the vector is allocated once.
    lowered.reserve(loweredCount);
    for (size_t i = 0; i < leaves.size(); ++i) {
        const QStringView name = leaves[i].node->name;
        if (needsLowering(name)) {
            lowered.push_back(name.toString().toLower());
            keys[i] = lowered.back();
        } else {
            keys[i] = name;
        }
        order[i] = i;
    }
    // The sort is stable, so equal keys keep depth-first order: "A.txt" and "a.txt" both key as
    // "a.txt" and keep tree order.
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });

    m_flatRows.clear();
    m_flatRows.reserve(leaves.size());
    for (size_t i : order) {
        m_flatRows.push_back(leaves[i]);
        m_flatRows.back().width = rowWidth(leaves[i], Mode::flatList);
    }
    m_flatBuilt = true;
}

float FileTreeRowModel::rowWidth(const Row &row, Mode mode) const
{
    // List rows are measured in the emphasised font, with padding on both sides, because the
    // selected file is drawn bold.
    if (mode == Mode::flatList)
        return kFlatPadding + kIconSize + kIconGap + m_emphasis.width(row.node->name) + kFlatPadding;
    // Tree rows start at depth times kIndent plus kTreeLeft. Directory names are measured regular,
    // since they are never drawn bold.
    const float indent = float(row.depth * kIndent + kTreeLeft);
    if (row.isDirectory())
        return indent + kChevronSize + kChevronGap + kFolderSize + kIconGap + m_regular.width(row.node->name)
            + kTreeRight;
    // As far in as a directory row one level deeper; measured as if selected, which is wider.
    return indent + kIndent + kIconSize + kIconGap + m_emphasis.width(row.node->name) + kTreeRight;
}

void FileTreeRowModel::updateContentWidth(bool rescan, float added)
{
    // With rescan, the widest row of the current mode is found from scratch; without it, the
    // current width can only grow by added.
    float widest = rescan ? 0 : float(m_contentWidth);
    if (rescan) {
        for (const Row &row : rows())
            widest = std::max(widest, row.width);
    }
    widest = std::max(widest, added);
    // Rounded up, so 180.2 becomes 181. The signal goes out only when the integer width changes.
    const int width = int(std::ceil(widest));
    if (width == m_contentWidth)
        return;
    m_contentWidth = width;
    Q_EMIT contentWidthChanged();
}

void FileTreeRowModel::toggle(int index)
{
    // Only tree rows fold; list mode or an index out of range does nothing.
    if (m_mode != Mode::tree || index < 0 || index >= int(m_treeRows.size()))
        return;
    // Taken as a copy, because the insert or erase below moves the vector's elements.
    const Row row = m_treeRows[size_t(index)];
    if (!row.isDirectory())
        return;
    const QString path = row.path().toString();
    if (row.collapsed) {
        m_collapsed.remove(path);
        m_treeRows[size_t(index)].collapsed = false;
        std::vector<Row> children;
        // Unfolding builds the subtree's rows as a full build does, so folded descendants stay
        // folded.
        appendTreeRows(row.node->children, row.depth + 1, row.pathLength, children);
        float widest = 0;
        for (const Row &child : children)
            widest = std::max(widest, child.width);
        if (!children.empty()) {
            // An empty directory inserts nothing but still reports its changed state.
            beginInsertRows({}, index + 1, index + int(children.size()));
            m_treeRows.insert(m_treeRows.begin() + index + 1, children.begin(), children.end());
            endInsertRows();
        }
        Q_EMIT dataChanged(this->index(index), this->index(index), {IsCollapsedRole});
        // Opening can only add width, so only the new rows are weighed against the current width.
        updateContentWidth(false, widest);
    } else {
        m_collapsed.insert(path);
        m_treeRows[size_t(index)].collapsed = true;
        size_t end = size_t(index) + 1;
        // The subtree ends at the first following row no deeper than this one. A directory at
        // depth 1 followed by rows at depths 2, 3, 2 and 1 loses three rows.
        while (end < m_treeRows.size() && m_treeRows[end].depth > row.depth)
            ++end;
        if (end > size_t(index) + 1) {
            beginRemoveRows({}, index + 1, int(end) - 1);
            m_treeRows.erase(m_treeRows.begin() + index + 1, m_treeRows.begin() + qsizetype(end));
            endRemoveRows();
        }
        Q_EMIT dataChanged(this->index(index), this->index(index), {IsCollapsedRole});
        // Removing rows may narrow the content, so every remaining row is scanned.
        updateContentWidth(true);
    }
}

void FileTreeRowModel::setSelectedFilename(std::optional<QString> filename)
{
    if (filename == m_selected)
        return;
    m_selected = std::move(filename);
    // The old and new selected rows are not tracked, so every row is reported changed.
    if (!rows().empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {IsSelectedRole});
}

bool FileTreeRowModel::isSelected(int index) const
{
    const Row &row = rowAt(index);
    // Matched on the full filename; directory rows are never selected.
    return m_selected && !row.isDirectory() && row.file->filename == *m_selected;
}

int FileTreeRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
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
        // In list mode the tooltip gives the file's filename; tree rows have none.
        if (m_mode == Mode::flatList)
            return row.file->filename;
        return {};
    case DepthRole:
        return row.depth;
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
    // Rows are enabled but not selectable; selection is set only through setSelectedFilename.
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
