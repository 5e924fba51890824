#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"

#include <memory>
#include <optional>

class ParseUserRepository;

// The repository open in the main window.
struct OpenTab {
    // The backend Repository's url, or the plain repository's full name when the tab was
    // opened without a backend row.
    QString id;
    Repository repository;
    // The backend row the tab was opened from; null without one. Shared so that copies
    // of the tab keep one row, which the settings pane edits and saves.
    std::shared_ptr<ParseUserRepository> userRepository;
    std::optional<Account> account; // none: anonymous access

    // A tab of a backend row, from its Repository's url and its displayName (the row's
    // wrapper passes them on with the row itself).
    static OpenTab fromUserRepository(const QString &url, const QString &displayName,
                                      std::shared_ptr<ParseUserRepository> userRepository,
                                      std::optional<Account> account);
    // id: the url of the row's Repository ("" without one); the repository as
    // Repository::fromParseUserRepository reads it. A null row reads as an empty one.
    static OpenTab fromParseUserRepository(std::shared_ptr<ParseUserRepository> row, std::optional<Account> account);
    static OpenTab fromRepository(Repository repository, std::optional<Account> account);

    OpenTab copyWithAccount(std::optional<Account> account) const;
};
