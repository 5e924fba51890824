#pragma once

#include "core/models/commit_file.h"
#include "core/models/matrix_cell.h"
#include "core/models/matrix_column.h"
#include "core/utils/commit_file_index.h"
#include "core/viewmodels/matrix_table_model.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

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

    MatrixTableModel::GetFile getFile() const
    {
        // By value: the table may outlive the fixture.
        return [byCommit = byCommit, lookups = lookups](const QString &commitSha,
                                                        const QString &path) -> const CommitFile * {
            ++*lookups;
            const auto it = byCommit.constFind(commitSha);
            return it == byCommit.cend() ? nullptr : it->find(path);
        };
    }

    // Into the table widget or its model alike.
    template <typename Matrix>
    void applyTo(Matrix &matrix) const
    {
        matrix.setMatrix(columns, files, getFile());
    }
};

inline MatrixColumn column(const QString &sha, const QString &label, std::optional<QString> tooltip = std::nullopt)
{
    return {sha, label, tooltip};
}

//       A  B  C(staged)
//   0   x  .  x
//   1   .  x  .
//   2   .  x  .
//   3   x  .  .
//   4   .  .  x
//   5   x  .  .
inline MatrixFixture sparseFixture()
{
    const QString modified = QStringLiteral("modified");
    return MatrixFixture::make(
        {column(QStringLiteral("aaaaaaa1"), QStringLiteral("aaaaaaa"), QStringLiteral("First commit")),
         column(QStringLiteral("bbbbbbb2"), QStringLiteral("bbbbbbb")), column(QString(), QStringLiteral("Staged"))},
        {QStringLiteral("src/a.cpp"), QStringLiteral("src/b.cpp"), QStringLiteral("docs/c.md"), QStringLiteral("d.txt"),
         QStringLiteral("lib/e.h"), QStringLiteral("lib/f.h")},
        {{{0, QStringLiteral("added")}, {3, modified}, {5, QStringLiteral("removed")}},
         {{1, modified}, {2, QStringLiteral("renamed")}},
         {{0, modified}, {4, QStringLiteral("copied")}}});
}

inline MatrixCell cellOf(const MatrixFixture &fixture, int column, int row)
{
    const CommitFile *file = fixture.byCommit.value(fixture.columns.at(column).commitSha).find(fixture.files.at(row));
    return MatrixCell{fixture.columns.at(column).commitSha,
                      file ? *file : CommitFile{fixture.files.at(row), {}, 0, 0, 0, {}}};
}
