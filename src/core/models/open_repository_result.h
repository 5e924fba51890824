#pragma once

#include "core/models/account.h"
#include "core/models/add_repository_result.h"
#include "core/models/recent_repository.h"
#include "core/models/repository.h"

#include <optional>

// What the open-repository dialog picked: exactly one of the first three is set.
struct OpenRepositoryResult {
    std::optional<RecentRepository> recent;
    std::optional<AddRepositoryResult> addResult;
    std::optional<Repository> repository;
    std::optional<Account> account; // with `repository`: the account whose list held it

    bool operator==(const OpenRepositoryResult &) const = default;
};
