#pragma once

#include "core/models/account.h"
#include "core/models/backend_classes.h"
#include "core/models/commit.h"
#include "core/models/enums.h"
#include "core/models/pull_request.h"
#include "core/models/repository.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class GitApiService;
class NotificationService;
class ParseService;

// The create-review dialog's state: the title, where the commits come from (one pull request
// or commits ticked in the history), the people of the repository with a role each, the
// agents, and whether the user wrote the code. The four lists load side by side; a filter
// that matches nothing loaded fetches further pages of the host's list; create saves the
// review with all its rows and tells every chosen person.
class CreateReviewViewModel : public BaseViewModel {
    Q_OBJECT
public:
    enum class CommitSource { pr, commits };
    enum class Tab { commits = 0, reviewers = 1, agents = 2 };
    // What stands below the filtered list.
    enum class ListFooter { none, searching, noMatch };

    static constexpr int kPullRequestPageSize = 50;
    static constexpr int kCommitPageSize = 100;
    // Pages one filter may fetch before it gives up.
    static constexpr int kMaxSearchPages = 5;
    // The pause after the last keystroke before further pages are fetched.
    static constexpr std::chrono::milliseconds kSearchDelay{500};

    using ChosenUsers = QList<QPair<KorvalenUserPtr, ReviewUserRole>>;

    // Everything create hands to the backend.
    struct NewReview {
        QList<ParseAgentPtr> agents;
        QStringList commitHashes;
        ChosenUsers chosenUsers;
        QString title;
        std::optional<qint64> pullNumber;
        bool isAuthor = true;
    };

    // What the dialog reads and writes. operationsFor() wires them to the services.
    struct Operations {
        // One page of the repository's pull requests in all states / of the default branch's
        // commits; a failure throws.
        std::function<QCoro::Task<QList<PullRequest>>(int page, int pageSize)> getPullRequests;
        std::function<QCoro::Task<QList<Commit>>(int page, int pageSize)> getCommits;
        std::function<QCoro::Task<QList<ParseUserRepositoryPtr>>()> getRepositoryUsers;
        std::function<QCoro::Task<QList<ParseAgentPtr>>()> getAgents;
        // The saved review, or null when the backend refused it.
        std::function<QCoro::Task<ParseReviewPtr>(NewReview)> createReview;
        // Tells one person about the new review; null when it could not be saved.
        std::function<QCoro::Task<KorvalenNotificationPtr>(QString message, ParseReviewPtr review,
                                                           KorvalenUserPtr target)>
            notify;
        std::function<KorvalenUserPtr()> currentUser;
    };
    // The services must outlive every task the operations start.
    static Operations operationsFor(ParseService &parse, GitApiService &git, NotificationService &notifications,
                                    const std::optional<Account> &account, const Repository &repository,
                                    const ParseRepositoryPtr &parseRepository);

    using Clock = std::function<QDateTime()>;

    // The clock gives "today" for the default title (the system clock when none is given).
    explicit CreateReviewViewModel(Operations operations, Clock clock = {},
                                   std::chrono::milliseconds searchDelay = kSearchDelay, QObject *parent = nullptr);

    // "Review 3 Feb 2025".
    static QString defaultTitle(const QDate &date);
    // "Someone added you as a reviewer on "title"", with the actor's display name, else user name.
    static QString notificationMessage(const KorvalenUserPtr &actor, const QString &title);

    // The four first loads, side by side; each failure leaves its list empty.
    QCoro::Task<> loadData();

    // --- state ---------------------------------------------------------------------------
    bool isLoading() const { return m_isLoading; }
    bool isCreating() const { return m_isCreating; }
    const QString &title() const { return m_title; }
    bool isCodeAuthor() const { return m_isCodeAuthor; }
    CommitSource commitSource() const { return m_commitSource; }
    int selectedTab() const { return m_selectedTab; }
    const QString &searchText() const { return m_searchText; }
    const QList<PullRequest> &pullRequests() const { return m_pullRequests.items; }
    const QList<Commit> &commits() const { return m_commits.items; }
    const QList<ParseUserRepositoryPtr> &repositoryUsers() const { return m_repositoryUsers; }
    const QList<ParseAgentPtr> &agents() const { return m_agents; }
    const std::optional<PullRequest> &selectedPullRequest() const { return m_selectedPullRequest; }
    // In the order of ticking.
    const ChosenUsers &selectedReviewers() const { return m_selectedReviewers; }
    // The last page loaded of each host list; 0 while even the first one is missing.
    int pullRequestPage() const { return m_pullRequests.page; }
    int commitsPage() const { return m_commits.page; }
    bool hasMorePullRequests() const { return m_pullRequests.hasMore; }
    bool hasMoreCommits() const { return m_commits.hasMore; }
    bool isSearchingMore() const { return m_isSearchingMore; }
    // A page search waits for the pause after the last keystroke.
    bool isSearchScheduled() const { return m_searchDebounce.isActive(); }

