#include "core/viewmodels/host_browsing_view_model.h"

#include "core/services/git_api_service.h"
#include "core/utils/diff_parser.h"
#include "core/utils/full_context_lines.h"

HostBrowsingViewModel::HostBrowsingViewModel(Repository repository, std::optional<Account> account,
                                             GitApiService &git, const char *logCategory, QObject *parent)
    : AuthPromptMixin(parent)
    , m_repository(std::move(repository))
    , m_account(std::move(account))
    , m_git(git)
    , m_log(logCategory)
{
}

std::optional<QString> HostBrowsingViewModel::_fullFileKey() const
{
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
    return buildFullContextLines(fullFileContent(), additionLineNumbers());
}

bool HostBrowsingViewModel::canShowFullContext() const
{
    return m_selectedFile && m_selectedFile->status != QLatin1String("removed");
}

QCoro::Task<> HostBrowsingViewModel::setViewMode(DiffViewMode mode)
{
    if (mode == m_viewMode)
        co_return;
    m_viewMode = mode;
    notifyListeners();
    if (mode == DiffViewMode::fullContext && !fullFileContent())
        co_await _fetchFullFileContent();
}

QCoro::Task<> HostBrowsingViewModel::_fetchFullFileContent()
{
    const auto key = _fullFileKey();
    if (!key || !m_fullFileContentCache.needsFetch(*key))
        co_return;
    const auto self = guard(this);
    m_fullFileContentCache.begin(*key);
    notifyListeners();
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const QString path = m_selectedFile->filename;
    const QString ref = *_fullContextRef();
    try {
        // None is the host's definite answer (no such file, a folder, no content); a passing
        // failure raises, so it is not taken for "no file" and is asked again next time.
        std::optional<QString> text = co_await m_git.getFileContent(account, repository, path, ref);
        if (!self)
            co_return;
        m_fullFileContentCache.store(*key, std::move(text));
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        m_fullFileContentCache.abandon(*key);
        m_log.warning(QStringLiteral("Failed to load the whole file: ") + errorText(failure));
    }
    notifyListeners();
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
