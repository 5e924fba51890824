#pragma once

#include "core/models/commit_file.h"
#include "core/models/file_tree_node.h"

#include <QList>

// The sorted root nodes of a changed-files tree together with the files its leaves refer to.
// The tree keeps its own (implicitly shared) reference to the list it was built from, so the
// leaves point into storage that no caller can change or free under them; copies are cheap.
class FileTree {
public:
    using const_iterator = QList<FileTreeNode>::const_iterator;

    FileTree() = default;
    // `roots` must refer only into `files` (names and file pointers).
    FileTree(QList<CommitFile> files, QList<FileTreeNode> roots) : m_files(std::move(files)), m_roots(std::move(roots))
    {}
    FileTree(const FileTree &) = default;
    FileTree(FileTree &&) noexcept = default;
    FileTree &operator=(const FileTree &other)
    {
        FileTree copy(other);
        swap(copy);
        return *this;
    }
    FileTree &operator=(FileTree &&other) noexcept
    {
        FileTree taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~FileTree() { releaseFileTreeNodes(std::move(m_roots)); }

    void swap(FileTree &other) noexcept
    {
        m_files.swap(other.m_files);
        m_roots.swap(other.m_roots);
    }

    const QList<FileTreeNode> &roots() const { return m_roots; }
    const QList<CommitFile> &files() const { return m_files; }

    qsizetype size() const { return m_roots.size(); }
    bool isEmpty() const { return m_roots.isEmpty(); }
    const FileTreeNode &at(qsizetype i) const { return m_roots.at(i); }
    const FileTreeNode &operator[](qsizetype i) const { return m_roots[i]; }
    const_iterator begin() const { return m_roots.cbegin(); }
    const_iterator end() const { return m_roots.cend(); }

    friend bool operator==(const FileTree &a, const FileTree &b) { return a.m_roots == b.m_roots; }

private:
    QList<CommitFile> m_files;
    QList<FileTreeNode> m_roots;
};
