#pragma once

#include "core/models/commit_file.h"

#include <QList>
#include <QStringView>

// One node of the changed-files tree. `name` views the file's `filename` and `file` points
// at the CommitFile itself: both stay valid while the FileTree that made the node (or a
// copy of it) lives.
struct FileTreeNode {
    QStringView name;                  // one path segment
    bool isDirectory = false;
    const CommitFile *file = nullptr;  // the leaf's file; none for a directory
    QList<FileTreeNode> children;      // empty for a leaf

    friend bool operator==(const FileTreeNode &a, const FileTreeNode &b)
    {
        if (a.isDirectory != b.isDirectory || a.name != b.name || a.children != b.children)
            return false;
        if (a.file == b.file)
            return true;
        return a.file && b.file && *a.file == *b.file;
    }
};
