#pragma once

#include "core/models/account.h"
#include "core/models/commit_file.h"
#include "core/models/parse_agent.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BusyButton;
class CommitViewModel;
class DiffPanel;
class FileTreePanel;
class ElidedTextLabel;
class HeaderFacts;
class HostCommentList;
class HostListPanel;
class MacosListTile;
class QComboBox;
class QLabel;
class QStackedLayout;
class SegmentedControl;
class StateMessage;

// The Commits pane of the repository window: the branch menu and the paged history (headed by
// "Staged Files" for a local clone) on the left; the selected commit's header, its changed
// files with the diff and its host comments, or the staged files with the AI review of them,
// on the right. It draws its view model and forwards the user's actions; the view model is
// its own, released with it.
class CommitView : public QWidget {
    Q_OBJECT
public:
    // The agent dialog: the chosen agents, or none when it was cancelled.
    using ChooseAgents =
        std::function<QCoro::Task<std::optional<QList<ParseAgentPtr>>>(QWidget *parent, QList<ParseAgentPtr> agents)>;

    // Takes the view model (and starts it); chooseAgents defaults to the real dialog.
    explicit CommitView(CommitViewModel *viewModel, ChooseAgents chooseAgents = {}, QWidget *parent = nullptr);
    ~CommitView() override;

    CommitViewModel *viewModel() const { return m_viewModel; }
    // The repository window's account; a different one reaches the view model after this frame.
    void setAccount(const std::optional<Account> &account);

    // The staged-files header's button, as a user presses it.
    QCoro::Task<> pressStagedReviewButton();

    HostListPanel *listPanel() const { return m_list; }
    QComboBox *branchMenu() const { return m_branches; }
    QWidget *currentDetail() const;
    QWidget *noSelectionState() const;
    QLabel *commitTitle() const { return m_title; }
    ElidedTextLabel *commitBody() const { return m_body; }
    HeaderFacts *commitFacts() const { return m_meta; }
    BusyButton *stagedReviewButton() const { return m_reviewButton; }
    SegmentedControl *tabs() const { return m_tabs; }
    FileTreePanel *fileTree() const { return m_fileTree; }
    DiffPanel *diffPanel() const { return m_diff; }
    HostCommentList *commentList() const { return m_comments; }

Q_SIGNALS:
    // "View Review": the repository window shows the review in its Reviews pane.
    void navigateToReview(const QString &reviewId);
    // A review of the staged changes was created and its agents ran.
    void stagedReviewCreated(const QString &reviewId);

private:
    void render();
    void renderList();
    void renderDetail();
    QCoro::Task<> _showReviewStagedChangesDialog();

    CommitViewModel *m_viewModel;
    ChooseAgents m_chooseAgents;
    HostListPanel *m_list;
    QComboBox *m_branches;
    MacosListTile *m_stagedEntry;
    QStackedLayout *m_detail;
    StateMessage *m_noSelection;
    QWidget *m_details;
    QWidget *m_commitHeader;
    QLabel *m_title;
    ElidedTextLabel *m_body;
    HeaderFacts *m_meta;
    QWidget *m_stagedHeader;
    BusyButton *m_reviewButton;
    SegmentedControl *m_tabs;
    QStackedLayout *m_tabBodies;
    FileTreePanel *m_fileTree;
    QLabel *m_filesNotice;
    DiffPanel *m_diff;
    HostCommentList *m_comments;
    std::shared_ptr<const CommitFile> m_shownFile;
    QStringList m_shownBranches;
};
