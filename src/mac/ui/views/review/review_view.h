#pragma once

#include "core/models/backend_classes.h"
#include "core/models/commit_file.h"
#include "core/viewmodels/review_action_area.h"
#include "mac/ui/views/review/review_alert.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>

class ErrorBanner;
class EmptyStatePage;
class ParseService;
class QAbstractButton;
class QStackedLayout;
class QStackedWidget;
class ReviewCommentsTab;
class ReviewDialogs;
class ReviewFilesTab;
class ReviewHeader;
class ReviewListPanel;
class ReviewPeopleTab;
class ReviewViewModel;
class SegmentedControl;
class TutorialBanner;
class TutorialBannerBinding;
class TutorialService;
class QVBoxLayout;

// The Reviews pane of a repository: the user's reviews on the left, the selected review on
// the right with its header of actions and three tabs (files and commits, comments and
// defects, reviewers and agents). Everything shown is read from the view model whenever it
// changes; the view keeps only the text being typed and the hover of a card.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    using Alert = std::function<QCoro::Task<bool>(QWidget *parent, ReviewAlert alert)>;
    using LinkOpener = std::function<void(const QUrl &)>;

    // Starts the view model with the review to select first. The view model, the dialogs and
    // the backend client outlive the view.
    ReviewView(ReviewViewModel &viewModel, ReviewDialogs &dialogs, ParseService &parse,
               std::optional<QString> initialReviewId = std::nullopt, QWidget *parent = nullptr);
    // The same with a view model that lives and goes with the view.
    ReviewView(std::unique_ptr<ReviewViewModel> viewModel, ReviewDialogs &dialogs, ParseService &parse,
               std::optional<QString> initialReviewId = std::nullopt, QWidget *parent = nullptr);
    ~ReviewView() override;

    // Replaces the confirmations and notices (tests answer them from a script).
    void setAlert(Alert alert);
    // Replaces the default browser for links in comment bodies.
    void setLinkOpener(LinkOpener opener);
    // Shows the tutorial's banner above a tutorial review while the tutorial runs; quitting it
    // reloads the list. The service outlives the view.
    void attachTutorial(TutorialService &service);

    ReviewViewModel *viewModel() const { return m_viewModel; }
    ReviewListPanel *listPanel() const { return m_list; }
    ReviewHeader *header() const { return m_header; }
    ErrorBanner *actionErrorBanner() const { return m_actionError; }
    ReviewFilesTab *filesTab() const { return m_files; }
    ReviewCommentsTab *commentsTab() const { return m_comments; }
    ReviewPeopleTab *peopleTab() const { return m_people; }
    QAbstractButton *tabButton(int index) const;
    // The detail side's page: the empty or error state, the progress circle or the review.
    QWidget *detailPage() const;
    EmptyStatePage *noSelectionPage() const { return m_noSelection; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *reviewPage() const { return m_reviewPage; }

    // The flows behind the controls, awaited by tests and started by the controls.
    QCoro::Task<> addReview();
    QCoro::Task<> runCommand(ReviewActionArea::Command command);
    QCoro::Task<> addCommits();
    QCoro::Task<> postComment(QString text);
    QCoro::Task<> confirmDeleteAnnotation(QString annotationId);
    QCoro::Task<> restartAgent(QString reviewAgentId);

private:
    void render();
    void renderList();
    void renderDetail();
    void renderFiles();
    void renderComments();
    void renderPeople();
    // Asks with the alert; true only when the answer is yes and the view is still there.
    QCoro::Task<bool> confirmed(ReviewAlert alert);
    QCoro::Task<> confirmDeleteReview(ParseReviewPtr review);
    QCoro::Task<> confirmAbandon();
    QCoro::Task<> approveAsReviewer();
    void start(QCoro::Task<> &&task, const QString &what);

    std::unique_ptr<ReviewViewModel> m_ownedViewModel;
    ReviewViewModel *m_viewModel;
    ReviewDialogs &m_dialogs;
    ParseService &m_parse;
    Alert m_alert;
    LinkOpener m_linkOpener;
    // The file the diff panel shows, and the commit it is of.
    std::shared_ptr<const CommitFile> m_shownFile;
    QString m_shownFileCommit;

    ReviewListPanel *m_list;
    QStackedLayout *m_detail;
    EmptyStatePage *m_noSelection;
    QWidget *m_loading;
    EmptyStatePage *m_error;
    QWidget *m_reviewPage;
    ReviewHeader *m_header;
    QVBoxLayout *m_reviewColumn = nullptr;
    TutorialBanner *m_tutorialBanner = nullptr;
    TutorialBannerBinding *m_tutorialBinding = nullptr;
    ErrorBanner *m_actionError;
    SegmentedControl *m_tabs;
    QStackedWidget *m_tabStack;
    ReviewFilesTab *m_files;
    ReviewCommentsTab *m_comments;
    ReviewPeopleTab *m_people;
};
