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
    int parent = -1; // directories only: the parent directory, -1 at the top
    bool isDirectory = false;
};

// One slot of the directory table; it keeps part of the hash so most probes never touch a node.
struct Slot {
    quint32 tag = 0; // 0: free
    int node = -1;
};

// What the sort of one level compares, kept together so that it reads little memory.
struct SortItem {
    QStringView name;
    int node;
    bool isDirectory;
};

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Plain order of UTF-16 code units; names are short, so a simple loop beats a call.
bool codeUnitsLess(QStringView a, QStringView b)
{
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i];
    }
    return a.size() < b.size();
}

class Builder {
public:
    explicit Builder(qsizetype fileCount)
    {
        m_nodes.reserve(size_t(fileCount) * 2);
        m_slots.assign(tableSizeFor(size_t(fileCount)), Slot());
    }

    void add(const CommitFile &file)
    {
        const QStringView path(file.filename);
        const char16_t *const chars = path.utf16();
        const qsizetype length = path.size();

        // Hosts list files in path order, so a path mostly shares its first directories
        // with the one before: those are taken from the previous chain without a look-up.
        const qsizetype common = commonPrefix(m_previous, path);
        size_t kept = 0;
        while (kept < m_chain.size() && m_chain[kept].slash < common)
            ++kept;
        m_chain.resize(kept);

        int parent = kept ? m_chain.back().node : -1;
        qsizetype segmentStart = kept ? m_chain.back().slash + 1 : 0;
        for (qsizetype i = segmentStart; i < length; ++i) {
            if (chars[i] != u'/')
                continue;
            parent = directory(parent, path.sliced(segmentStart, i - segmentStart));
            m_chain.push_back(ChainLink{i, parent});
            segmentStart = i + 1;
        }
        m_previous = path;

        BuildNode leaf;
        leaf.name = path.sliced(segmentStart);
        leaf.file = &file;
        append(parent, int(m_nodes.size()));
        m_nodes.push_back(leaf);
    }

    QList<FileTreeNode> finish() { return materialize(m_rootFirst); }

private:
    // A directory is known by its parent (-1 for the top) and its own name, which is the
    // same as knowing it by the whole prefix of the path up to it.
    int directory(int parent, QStringView name)
    {
        const size_t hash = qHash(name, size_t(parent));
        const quint32 tag = quint32(hash >> 32) | 1; // never 0, so a free slot never matches
        size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask; m_slots[i].tag; i = (i + 1) & mask) {
            if (m_slots[i].tag != tag)
                continue;
            const BuildNode &node = m_nodes[size_t(m_slots[i].node)];
            if (node.parent == parent && node.name == name)
                return m_slots[i].node;
        }
        const int index = int(m_nodes.size());
        BuildNode node;
        node.name = name;
        node.isDirectory = true;
        node.parent = parent;
        append(parent, index);
        m_nodes.push_back(node);
        if (++m_directoryCount * 2 > m_slots.size())
            rehash();
        place(Slot{tag, index}, hash);
        return index;
    }

    static size_t tableSizeFor(size_t directories)
    {
        size_t size = 64;
        while (size < directories * 2)
            size *= 2;
        return size;
    }

    void place(Slot slot, size_t hash)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].tag)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void rehash()
    {
        const std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot());
        for (const Slot &slot : old) {
            if (slot.tag) {
                const BuildNode &node = m_nodes[size_t(slot.node)];
                place(slot, qHash(node.name, size_t(node.parent)));
            }
        }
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

    static bool before(const SortItem &x, const SortItem &y)
    {
        if (x.isDirectory != y.isDirectory)
            return x.isDirectory;
        return codeUnitsLess(x.name, y.name);
    }

    // Sorts one level in place (stable, so equal names keep the given order).
    static void sortLevel(std::vector<SortItem> &items)
    {
        if (items.size() <= 16) {
            // Most levels are small: an insertion sort is stable and needs no buffer.
            for (auto it = items.begin() + (items.empty() ? 0 : 1); it < items.end(); ++it) {
                const SortItem item = *it;
                auto hole = it;
                for (; hole != items.begin() && before(item, *(hole - 1)); --hole)
                    *hole = *(hole - 1);
                *hole = item;
            }
        } else {
            std::stable_sort(items.begin(), items.end(), before);
        }
    }

    // Builds the levels from the top down with a list of levels still to fill, not by
    // recursion: a path may be nested far deeper than the stack would allow.
    QList<FileTreeNode> materialize(int first)
    {
        QList<FileTreeNode> roots;
        struct Pending {
            int first;
            QList<FileTreeNode> *level;
        };
        std::vector<Pending> pending{{first, &roots}};
        std::vector<SortItem> items;
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            items.clear();
            for (int i = next.first; i >= 0; i = m_nodes[size_t(i)].next) {
                const BuildNode &node = m_nodes[size_t(i)];
                items.push_back(SortItem{node.name, i, node.isDirectory});
            }
            sortLevel(items);
            QList<FileTreeNode> &level = *next.level;
            // Reserved up front, so the children lists handed on below never move.
            level.reserve(qsizetype(items.size()));
            for (const SortItem &item : items) {
                const BuildNode &node = m_nodes[size_t(item.node)];
                level.append(FileTreeNode{node.name, node.isDirectory, node.file, {}});
            }
            for (size_t k = 0; k < items.size(); ++k) {
                const BuildNode &node = m_nodes[size_t(items[k].node)];
                if (node.isDirectory && node.firstChild >= 0)
                    pending.push_back(Pending{node.firstChild, &level[qsizetype(k)].children});
            }
        }
        return roots;
    }

    std::vector<BuildNode> m_nodes;
    // The directories of the previous path: the slash that ends each one and its node.
    struct ChainLink {
        qsizetype slash;
        int node;
    };
    std::vector<ChainLink> m_chain;
    QStringView m_previous;
    // The directories by parent and name, by open addressing: far fewer cache misses than
    // a node-based hash.
    std::vector<Slot> m_slots;
    size_t m_directoryCount = 0;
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
