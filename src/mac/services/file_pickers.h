#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

class QWidget;

// The system's folder picker, with no start folder; none when cancelled.
using FolderPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
// The system's picker of one image file (bmp, gif, jpeg, jpg, png) with its bytes.
using ImagePicker = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *parent)>;

QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent);
// Runs the picker over `owner` and hands a chosen folder to `apply` while `owner` still lives.
QCoro::Task<> pickFolderFor(QWidget *owner, FolderPicker picker, std::function<void(const QString &)> apply);
QCoro::Task<std::optional<QByteArray>> pickImageFile(QWidget *parent);
