#pragma once

#include <QString>
#include <stdexcept>

// A failure of the Keychain or of a local file. The message names the entry or file and
// what went wrong, never a stored value.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
