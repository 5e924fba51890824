#include "mac/services/file_pickers.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace {

constexpr qint64 kMaxImageBytes = 32 * 1024 * 1024;

// Opens the picker without a nested event loop and gives the chosen path, if any.
QCoro::Task<std::optional<QString>> pickPath(QWidget *parent, QFileDialog::FileMode mode, QString filter)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Read before the picker goes: the awaiting code resumes after it has closed.
    const QStringList files = code == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.constFirst();
}

} // namespace

QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent)
{
    auto path = co_await pickPath(parent, QFileDialog::Directory, QString());
    co_return path;
}

QCoro::Task<> pickFolderFor(QWidget *owner, FolderPicker picker, std::function<void(const QString &)> apply)
{
    if (!picker)
        co_return;
    QPointer<QWidget> alive(owner);
    const std::optional<QString> folder = co_await picker(owner);
    if (alive && folder)
        apply(*folder);
}

QCoro::Task<std::optional<QByteArray>> pickImageFile(QWidget *parent)
{
    auto path =
        co_await pickPath(parent, QFileDialog::ExistingFile, QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png)"));
    if (!path)
        co_return std::nullopt;
    // Only a regular file is opened: a FIFO would block the UI.
    const QFileInfo info(*path);
    if (!info.isFile() || info.size() > kMaxImageBytes)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return file.readAll();
}
