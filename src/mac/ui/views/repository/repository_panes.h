#pragma once

#include "core/models/account.h"
#include "core/models/parse_user_repository.h"
#include "core/models/repository.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// What a pane of the repository window is built with.
struct RepositoryPaneContext {
    Repository repository;
    std::optional<Account> account; // none: anonymous
    // The local clone's folder as the window shows it now ("" without one).
    QString localPath;
    ParseUserRepositoryPtr userRepository;
    // The review the Reviews pane opens on, when there is one.
    std::optional<QString> initialReviewId;
    // The commits pane hands a review it created to the Reviews pane.
    std::function<void(const QString &reviewId)> onNavigateToReview;
    // The settings pane's edits.
    std::function<void(QString)> onDisplayNameChanged;
    std::function<void(QString)> onLocalPathChanged;
    std::function<void(QString)> onAccountChanged;
    std::function<void()> onClose;
    std::function<void()> onRemove;
};

// The five panes of the repository window, one builder each. The window builds every pane
// once, and builds a pane again when what identifies it changes: the commits pane for another
// local folder, the Reviews pane for another review to show, the three Git host panes and
// Settings for another account.
struct RepositoryPanes {
    using Builder = std::function<QWidget *(const RepositoryPaneContext &context, QWidget *parent)>;

    Builder commits;
    Builder pullRequests;
    Builder reviews;
    Builder accounts;
    Builder settings;

    // A placeholder with the pane's name for every pane.
    static RepositoryPanes placeholders();
    // A placeholder pane with that name.
    static Builder placeholder(const QString &title);
};
