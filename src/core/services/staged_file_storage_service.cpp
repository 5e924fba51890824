#include "core/services/staged_file_storage_service.h"

#include "core/services/storage_error.h"
#include "core/services/stored_json_list.h"
#include "core/utils/object_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Puts `text` in place of the file at `path`, owner only, or leaves the earlier file as it
// was and gives the reason. Each write is checked here: a buffered write that fails only
// when the file is closed (a full disk) is not always reported by QSaveFile's commit, which
// then puts an empty file in place of a good one.
std::optional<QString> replaceWhole(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (!file.setPermissions(ownerOnlyFile))
        return QStringLiteral("could not restrict the file to its owner");
    for (qint64 written = 0; written < text.size();) {
        // A write that stops short is tried again for the rest, which then says why it failed.
        const qint64 count = file.write(text.constData() + written, text.size() - written);
        if (count < 0)
            return file.errorString();
        if (count == 0)
            return systemError(ENOSPC);
        written += count;
    }
    // On the disk before the rename: a crash must not leave the new name over empty blocks.
    if (::fsync(file.handle()) != 0)
        return systemError(errno);
    if (!file.commit())
        return file.errorString();
    // The rename itself is kept by syncing the folder; the new content is whole either way.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

} // namespace

StagedFileStorageService::StagedFileStorageService(QString baseDir) : m_baseDir(std::move(baseDir)) {}

QString StagedFileStorageService::folderPath() const
{
    // Looked up on use: the location depends on the application's name, set in main.
    const QString base =
        m_baseDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : m_baseDir;
    if (base.isEmpty())
        throw StorageError(QStringLiteral("There is no application-support folder for the staged files"));
    return QDir(base).filePath(QStringLiteral("staged_reviews"));
}

QString StagedFileStorageService::_getStorageDir() const
{
    QString dir = folderPath();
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
    if (const auto why = replaceWhole(path, encodeFiles(files)))
        throw StorageError(QStringLiteral("Could not save the staged files of review %1: %2").arg(reviewId, *why));
    co_return;
}

QCoro::Task<std::optional<QList<CommitFile>>> StagedFileStorageService::loadStagedFiles(QString reviewId)
{
    QFile file(filePath(reviewId, false));
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(
            QStringLiteral("Could not read the staged files of review %1: %2").arg(reviewId, file.errorString()));
    co_return storedlist::decode<CommitFile>(file.readAll(),
                                             QStringLiteral("The staged files of review %1").arg(reviewId));
}

QCoro::Task<> StagedFileStorageService::deleteStagedFiles(QString reviewId)
{
    // An id that could never have been saved, like a file that is not there, is nothing to do.
    try {
        QFile::remove(filePath(reviewId, false));
    } catch (const StorageError &) {}
    co_return;
}
