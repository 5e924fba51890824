/*
 * Builds file trees from plain path lists and reads a FileTreeRowModel back as indented text rows,
 * or finds the row for a path, so tree tests can compare whole views with string lists.
 */
#pragma once

#include "core/models/commit_file.h"
#include "core/models/file_tree.h"
#include "core/utils/file_tree_builder.h"
#include "core/viewmodels/file_tree_row_model.h"

#include <QStringList>

inline QList<CommitFile> filesOf(const QStringList &paths, const QString &status = QStringLiteral("modified"))
{
    QList<CommitFile> files;
    for (const QString &path : paths)
        files.append(CommitFile{path, status, 1, 0, 1, std::nullopt});
    return files;
}

inline FileTree treeOf(const QStringList &paths)
{
    return buildFileTree(filesOf(paths));
}

// The rows as "name/" for a directory (with "+" when collapsed) and "name" for a file,
// indented by two spaces a level.
inline QStringList rowsOf(const FileTreeRowModel &model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        // Example: a collapsed directory "a" at depth 1 becomes "  a/+".
        QString text = QString(index.data(FileTreeRowModel::DepthRole).toInt() * 2, u' ') + index.data().toString();
        if (index.data(FileTreeRowModel::IsDirectoryRole).toBool())
            text += index.data(FileTreeRowModel::IsCollapsedRole).toBool() ? QStringLiteral("/+") : QStringLiteral("/");
        rows << text;
    }
    return rows;
}

inline int rowNamed(const FileTreeRowModel &model, const QString &path)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        // Matches on PathRole, the full path rather than the shown name; returns -1 when no row
        // has that path.
        if (model.index(i).data(FileTreeRowModel::PathRole).toString() == path)
            return i;
    }
    return -1;
}

// A root-level file, nested directories, and "Src" beside "src", two names that differ only in
// letter case.
inline const QStringList kTreeFixture = {QStringLiteral("x"), QStringLiteral("src/y"), QStringLiteral("src/a/z"),
                                         QStringLiteral("Src/w")};
