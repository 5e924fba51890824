/*
 * Implements the state shared by the commits and pull-request panes. The selected file's patch is
 * parsed again on every call. Its whole text comes from a cache keyed by the subclass's ref and
 * the file name. setViewMode hands the mode switch to switchViewMode, giving _fetchFullFileContent
 * as the reader. The read captures the account, repository, path and ref as they are when it
 * starts, and the toggle and tab setters notify listeners at once.
 */
#include "core/viewmodels/host_browsing_view_model.h"

#include "core/services/git_api_service.h"
#include "core/utils/diff_parser.h"
#include "core/utils/full_context_lines.h"
#include "core/viewmodels/whole_file_reading.h"

HostBrowsingViewModel::HostBrowsingViewModel(Repository repository, std::optional<Account> account, GitApiService &git,
                                             const char *logCategory, QObject *parent)
    : AuthPromptMixin(parent)
    , m_repository(std::move(repository))
    , m_account(std::move(account))
    , m_git(git)
    , m_log(logCategory)
{}

std::optional<QString> HostBrowsingViewModel::_fullFileKey() const
{
    // There is no key without a ref from the subclass or without a selected file. The key pairs
    // the ref with the file name, so the same path at two commits is cached under two keys.
    const std::optional<QString> ref = _fullContextRef();
    if (!ref || !m_selectedFile)
        return std::nullopt;
    return WholeFileCache::key(*ref, m_selectedFile->filename);
}

bool HostBrowsingViewModel::isLoadingFullContext() const
{
    const auto key = _fullFileKey();
    return key && m_fullFileContentCache.isLoading(*key);
}

DiffLineList HostBrowsingViewModel::diffLines() const
{
    // Nothing is kept: the patch is parsed anew on each call, and no selection gives an empty
    // list.
    return m_selectedFile ? parsePatch(m_selectedFile->patch) : DiffLineList();
}

QSet<int> HostBrowsingViewModel::additionLineNumbers() const
{
    return ::additionLineNumbers(diffLines());
}

std::optional<QString> HostBrowsingViewModel::fullFileContent() const
{
    const auto key = _fullFileKey();
    return key ? m_fullFileContentCache.text(*key) : std::nullopt;
}

QList<FullContextLine> HostBrowsingViewModel::fullContextLines() const
{
    // This parses the patch again through additionLineNumbers on every call, and the whole text is
    // none until it has been read.
    return buildFullContextLines(fullFileContent(), additionLineNumbers());
}

bool HostBrowsingViewModel::canShowFullContext() const
{
    // Only the exact status "removed" rules full context out; having no selected file rules it out
    // too.
    return m_selectedFile && m_selectedFile->status != QLatin1String("removed");
}

QCoro::Task<> HostBrowsingViewModel::setViewMode(DiffViewMode mode)
{
    return switchViewMode(*this, m_viewMode, mode, &HostBrowsingViewModel::_fetchFullFileContent);
}

QCoro::Task<> HostBrowsingViewModel::_fetchFullFileContent()
{
    const auto key = _fullFileKey();
    if (!key)
        co_return;
    // The lambda captures copies taken now and holds the service by reference. A change of
    // selection or account during the read therefore does not change what this read asks for.
    GitApiService &git = m_git;
    const QString path = m_selectedFile->filename;
    // Dereferencing the ref is sound here because a key exists only when _fullContextRef() gave a
    // value.
    auto read = [&git, account = m_account, repository = m_repository, path, ref = *_fullContextRef()] {
        return git.getFileContent(account, repository, path, ref);
    };
    co_await readWholeFile(*this, m_fullFileContentCache, *key, path, m_log, std::move(read));
}

void HostBrowsingViewModel::toggleInlineComments()
{
    m_showInlineComments = !m_showInlineComments;
    notifyListeners();
}

void HostBrowsingViewModel::setSelectedTabIndex(int index)
{
    m_selectedTabIndex = index;
    notifyListeners();
}
