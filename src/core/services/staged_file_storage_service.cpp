#include "core/services/staged_file_storage_service.h"

#include "core/services/storage_error.h"
#include "core/services/stored_json_list.h"
#include "core/utils/object_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray encodeFiles(const QList<CommitFile> &files)
{
    QList<QByteArray> texts;
    for (const CommitFile &file : files)
        texts.append(json::orderedObjectText(file.toJson(),
                                             {"filename", "status", "additions", "deletions", "changes", "patch"}));
    return storedlist::join(texts);
}

} // namespace

StagedFileStorageService::StagedFileStorageService(QString baseDir)
    : m_baseDir(std::move(baseDir))
{
}

QString StagedFileStorageService::folderPath() const
{
    // Looked up on use: the location depends on the application's name, set in main.
    const QString base = m_baseDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                             : m_baseDir;
    if (base.isEmpty())
        throw StorageError(QStringLiteral("There is no application-support folder for the staged files"));
    return QDir(base).filePath(QStringLiteral("staged_reviews"));
}

QString StagedFileStorageService::_getStorageDir() const
{
    const QString dir = folderPath();
    if (!QDir().mkpath(QFileInfo(dir).path()) || !(QDir().mkdir(dir, ownerOnlyFolder) || QFileInfo(dir).isDir()))
        throw StorageError(QStringLiteral("Could not create the folder %1").arg(dir));
    // A folder made earlier with wider access is narrowed too.
    if (!QFile::setPermissions(dir, ownerOnlyFolder))
        throw StorageError(QStringLiteral("Could not restrict the folder %1 to its owner").arg(dir));
    return dir;
}

QString StagedFileStorageService::_filename(const QString &reviewId)
{
    if (!isValidObjectId(reviewId))
        throw StorageError(QStringLiteral("Invalid review id for staged files: it must be 1 to 64 letters and digits"));
    return QStringLiteral("staged_") + reviewId + QStringLiteral(".json");
}

QString StagedFileStorageService::filePath(const QString &reviewId, bool create) const
{
    const QString name = _filename(reviewId);
    return QDir(create ? _getStorageDir() : folderPath()).filePath(name);
}

QCoro::Task<> StagedFileStorageService::saveStagedFiles(QString reviewId, QList<CommitFile> files)
{
    const QString path = filePath(reviewId, true);
    QSaveFile file(path);
    const auto failed = [&](const QString &why) {
        return StorageError(QStringLiteral("Could not save the staged files of review %1: %2").arg(reviewId, why));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    if (!file.setPermissions(ownerOnlyFile))
        throw failed(QStringLiteral("could not restrict the file to its owner"));
    const QByteArray text = encodeFiles(files);
    if (file.write(text) != text.size() || !file.commit())
        throw failed(file.errorString());
    co_return;
}

QCoro::Task<std::optional<QList<CommitFile>>> StagedFileStorageService::loadStagedFiles(QString reviewId)
{
    QFile file(filePath(reviewId, false));
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("Could not read the staged files of review %1: %2")
                               .arg(reviewId, file.errorString()));
    co_return storedlist::decode<CommitFile>(file.readAll(),
                                             QStringLiteral("The staged files of review %1").arg(reviewId));
}

QCoro::Task<> StagedFileStorageService::deleteStagedFiles(QString reviewId)
{
    // An id that could never have been saved, like a file that is not there, is nothing to do.
    try {
        QFile::remove(filePath(reviewId, false));
    } catch (const StorageError &) {
    }
    co_return;
}
