#pragma once

#include <QString>

// True for a backend objectId that may become part of a Keychain key or a file name:
// 1 to 64 ASCII letters and digits, so it can never name another entry or leave a folder.
bool isValidObjectId(const QString &id);
