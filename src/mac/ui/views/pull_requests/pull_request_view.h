#pragma once

#include "core/models/account.h"
#include "core/models/commit_file.h"
#include "core/models/pull_request.h"
#include "mac/ui/common/macos_theme_data.h"

#include <QWidget>

#include <memory>
#include <optional>

class DiffPanel;
class HeaderFacts;
class HostCommentList;
class HostListPanel;
class MatrixTable;
class PullRequestViewModel;
class QLabel;
class QStackedLayout;
class SegmentedControl;
class StateMessage;

// The Pull Requests pane of the repository window: the paged list of pull requests on the
// left; the selected one's header with its state badge, a "Commits & Files" tab with the
// commits-by-files matrix and the selected cell's diff, and a "Comments" tab on the right.
// It draws its view model and forwards the user's actions; the view model is its own.
class PullRequestView : public QWidget {
    Q_OBJECT
public:
    struct BadgeLook {
        QString text;
        QColor textColor;
        QColor fill;
    };

    // Takes the view model and starts it.
    explicit PullRequestView(PullRequestViewModel *viewModel, QWidget *parent = nullptr);
    ~PullRequestView() override;

    PullRequestViewModel *viewModel() const { return m_viewModel; }
    // The repository window's account; a different one reaches the view model after this frame.
    void setAccount(const std::optional<Account> &account);

    // "Merged", "Open" or "Closed" (any other state) in the colours of the appearance.
    static BadgeLook stateBadge(const PullRequest &pullRequest, Brightness brightness);

    HostListPanel *listPanel() const { return m_list; }
    QWidget *currentDetail() const;
    QWidget *noSelectionState() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *badge() const { return m_badge; }
    HeaderFacts *facts() const { return m_meta; }
    QLabel *draftChip() const { return m_draft; }
    SegmentedControl *tabs() const { return m_tabs; }
    MatrixTable *matrix() const { return m_matrix; }
    DiffPanel *diffPanel() const { return m_diff; }
    HostCommentList *commentList() const { return m_comments; }

private:
    void render();
    void renderList();
    void renderDetail();

    PullRequestViewModel *m_viewModel;
    HostListPanel *m_list;
    QStackedLayout *m_detail;
    StateMessage *m_noSelection;
    QWidget *m_details;
    QLabel *m_title;
    QLabel *m_badge;
    HeaderFacts *m_meta;
    QLabel *m_draft;
    SegmentedControl *m_tabs;
    QStackedLayout *m_tabBodies;
    MatrixTable *m_matrix;
    QLabel *m_filesNotice;
    QWidget *m_diffSide;
    DiffPanel *m_diff;
    HostCommentList *m_comments;
    std::shared_ptr<const CommitFile> m_shownFile;
    // What the matrix was last given, so an unchanged one is not laid out again.
    QList<QString> m_shownColumns;
    QStringList m_shownPaths;
};
