/*
 * Builders that make a PlaceholderView named for a pane, for each of the five panes.
 */
#include "mac/ui/views/repository/repository_panes.h"

#include "mac/ui/views/placeholder_view.h"

RepositoryPanes::Builder RepositoryPanes::placeholder(const QString &title)
{
    // The title is captured by value, so the builder outlives the argument; the pane context is
    // ignored.
    return [title](const RepositoryPaneContext &, QWidget *parent) -> QWidget * {
        return new PlaceholderView(title, parent);
    };
}

RepositoryPanes RepositoryPanes::placeholders()
{
    RepositoryPanes panes;
    panes.commits = placeholder(QStringLiteral("Commits"));
    panes.pullRequests = placeholder(QStringLiteral("Pull Requests"));
    panes.reviews = placeholder(QStringLiteral("Reviews"));
    panes.accounts = placeholder(QStringLiteral("Accounts"));
    panes.settings = placeholder(QStringLiteral("Settings"));
    return panes;
}
