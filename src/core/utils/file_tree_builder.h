#pragma once

#include "core/models/commit_file.h"
#include "core/models/file_tree.h"

#include <QList>

// Turns a flat list of changed files into the sorted directory tree: at every level the
// directories come first, then names in the order of their UTF-16 code units ("B" before
// "a"); equal names keep the given order. The tree shares `files` (no copy) and its leaves
// point into it.
FileTree buildFileTree(const QList<CommitFile> &files);
