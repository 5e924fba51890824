#pragma once

#include "core/models/commit_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The changed files of each review made from a local clone's staged changes, one JSON file
// per review in "staged_reviews" under the application-support folder: those files exist
// nowhere else once the working tree moves on.
class StagedFileStorageService {
public:
    // baseDir is the application-support folder; empty means the application's own
    // (QStandardPaths::AppDataLocation).
    explicit StagedFileStorageService(QString baseDir = QString());

    // Replaces the review's file in one step (a crash leaves the old or the new content).
    // A save that cannot write all of it (a full disk) leaves the earlier content and throws
    // StorageError with the system's reason.
    QCoro::Task<> saveStagedFiles(QString reviewId, QList<CommitFile> files);
    // None when the review has no file. Throws StorageError for content that is not a list
    // of changed files, or a file that cannot be read.
    QCoro::Task<std::optional<QList<CommitFile>>> loadStagedFiles(QString reviewId);
    // Never fails.
    QCoro::Task<> deleteStagedFiles(QString reviewId);

    // The folder, created (owner only) when missing. Throws StorageError.
    QString _getStorageDir() const;
    // "staged_" + reviewId + ".json". Throws StorageError for an id that is not 1-64
    // letters and digits, so an id can never leave the folder.
    static QString _filename(const QString &reviewId);

private:
    QString folderPath() const;
    QString filePath(const QString &reviewId, bool create) const;

    QString m_baseDir;
};
