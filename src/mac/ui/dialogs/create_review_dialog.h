#pragma once

#include "core/viewmodels/create_review_view_model.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QList>
#include <optional>

class BusyButton;
class CreateReviewAgentsTab;
class CreateReviewCommitsTab;
class CreateReviewPeopleTab;
class ProgressCircle;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Creates a review of the open repository: the title, the commits (one pull request or
// commits of the history), the people with their roles, the agents, and whether the user
// wrote the code. Cancel works while the review is being saved: the dialog closes without a
// result, and a review that the backend saves all the same still tells its people.
class CreateReviewDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 600;

    // The four lists start loading at once.
    explicit CreateReviewDialog(CreateReviewViewModel::Operations operations, QWidget *parent = nullptr,
                                CreateReviewViewModel::Clock clock = {},
                                std::chrono::milliseconds searchDelay = CreateReviewViewModel::kSearchDelay);

    CreateReviewViewModel *viewModel() const { return m_viewModel; }
    const std::optional<AddReviewResult> &result() const { return m_result; }

    ProgressCircle *progress() const { return m_progress; }
    QLineEdit *titleField() const { return m_title; }
    QCheckBox *codeAuthorBox() const { return m_codeAuthor; }
    const QList<QPushButton *> &tabButtons() const { return m_tabButtons; }
    QStackedWidget *tabs() const { return m_tabs; }
    CreateReviewCommitsTab *commitsTab() const { return m_commitsTab; }
    CreateReviewPeopleTab *peopleTab() const { return m_peopleTab; }
    CreateReviewAgentsTab *agentsTab() const { return m_agentsTab; }
    QPushButton *cancelButton() const { return m_cancel; }
    BusyButton *createButton() const { return m_create; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    QCoro::Task<> onCreate();

    CreateReviewViewModel *m_viewModel;
    std::optional<AddReviewResult> m_result;
    ProgressCircle *m_progress;
    QWidget *m_body;
    QLineEdit *m_title;
    QCheckBox *m_codeAuthor;
    QList<QPushButton *> m_tabButtons;
    QStackedWidget *m_tabs;
    CreateReviewCommitsTab *m_commitsTab;
    CreateReviewPeopleTab *m_peopleTab;
    CreateReviewAgentsTab *m_agentsTab;
    QPushButton *m_cancel;
    BusyButton *m_create;
};

// Opens the dialog modally over `parent`; the created review, or none when it was closed
// without creating one. The services must outlive the dialog's work.
QCoro::Task<std::optional<AddReviewResult>>
showAddReviewDialog(QWidget *parent, ParseService &parse, GitApiService &git, NotificationService &notifications,
                    std::optional<Account> account, ParseRepositoryPtr parseRepository, Repository repository);
