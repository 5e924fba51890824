#pragma once

#include "core/models/account.h"

#include <QString>
#include <optional>

// What the add-repository dialog collected. Nothing is stored yet.
struct AddRepositoryResult {
    bool isLocal = false;
    QString pathOrUrl;              // the URL / path field as typed
    QString displayName;            // the display-name field as typed
    QString remoteUrl;              // the web form of the repository's remote URL, without user information
    std::optional<Account> account; // none: anonymous access

    bool operator==(const AddRepositoryResult &) const = default;
};
