#pragma once

#include "core/models/parse_review.h"

#include <QCoro/QCoroTask>
#include <QString>

// What the review workspace tells the interactive tutorial about the user's steps in a
// tutorial review. The synchronous hooks return at once; the others may write to the backend
// and are awaited where the workspace reloads afterwards.
class ReviewTutorialHooks {
public:
    virtual ~ReviewTutorialHooks() = default;

    virtual void onUserSelectedCell(const QString &filePath) = 0;
    virtual void onUserSelectedCommit() = 0;
    virtual void onUserStartedReviewing() = 0;
    virtual QCoro::Task<> onUserAnnotationPosted(QString filePath, QString hash, bool isDefect, qint64 lineNumber,
                                                 ParseReviewPtr review) = 0;
    virtual QCoro::Task<> onUserRequestedChanges(ParseReviewPtr review) = 0;
    virtual QCoro::Task<> onUserApproved(ParseReviewPtr review) = 0;
};
