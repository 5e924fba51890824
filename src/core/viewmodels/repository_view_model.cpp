#include "core/viewmodels/repository_view_model.h"

void RepositoryViewModel::navigateToReview(const QString &reviewId)
{
    m_selectedReviewId = reviewId;
    if (currentIndex() == reviews)
        notifyListeners(); // the pane is rebuilt for the new review even when it is shown
    else
        setIndex(reviews);
}

void RepositoryViewModel::updateDisplayName(const QString &displayName)
{
    m_displayName = displayName;
    notifyListeners();
}

void RepositoryViewModel::updateLocalPath(const QString &localPath)
{
    m_localPath = localPath;
    notifyListeners();
}
