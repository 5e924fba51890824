#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What a pane of the home window without an open repository is built with: the welcome
// screen opens a repository, or the tutorial's repository with its review.
struct HomePaneContext {
    std::function<void(Repository repository, std::optional<Account> account)> onOpenRepository;
    std::function<void(Repository repository, std::optional<Account> account, QString reviewId)> onTutorialStarted;
};

// The three panes of the home window without an open repository: Welcome, Accounts and
// Settings (without a repository). Each is built once and keeps its state.
struct HomePanes {
    using Builder = std::function<QWidget *(const HomePaneContext &context, QWidget *parent)>;

    Builder welcome;
    Builder accounts;
    Builder settings;

    static HomePanes placeholders();
};
