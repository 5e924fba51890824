#include "core/utils/file_tree_builder.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace {

// A node while the tree is built: children form a singly linked list in insertion order.
struct BuildNode {
    QStringView name;
    const CommitFile *file = nullptr; // none for a directory
    int firstChild = -1;
    int lastChild = -1;
    int next = -1;
    bool isDirectory = false;
};

// A directory is known by its parent directory (-1 for the top) and its own name, which is
// the same as knowing it by the whole prefix of the path up to it.
struct DirectoryKey {
    int parent;
    QStringView name;
    bool operator==(const DirectoryKey &other) const { return parent == other.parent && name == other.name; }
};

size_t qHash(const DirectoryKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.parent, key.name);
}

class Builder {
public:
    explicit Builder(qsizetype fileCount) { m_nodes.reserve(size_t(fileCount) * 2); }

    void add(const CommitFile &file)
    {
        const QStringView path(file.filename);
        int parent = -1;
        qsizetype segmentStart = 0;
        for (;;) {
            const qsizetype slash = path.indexOf(u'/', segmentStart);
            if (slash < 0)
                break;
            parent = directory(parent, path.sliced(segmentStart, slash - segmentStart));
            segmentStart = slash + 1;
        }
        BuildNode leaf;
        leaf.name = path.sliced(segmentStart);
        leaf.file = &file;
        append(parent, int(m_nodes.size()));
        m_nodes.push_back(leaf);
    }

    QList<FileTreeNode> finish() { return materialize(m_rootFirst); }

private:
    int directory(int parent, QStringView name)
    {
        // One look-up: the slot holds the node's index + 1, 0 while new.
        int &slot = m_directories[DirectoryKey{parent, name}];
        if (slot)
            return slot - 1;
        const int index = int(m_nodes.size());
        slot = index + 1;
        BuildNode node;
        node.name = name;
        node.isDirectory = true;
        append(parent, index);
        m_nodes.push_back(node);
        return index;
    }

    void append(int parent, int index)
    {
        int &first = parent < 0 ? m_rootFirst : m_nodes[size_t(parent)].firstChild;
        int &last = parent < 0 ? m_rootLast : m_nodes[size_t(parent)].lastChild;
        if (last < 0)
            first = index;
        else
            m_nodes[size_t(last)].next = index;
        last = index;
    }

    // Sorts one level (stable, so equal names keep the given order) and builds its nodes.
    // Recursion goes as deep as the deepest path.
    QList<FileTreeNode> materialize(int first)
    {
        std::vector<int> order;
        for (int i = first; i >= 0; i = m_nodes[size_t(i)].next)
            order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            const BuildNode &x = m_nodes[size_t(a)];
            const BuildNode &y = m_nodes[size_t(b)];
            if (x.isDirectory != y.isDirectory)
                return x.isDirectory;
            return x.name < y.name; // UTF-16 code units
        });
        QList<FileTreeNode> level;
        level.reserve(qsizetype(order.size()));
        for (int i : order) {
            const BuildNode &node = m_nodes[size_t(i)];
            level.append(FileTreeNode{node.name, node.isDirectory, node.file,
                                      node.isDirectory ? materialize(node.firstChild) : QList<FileTreeNode>()});
        }
        return level;
    }

    std::vector<BuildNode> m_nodes;
    QHash<DirectoryKey, int> m_directories;
    int m_rootFirst = -1;
    int m_rootLast = -1;
};

} // namespace

FileTree buildFileTree(const QList<CommitFile> &files)
{
    // Our own reference keeps the storage the leaves point into alive and unchanged; a
    // caller that later edits its list detaches from it.
    QList<CommitFile> shared = files;
    Builder builder(shared.size());
    for (const CommitFile &file : std::as_const(shared))
        builder.add(file);
    QList<FileTreeNode> roots = builder.finish();
    return FileTree(std::move(shared), std::move(roots));
}
