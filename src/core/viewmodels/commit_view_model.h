#pragma once

#include "core/models/account.h"
#include "core/models/backend_classes.h"
#include "core/models/comment.h"
#include "core/models/commit.h"
#include "core/models/commit_file.h"
#include "core/models/diff_line_list.h"
#include "core/models/diff_view_mode.h"
#include "core/models/file_tree.h"
#include "core/models/full_context_line.h"
#include "core/models/repository.h"
#include "core/utils/logger.h"
#include "core/viewmodels/host_browsing_view_model.h"
#include "core/viewmodels/paged_list.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AgentService;
class DialogService;
class GitApiService;
class GitCliService;
class ParseService;
class StagedFileStorageService;

// The Commits pane of one open repository: the paged history on the Git host (all branches or
// one), the branch names, the changed files, tree and host comments of the selected commit,
// the staged changes of a local clone as the "Staged Files" entry, the selected file's diff or
// whole text, and the AI review of the staged changes.
//
// Every change ends with changed(). An answer that arrives for an earlier selection, branch or
// page writes nothing, and nothing is written once the view model is gone.
class CommitViewModel : public HostBrowsingViewModel {
    Q_OBJECT
public:
    // All must outlive the view model.
    struct Services {
        GitApiService &git;
        GitCliService &gitCli;
        ParseService &parse;
        AgentService &agents;
        StagedFileStorageService &stagedFiles;
        DialogService &dialogs;
    };

    // What the staged-files header offers.
    enum class StagedReviewAction { none, review, reviewing, viewReview };

    static constexpr int kPageSize = 30;

    CommitViewModel(Repository repository, std::optional<Account> account, QString localPath, Services services,
                    QObject *parent = nullptr);
    ~CommitViewModel() override;

    // --- state ---------------------------------------------------------------------------
    const QString &localPath() const { return m_localPath; }
    // Host order. The text of the last failure of the list is error() ("" for none).
    const QList<Commit> &commits() const { return m_commits.items(); }
    bool isLoading() const { return m_commits.isLoading(); }
    bool isLoadingMore() const { return m_commits.isLoadingMore(); }
    int page() const { return m_commits.page(); }
    bool hasMore() const { return m_commits.hasMore(); }
    const std::optional<Commit> &selectedCommit() const { return m_selectedCommit; }
    const QStringList &branches() const { return m_branches; }
    // None lists every branch.
    const std::optional<QString> &selectedBranch() const { return m_selectedBranch; }
    bool isStagedSelected() const { return m_isStagedSelected; }
    const QList<CommitFile> &files() const { return m_files; }
    const FileTree &fileTree() const { return m_fileTree; }
    bool isLoadingFiles() const { return m_isLoadingFiles; }
    const std::optional<QString> &filesError() const { return m_filesError; }
    // selectedTabIndex(): 0 files, 1 comments.
    const QList<ParseAgentPtr> &availableAgents() const { return m_availableAgents; }
    // The agents to offer for a staged review: those the first load brought, or, when the
    // user is quicker than it (or it failed), read now.
    QCoro::Task<QList<ParseAgentPtr>> agentsToOffer();
    bool isCreatingReview() const { return m_isCreatingReview; }
    const std::optional<QString> &reviewError() const { return m_reviewError; }
    const ParseReviewPtr &createdReview() const { return m_createdReview; }

    bool hasLocalPath() const { return !m_localPath.isEmpty(); }
    bool canReviewStagedFiles() const { return hasLocalPath() && m_isStagedSelected && !m_files.isEmpty(); }
    StagedReviewAction stagedReviewAction() const;
    // A file not removed, of a commit: staged files exist only in the clone, so the host has
    // no whole text of them.
    bool canShowFullContext() const override;

    // --- operations ----------------------------------------------------------------------
    // The first page, the branches and (with a local clone) the agents side by side, then the
    // first commit's details unless the user chose something meanwhile.
    QCoro::Task<> initialize();
    QCoro::Task<> loadCommits();
    // Nothing while a page loads or when there is no more.
    QCoro::Task<> loadMoreCommits();
    QCoro::Task<> refreshCommits();
    void selectBranch(std::optional<QString> branch);
    QCoro::Task<> selectCommit(Commit commit);
    QCoro::Task<> loadFiles();
    QCoro::Task<> loadComments();
    QCoro::Task<> selectStagedFiles();
    QCoro::Task<> selectFile(CommitFile file);
    // A new account while the sign-in prompt shows clears it and loads the history and the
    // branches again.
    void updateAccount(std::optional<Account> account) override;

    // Creates a review of the staged changes with the chosen agents, stores the staged files
    // under its id, starts it and runs the agents over the staged diffs. The outcome is in
    // createdReview() and reviewError(); nothing happens while a run is under way.
    QCoro::Task<> createReviewFromStagedFiles(QList<ParseAgentPtr> agents);
    // What follows the agent dialog's "Start Review": the run, then, when it failed, the
    // "Review Error" alert with its text.
    QCoro::Task<> reviewStagedChanges(QList<ParseAgentPtr> agents);

    static inline const QString reviewErrorTitle = QStringLiteral("Review Error");

    // "Staged Review M/D/YYYY", the date's numbers without leading zeros.
    static QString stagedReviewTitle(const QDate &date);

Q_SIGNALS:
    // A staged review was created and its agents ran; the Reviews pane can show it.
    void stagedReviewCreated(const QString &reviewId);

private:
    struct ListKey {
        std::optional<QString> branch;
        std::optional<Account> account;
        bool operator==(const ListKey &) const = default;
    };

    // True when its answer was written and is the newest; false when it was overtaken,
    // repeated a load under way, or the view model went away.
    QCoro::Task<bool> _loadCommitsPage();
    QCoro::Task<> _loadBranches();
    QCoro::Task<> _loadAvailableAgents();
    void _resetDetails();
    // Writes the selection's files that fetch gives, or its failure; false when the answer
    // came for an earlier selection or the view model went away.
    template <typename Files>
    QCoro::Task<bool> _receiveFiles(QCoro::Task<Files> fetch, quint64 selection);
    // The selected commit; none in staged mode, whose files the host does not have.
    std::optional<QString> _fullContextRef() const override;

    QString m_localPath;
    GitCliService &m_gitCli;
    ParseService &m_parse;
    AgentService &m_agents;
    StagedFileStorageService &m_stagedFiles;
    DialogService &m_dialogs;

    PagedList<Commit, ListKey> m_commits;
    std::optional<Commit> m_selectedCommit;
    QStringList m_branches;
    std::optional<QString> m_selectedBranch;
    bool m_isStagedSelected = false;
    QList<CommitFile> m_files;
    FileTree m_fileTree;
    bool m_isLoadingFiles = false;
    std::optional<QString> m_filesError;
    QList<ParseAgentPtr> m_availableAgents;
    bool m_isCreatingReview = false;
    std::optional<QString> m_reviewError;
    ParseReviewPtr m_createdReview;

    // Each counts the changes of one choice; a load started for an older one writes nothing.
    quint64 m_fileSelection = 0; // selected file
    quint64 m_branchLoads = 0;
};
