#pragma once

#include "core/errors/exception.h"
#include "core/models/account.h"
#include "core/models/api_auth_exception.h"
#include "core/models/comment.h"
#include "core/models/commit_file.h"
#include "core/models/diff_line_list.h"
#include "core/models/diff_view_mode.h"
#include "core/models/full_context_line.h"
#include "core/models/repository.h"
#include "core/utils/logger.h"
#include "core/viewmodels/auth_prompt_mixin.h"
#include "core/viewmodels/paged_list.h"
#include "core/viewmodels/whole_file_cache.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class GitApiService;

// What the commits and pull-request panes share: one repository read through the Git host
// with an account or none, the selected file with its diff or whole text (cached by
// "<ref>:<path>"), the inline-comment switch and the detail tab.
class HostBrowsingViewModel : public AuthPromptMixin {
    Q_OBJECT
public:
    const Repository &repository() const { return m_repository; }
    const std::optional<Account> &account() const { return m_account; }

    const std::optional<CommitFile> &selectedFile() const { return m_selectedFile; }
    // Why the selection's file list lacks files (the host cut it, a later page failed); none
    // when it is whole.
    const std::optional<QString> &filesNotice() const { return m_filesNotice; }
    // Host comments of the selection.
    const QList<Comment> &comments() const { return m_comments; }
    bool isLoadingComments() const { return m_isLoadingComments; }
    const std::optional<QString> &commentsError() const { return m_commentsError; }
    int selectedTabIndex() const { return m_selectedTabIndex; }
    bool showInlineComments() const { return m_showInlineComments; }
    DiffViewMode viewMode() const { return m_viewMode; }
    const WholeFileCache &fullFileContentCache() const { return m_fullFileContentCache; }
    // The whole file of the current selection is being read.
    bool isLoadingFullContext() const;

    DiffLineList diffLines() const;
    QSet<int> additionLineNumbers() const;
    std::optional<QString> fullFileContent() const;
    QList<FullContextLine> fullContextLines() const;
    virtual bool canShowFullContext() const;

    // A new account while the sign-in prompt shows clears it and loads the list again.
    virtual void updateAccount(std::optional<Account> account) = 0;

    QCoro::Task<> setViewMode(DiffViewMode mode);
    void toggleInlineComments();
    void setSelectedTabIndex(int index);

protected:
    HostBrowsingViewModel(Repository repository, std::optional<Account> account, GitApiService &git,
                          const char *logCategory, QObject *parent);

    // The commit the selected file's whole text is read at; none reads nothing.
    virtual std::optional<QString> _fullContextRef() const = 0;
    // Reads the selected file's whole text unless it is held or being read.
    QCoro::Task<> _fetchFullFileContent();

    // Page 1 of a host list through fetch(), unless the same first page is under way. A
    // refusal of an anonymous read raises the sign-in prompt; another failure is error().
    // True when the answer was written and is the newest.
    template <typename T, typename Key, typename Fetch>
    QCoro::Task<bool> _loadFirstPage(PagedList<T, Key> &list, Key key, Fetch fetch);
    // The next page through fetch(page); nothing while a page loads or when there is no more.
    // A failure, a refusal included, goes back a page and is error().
    template <typename T, typename Key, typename Fetch>
    QCoro::Task<> _loadNextPage(PagedList<T, Key> &list, Fetch fetch);
    // The selection's comments through fetch(); a failure is commentsError(). An answer for an
    // earlier selection writes nothing.
    template <typename Fetch>
    QCoro::Task<> _loadComments(Fetch fetch);

    Repository m_repository;
    std::optional<Account> m_account;
    GitApiService &m_git;
    std::optional<CommitFile> m_selectedFile;
    std::optional<QString> m_filesNotice;
    int m_selectedTabIndex = 0;
    bool m_showInlineComments = false;
    DiffViewMode m_viewMode = DiffViewMode::diff;
    WholeFileCache m_fullFileContentCache;
    QList<Comment> m_comments;
    bool m_isLoadingComments = false;
    std::optional<QString> m_commentsError;
    // Counts the selections (a commit, the staged files, a pull request); a load started for
    // an older one writes nothing.
    quint64 m_selection = 0;
    Logger m_log;

private:
    std::optional<QString> _fullFileKey() const;
};

template <typename T, typename Key, typename Fetch>
QCoro::Task<bool> HostBrowsingViewModel::_loadFirstPage(PagedList<T, Key> &list, Key key, Fetch fetch)
{
    if (list.isLoadingFirst(key))
        co_return false;
    const auto self = guard(this);
    const auto ticket = list.beginFirst(key);
    clearError(); // tells the listeners
    try {
        QList<T> page = co_await fetch();
        if (!self || !list.isCurrent(ticket))
            co_return false;
        list.finishFirst(std::move(page));
    } catch (const ApiAuthException &refusal) {
        if (!self || !list.isCurrent(ticket))
            co_return false;
        list.failFirst();
        setNeedsAuthentication(refusal);
    } catch (const std::exception &failure) {
        if (!self || !list.isCurrent(ticket))
            co_return false;
        list.failFirst();
        setError(errorText(failure));
    }
    notifyListeners();
    co_return true;
}

template <typename T, typename Key, typename Fetch>
QCoro::Task<> HostBrowsingViewModel::_loadNextPage(PagedList<T, Key> &list, Fetch fetch)
{
    const auto ticket = list.beginMore();
    if (!ticket)
        co_return;
    notifyListeners();
    const auto self = guard(this);
    try {
        const QList<T> more = co_await fetch(ticket->page);
        if (!self || !list.isCurrent(*ticket))
            co_return;
        list.finishMore(more);
    } catch (const std::exception &failure) {
        if (!self || !list.isCurrent(*ticket))
            co_return;
        list.failMore();
        setError(errorText(failure));
    }
    notifyListeners();
}

template <typename Fetch>
QCoro::Task<> HostBrowsingViewModel::_loadComments(Fetch fetch)
{
    if (m_isLoadingComments)
        co_return;
    const auto self = guard(this);
    const quint64 selection = m_selection;
    m_isLoadingComments = true;
    m_commentsError.reset();
    notifyListeners();
    try {
        QList<Comment> comments = co_await fetch();
        if (!self || selection != m_selection)
            co_return;
        m_comments = std::move(comments);
    } catch (const std::exception &failure) {
        if (!self || selection != m_selection)
            co_return;
        m_commentsError = errorText(failure);
    }
    m_isLoadingComments = false;
    notifyListeners();
}
