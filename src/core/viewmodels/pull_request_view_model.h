#pragma once

#include "core/models/comment.h"
#include "core/models/commit.h"
#include "core/models/commit_file.h"
#include "core/models/matrix_cell.h"
#include "core/models/matrix_column.h"
#include "core/models/pull_request.h"
#include "core/viewmodels/host_browsing_view_model.h"
#include "core/viewmodels/paged_list.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

// The Pull Requests pane of one open repository: the paged list of its pull requests in all
// states and, for the selected one, its commits and files as a commits-by-files matrix, the
// selected cell's diff or whole file, and its comments.
//
// Every change ends with changed(). An answer that arrives for an earlier pull request or
// page writes nothing, and nothing is written once the view model is gone.
class PullRequestViewModel : public HostBrowsingViewModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;

    // git must outlive the view model.
    PullRequestViewModel(std::optional<Account> account, Repository repository, GitApiService &git,
                         QObject *parent = nullptr);

    // --- state ---------------------------------------------------------------------------
    // Host order. The text of the last failure of the list is error() ("" for none).
    const QList<PullRequest> &pullRequests() const { return m_pullRequests.items(); }
    bool isLoading() const { return m_pullRequests.isLoading(); }
    bool isLoadingMore() const { return m_pullRequests.isLoadingMore(); }
    int page() const { return m_pullRequests.page(); }
    bool hasMore() const { return m_pullRequests.hasMore(); }
    const std::optional<PullRequest> &selectedPullRequest() const { return m_selectedPullRequest; }
    // The matrix columns, in host order.
    const QList<Commit> &commits() const { return m_commits; }
    const std::optional<Commit> &selectedCommit() const { return m_selectedCommit; }
    // Every commit maps to the pull request's one file list.
    const QHash<QString, QList<CommitFile>> &filesByCommit() const { return m_filesByCommit; }
    // The matrix rows, sorted by character code.
    const QStringList &filePaths() const { return m_filePaths; }
    const std::optional<MatrixCell> &selectedCell() const { return m_selectedCell; }
    bool isLoadingMatrix() const { return m_isLoadingMatrix; }
    // selectedTabIndex(): 0 commits and files, 1 comments.

    QList<MatrixColumn> matrixColumns() const;
    // The file named path in the commit's column; null when there is none. It stays valid
    // until the next pull request is selected.
    const CommitFile *getFileForCommit(const QString &commitSha, const QString &path) const;

    // --- operations ----------------------------------------------------------------------
    // Page 1, then the first pull request unless the user chose one meanwhile. Also "Refresh".
    QCoro::Task<> initialize();
    QCoro::Task<> loadPullRequests();
    // Nothing while a page loads or when there is no more.
    QCoro::Task<> loadMorePullRequests();
    QCoro::Task<> selectPullRequest(PullRequest pullRequest);
    QCoro::Task<> loadPrCommits();
    QCoro::Task<> loadPrComments();
    void selectCell(const QString &commitSha, const CommitFile &file);
    // A new account while the sign-in prompt shows clears it and loads the list again.
    void updateAccount(std::optional<Account> account) override;

private:
    struct ListKey {
        std::optional<Account> account;
        bool operator==(const ListKey &) const = default;
    };

    QCoro::Task<bool> _loadListPage();
    // The pull request's files are its whole change, so every column's whole file is read at
    // the pull request's head commit.
    std::optional<QString> _fullContextRef() const override;

    PagedList<PullRequest, ListKey> m_pullRequests;
    std::optional<PullRequest> m_selectedPullRequest;
    QList<Commit> m_commits;
    std::optional<Commit> m_selectedCommit;
    QHash<QString, QList<CommitFile>> m_filesByCommit;
    QStringList m_filePaths;
    std::optional<MatrixCell> m_selectedCell;
    bool m_isLoadingMatrix = false;
};
