#pragma once

#include "core/models/commit_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

// Reads the staged changes of a local clone through the `git` program. The folder may be
// any folder of the work tree: git runs from its top. Every failure that the operations
// raise is an Exception (a bare repository is refused); a `git` that cannot be started
// raises the platform's process-start error.
class GitCliService {
public:
    GitCliService() = default;

    // The staged files in git's order, with their line counts and no patch. A rename is
    // listed under its new path with the counts of the rename.
    QCoro::Task<QList<CommitFile>> getStagedFiles(QString repoPath);
    // The hunks of one file's staged patch (of its own sections only, without their
    // headers); none without hunks.
    QCoro::Task<std::optional<QString>> getStagedDiff(QString repoPath, QString filePath);
    // The staged text of one file; none when it is not staged, deleted, empty or a submodule.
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
    struct WorkTree {
        QString top; // the folder itself when git cannot tell
        bool bare = false;
    };
    // The top of the work tree that `folder` belongs to.
    static QCoro::Task<WorkTree> workTree(QString folder);
    static QString bareRepositoryMessage(const QString &failure, const QString &folder);
    // git's standard error for a failed diff.
    static QCoro::Task<QString> diffFailure(QString repoPath, QString standardError);
};
