#pragma once

#include "core/models/commit_file.h"
#include "core/models/matrix_column.h"
#include "core/utils/commit_file_index.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QHash>
#include <QStringList>

#include <memory>

// Commits, paths and the files each commit changed, looked up the way a screen does: one index
// of file names per commit, made once.
struct MatrixFixture {
    QList<MatrixColumn> columns;
    QStringList files;
    QHash<QString, CommitFileIndex> byCommit;
    // Lookups made through getFile(), by every copy of the lookup.
    std::shared_ptr<int> lookups = std::make_shared<int>(0);

    // `touched[c]` lists the rows that commit c changed, with the status of each.
    static MatrixFixture make(const QList<MatrixColumn> &columns, const QStringList &files,
                              const QList<QList<std::pair<int, QString>>> &touched)
    {
        MatrixFixture fixture;
        fixture.columns = columns;
        fixture.files = files;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QList<CommitFile> changed;
            for (const auto &[row, status] : touched.value(c))
                changed.append(CommitFile{files.at(row), status, 1, 1, 2, QStringLiteral("@@ -1 +1 @@\n-a\n+b")});
            fixture.byCommit.insert(columns.at(c).commitSha, CommitFileIndex(changed));
        }
        return fixture;
    }

    MatrixTable::GetFile getFile() const
    {
        // By value: the table may outlive the fixture.
        return [byCommit = byCommit, lookups = lookups](const QString &commitSha,
                                                        const QString &path) -> const CommitFile * {
            ++*lookups;
            const auto it = byCommit.constFind(commitSha);
            return it == byCommit.cend() ? nullptr : it->find(path);
        };
    }

    void applyTo(MatrixTable &table) const { table.setMatrix(columns, files, getFile()); }
};
