#pragma once

#include <QString>

// What the edit-repository dialog answered. After a confirmed removal the texts are "".
struct EditRepositoryResult {
    QString displayName; // trimmed
    QString accountName; // "" for anonymous
    QString localPath;   // "" for none
    bool removed = false;

    bool operator==(const EditRepositoryResult &) const = default;
};