    bool isCommitTicked(const QString &sha) const;
    bool isReviewerTicked(const KorvalenUserPtr &user) const;
    std::optional<ReviewUserRole> roleOf(const KorvalenUserPtr &user) const;
    bool isAgentTicked(const ParseAgentPtr &agent) const;

    QList<PullRequest> filteredPullRequests() const;
    QList<Commit> filteredCommits() const;
    ListFooter listFooter() const;
    // Reviewer and Observer, and Author while the user is not the code author.
    QList<ReviewUserRole> availableRoles() const;
    bool isValid() const;
    bool canCreate() const { return isValid() && !m_isCreating; }

    // --- editing -------------------------------------------------------------------------
    void setTitle(const QString &title);
    // Turning it on makes every chosen author a reviewer.
    void setCodeAuthor(bool isCodeAuthor);
    void setCommitSource(CommitSource source);
    void setSelectedTab(int tab);
    // Every edit of the filter field.
    void setSearchText(const QString &text);
    // The field's clear control: also stops a page search that runs.
    void clearSearch();
    void selectPullRequest(const PullRequest &pullRequest);
    void setCommitTicked(const Commit &commit, bool ticked);
    // Ticking adds the user as a reviewer.
    void setReviewerTicked(const KorvalenUserPtr &user, bool ticked);
    void setReviewerRole(const KorvalenUserPtr &user, ReviewUserRole role);
    void setAgentTicked(const ParseAgentPtr &agent, bool ticked);

    // Saves the review with its rows and then tells every chosen person, in ticking order.
    // The new review, or null when nothing was created (the inputs stay and Create is
    // enabled again). Once the review exists the notifications go out even if the dialog
    // went away meanwhile.
    QCoro::Task<ParseReviewPtr> create();

    static QString roleLabel(ReviewUserRole role);
    static QString nameOf(const KorvalenUserPtr &user);

    static inline const QString kReviewVerb = QStringLiteral(" added you as a reviewer on ");

private:
    // One of the two host lists the filter pages through.
    template <typename T>
    struct HostList {
        QList<T> items;
        int page = 0; // the last page loaded
        bool hasMore = true;
    };
    template <typename T>
    using PageReader = std::function<QCoro::Task<QList<T>>(int page, int pageSize)>;

    template <typename T>
    QCoro::Task<> loadFirstPage(HostList<T> CreateReviewViewModel::*list, PageReader<T> read, int pageSize,
                                QString what);
    // A backend list; a failure leaves it empty.
    template <typename T>
    QCoro::Task<> loadRows(QList<T> CreateReviewViewModel::*list, std::function<QCoro::Task<QList<T>>()> read,
                           QString what);
    // Fetches further pages, one after another, until one brings a match.
    template <typename T, typename Key>
    QCoro::Task<> loadMoreForSearch(HostList<T> CreateReviewViewModel::*list, PageReader<T> read, int pageSize, Key key,
                                    QString what);
    void startScheduledSearch();
    bool matches(const QString &text) const;
    bool anyMatch() const;

    Operations m_operations;
    Clock m_clock;
    QTimer m_searchDebounce;

    QString m_title;
    bool m_isCodeAuthor = true;
    CommitSource m_commitSource = CommitSource::pr;
    int m_selectedTab = 0;
    QString m_searchText;
    std::optional<PullRequest> m_selectedPullRequest;
    QList<Commit> m_selectedCommits;
    ChosenUsers m_selectedReviewers;
    QList<ParseAgentPtr> m_selectedAgents;
    HostList<PullRequest> m_pullRequests;
    HostList<Commit> m_commits;
    QList<ParseUserRepositoryPtr> m_repositoryUsers;
    QList<ParseAgentPtr> m_agents;
    bool m_isLoading = true;
    bool m_isCreating = false;
    bool m_isSearchingMore = false;
    quint64 m_searchGeneration = 0;
};
