#pragma once

#include "core/models/account.h"
#include "core/models/parse_repository.h"
#include "core/models/parse_review.h"
#include "core/models/repository.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

class QWidget;

// What the create-review dialog answers when a review was created.
struct AddReviewResult {
    ParseReviewPtr review;
};

// The three dialogs of the review screen, behind one seam so the screen can be driven with
// scripted answers. Each completes with no value when the dialog was closed without its
// confirming button.
class ReviewDialogs {
public:
    virtual ~ReviewDialogs() = default;

    virtual QCoro::Task<std::optional<AddReviewResult>> showAddReviewDialog(QWidget *parent,
                                                                            std::optional<Account> account,
                                                                            ParseRepositoryPtr parseRepository,
                                                                            Repository repository) = 0;
    virtual QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *parent,
                                                                         std::optional<Account> account,
                                                                         QSet<QString> existingHashes,
                                                                         Repository repository) = 0;
    virtual QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *parent) = 0;
};

// The real modal dialogs.
std::unique_ptr<ReviewDialogs> makeReviewDialogs();
