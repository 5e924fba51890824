#pragma once

#include "core/viewmodels/base_view_model.h"

#include <QString>
#include <optional>

// The repository window's state: the pane shown (0 Commits, 1 Pull Requests, 2 Reviews,
// 3 Accounts, 4 Settings), the display name and local folder edited in Settings during this
// visit, and the review the Reviews pane was last sent to.
class RepositoryViewModel : public IndexTrackingViewModel {
    Q_OBJECT
public:
    enum Pane { commits = 0, pullRequests = 1, reviews = 2, accounts = 3, settings = 4 };

    using IndexTrackingViewModel::IndexTrackingViewModel;

    bool initialNavigationHandled() const { return m_initialNavigationHandled; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    const std::optional<QString> &localPath() const { return m_localPath; }
    const std::optional<QString> &selectedReviewId() const { return m_selectedReviewId; }

    // Shows the review in the Reviews pane.
    void navigateToReview(const QString &reviewId);
    void updateDisplayName(const QString &displayName);
    void updateLocalPath(const QString &localPath);
    void markInitialNavigationHandled() { m_initialNavigationHandled = true; }

    // What the window shows: the edited values over the ones it was built with.
    QString effectiveTitle(const QString &repositoryName) const { return m_displayName.value_or(repositoryName); }
    QString effectiveLocalPath(const QString &builtLocalPath) const { return m_localPath.value_or(builtLocalPath); }
    std::optional<QString> effectiveInitialReview(const std::optional<QString> &builtInitialReview) const
    {
        return m_selectedReviewId ? m_selectedReviewId : builtInitialReview;
    }

private:
    bool m_initialNavigationHandled = false;
    std::optional<QString> m_displayName;
    std::optional<QString> m_localPath;
    std::optional<QString> m_selectedReviewId;
};
