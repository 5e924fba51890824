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
// raises the platform's process-start error. git runs no program that the clone's own
// configuration or hooks name, so a clone someone hands over is safe to read.
class GitCliService {
public:
    GitCliService() = default;

    // The staged files in git's order, with their line counts and no patch. A rename is
    // listed under its new path with the counts of the rename. Each file keeps its path as
    // git's bytes in gitPath; filename shows it, with any byte that is not UTF-8 read as
    // Windows-1252.
    QCoro::Task<QList<CommitFile>> getStagedFiles(QString repoPath);
    // The hunks of one file's staged patch (of its own sections only, without their
    // headers); none without hunks or when they hold binary content. A path given as text is
    // taken as UTF-8; a file of getStagedFiles is named by its gitPath.
    QCoro::Task<std::optional<QString>> getStagedDiff(QString repoPath, QString filePath);
    QCoro::Task<std::optional<QString>> getStagedDiff(QString repoPath, QByteArray filePath);
    // The staged text of one file; none when it is not staged, deleted, empty, binary or a
    // submodule. Lines that are not UTF-8 are read as Windows-1252, as in the diff.
    QCoro::Task<std::optional<QString>> getStagedFileContent(QString repoPath, QString filePath);
    QCoro::Task<std::optional<QString>> getStagedFileContent(QString repoPath, QByteArray filePath);
    // The hash of the tree that committing the staged changes would record.
    QCoro::Task<QString> getTreeHash(QString repoPath);

private:
    struct Result {
        int exitCode = 0;
        QByteArray standardOutput;
        QString standardError;
    };
    enum class Access { readOnly, writesObjects };

    // Runs git with `input` on its standard input (none when it is null).
    static QCoro::Task<Result> run(QString repoPath, QStringList arguments, Access access,
                                   QByteArray input = QByteArray());
    struct WorkTree {
        QString top; // the folder itself when git cannot tell
        bool bare = false;
        // Options that turn off the programs the clone's configuration names (filter
        // drivers, transports), to be given to every command run in it.
        QStringList overrides;
        // Why no command may run in the clone; empty when they may.
        QString refusal;
    };
    // The top of the work tree that `folder` belongs to, and what its configuration needs
    // turned off.
    static QCoro::Task<WorkTree> workTree(QString folder);
    // The work tree of `folder`, where commands may run; a bare repository or a refusal raises
    // with `failure` in front.
    static QCoro::Task<WorkTree> usableWorkTree(QString folder, QString failure);
    static QString bareRepositoryMessage(const QString &failure, const QString &folder);
    // git's standard error for a failed diff.
    static QCoro::Task<QString> diffFailure(QString repoPath, QString standardError);
    // Runs a read-only diff in the work tree; a failure raises with `failure` in front.
    static QCoro::Task<Result> runDiff(WorkTree tree, QStringList arguments, QString failure);
};
