#pragma once

#include "core/models/commit_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

// Reads the staged changes of a local clone through the `git` program. Every failure that
// the operations raise is an Exception; a `git` that cannot be started raises the
// platform's process-start error.
class GitCliService {
public:
    GitCliService() = default;

    // The staged files in git's order, with their line counts and no patch. A rename is
    // listed under its new path with the counts of the rename.
    QCoro::Task<QList<CommitFile>> getStagedFiles(QString repoPath);
    // The staged patch of one file from its first hunk header on; none without hunks.
    QCoro::Task<std::optional<QString>> getStagedDiff(QString repoPath, QString filePath);
    // The staged text of one file; none when it is not staged, deleted or empty.
    QCoro::Task<std::optional<QString>> getStagedFileContent(QString repoPath, QString filePath);
    // The hash of the tree that committing the staged changes would record.
    QCoro::Task<QString> getTreeHash(QString repoPath);

private:
    struct Result {
        int exitCode = 0;
        QByteArray standardOutput;
        QString standardError;
    };
    enum class Access { readOnly, writesObjects };

    static QCoro::Task<Result> run(QString repoPath, QStringList arguments, Access access);
    // git's standard error for a failed diff.
    static QCoro::Task<QString> diffFailure(QString repoPath, QString standardError);
};
