#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"

#include <QString>
#include <optional>

// A started or resumed tutorial: its repository, the objectId of its review and the first
// stored GitHub account, if any, to read the repository with.
struct TutorialStartResult {
    Repository repository;
    QString reviewId;
    std::optional<Account> account;
};
