#pragma once

#include "core/models/commit_file.h"

#include <QHash>
#include <QList>
#include <QString>

// The changed files of one commit, indexed once by file name, so that a lookup per cell of the
// commits-by-files matrix costs a hash probe instead of a scan of the list. Keeps a shared
// reference to the list it was made from; the pointers it gives stay valid while it lives.
class CommitFileIndex {
public:
    CommitFileIndex() = default;
    explicit CommitFileIndex(QList<CommitFile> files);

    // The first file of that name, or none.
    const CommitFile *find(const QString &filename) const;

    const QList<CommitFile> &files() const { return m_files; }
    bool isEmpty() const { return m_files.isEmpty(); }

private:
    QList<CommitFile> m_files;
    QHash<QString, qsizetype> m_firstByName;
};
