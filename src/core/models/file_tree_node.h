#pragma once

#include "core/models/commit_file.h"

#include <QList>
#include <QStringView>
#include <utility>
#include <vector>

// One node of the changed-files tree. `name` views the file's `filename` and `file` points
// at the CommitFile itself: both stay valid while the FileTree that made the node (or a
// copy of it) lives.
struct FileTreeNode {
    QStringView name; // one path segment
    bool isDirectory = false;
    const CommitFile *file = nullptr; // the leaf's file; none for a directory
    QList<FileTreeNode> children;     // empty for a leaf

    // Compares whole subtrees without recursion, as deep as a path may nest.
    friend bool operator==(const FileTreeNode &a, const FileTreeNode &b)
    {
        std::vector<std::pair<const FileTreeNode *, const FileTreeNode *>> pending{{&a, &b}};
        while (!pending.empty()) {
            const auto [x, y] = pending.back();
            pending.pop_back();
            if (x->isDirectory != y->isDirectory || x->name != y->name || x->children.size() != y->children.size())
                return false;
            if (x->file != y->file && !(x->file && y->file && *x->file == *y->file))
                return false;
            for (qsizetype i = 0; i < x->children.size(); ++i)
                pending.emplace_back(&x->children.at(i), &y->children.at(i));
        }
        return true;
    }
};

// Frees a tree level by level rather than by the recursion of nested lists, so that a path
// nested tens of thousands of levels deep cannot exhaust the stack. Lists still shared with
// another owner are only let go.
inline void releaseFileTreeNodes(QList<FileTreeNode> &&nodes)
{
    std::vector<QList<FileTreeNode>> pending;
    pending.push_back(std::move(nodes));
    while (!pending.empty()) {
        QList<FileTreeNode> level = std::move(pending.back());
        pending.pop_back();
        if (!level.isDetached())
            continue;
        for (FileTreeNode &node : level) {
            if (!node.children.isEmpty())
                pending.push_back(std::move(node.children));
        }
    }
}
