/*
 * Keeps the home window's state: the open repository tab, the recent-repository list read from the
 * backend, the review waiting to be shown, and the accounts that need the user's attention. Most
 * ways of opening (a recent row, a picked or added repository, a tapped notification) end in
 * openRow, which marks the row as opened, sets the current tab and reloads the recents. _openAlone
 * lets only one dialog-, tutorial- or notification-driven open run at a time. Coroutines hold a
 * guard of this and stop after an await once the model is gone. Questions to the user go through
 * HomePrompts and are started by schedulePrompts, on the next event-loop turn after a change
 * signal and never while busy.
 */
#include "core/viewmodels/home_view_model.h"

#include "core/errors/exception.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_failure_watch.h"
#include "core/services/git_api_service.h"
#include "core/services/git_auth_service.h"
#include "core/services/parse_service.h"
#include "core/services/storage_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/repository_address_rules.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Analytics event names, sent by trackOpenRepository and setNoTabsNavIndex.
const QString kOpenRepositoryClicked = QStringLiteral("Open Repository Clicked");
const QString kSidebarClicked = QStringLiteral("Sidebar Clicked");

} // namespace

HomeViewModel::HomeViewModel(Services services, QObject *parent)
    : BaseViewModel(parent)
    , m_parse(services.parse)
    , m_storage(services.storage)
    , m_auth(services.auth)
    , m_gitApi(services.gitApi)
    , m_analytics(services.analytics)
    , m_webHosts(std::move(services.webHosts))
    , m_activeTutorial(std::move(services.activeTutorial))
    , m_log(std::move(services.logger))
{
    // Every change signal reconsiders the queued questions, so anything that queues one only has
    // to notify.
    connect(this, &BaseViewModel::changed, this, &HomeViewModel::schedulePrompts);
    // Reloads only while the last read of the recents failed; a successful read clears
    // m_recentRepositoriesError, so a later reachable signal does nothing.
    connect(&m_parse, &ParseService::backendReachable, this, [this] {
        if (m_recentRepositoriesError)
            startDetached(reloadRecentRepositories(), QStringLiteral("Reloading the recent repositories"), m_log);
    });
}

QString HomeViewModel::repositoryWindowKey() const
{
    // Tab id, "_", then the review version: tab "abc" at version 3 gives "abc_3", and no tab gives
    // "_3". Each setPendingReviewId or openRepositoryFromParseRepo bumps the version, so the key
    // changes even when the same tab and review id are set again.
    return (m_currentTab ? m_currentTab->id : QString()) + QLatin1Char('_') + QString::number(m_pendingReviewVersion);
}

QString HomeViewModel::currentLocalPath() const
{
    // A tab opened without a stored row (OpenTab::fromRepository) has no local path.
    if (!m_currentTab || !m_currentTab->userRepository)
        return QString();
    return m_currentTab->userRepository->localPathMac();
}

QString HomeViewModel::accountName(const std::optional<Account> &account) const
{
    return account ? account->getAccountName(m_webHosts) : QString();
}

std::optional<Account> HomeViewModel::usableAccount(const std::optional<Account> &account, const Repository &repository,
                                                    const QString &shownName)
{
    // No account passes through unchanged. Only an account that the host rules reject is dropped,
    // and only that case warns.
    if (!account || RepositoryAddressRules::accountServes(*account, repository, m_webHosts))
        return account;
    warn(QStringLiteral("%1 is not an account of the host of \"%2\": it is not used for this repository.")
             .arg(account->getAccountName(m_webHosts), shownName));
    return std::nullopt;
}

void HomeViewModel::warn(const QString &message)
{
    m_log.warning(message);
    // The log entry is always written; the toast appears only while prompts are attached.
    if (m_prompts)
        m_prompts->showWarning(message);
}

// --- state ---------------------------------------------------------------------------------

QCoro::Task<> HomeViewModel::initialize()
{
    // The guard must be taken before the first await, so that each later check can tell whether
    // the model was destroyed while suspended.
    const auto self = guard(this);
    // While busy, schedulePrompts asks nothing, so account questions raised during startup wait
    // until it ends.
    setBusy(true);
    try {
        std::optional<ActiveTutorial> tutorial;
        if (m_activeTutorial)
            tutorial = co_await m_activeTutorial();
        if (!self)
            co_return;
        // A tutorial opens its own repository and review in place of the newest recent one.
        if (tutorial) {
            co_await openRepository(tutorial->repository, tutorial->account);
            if (!self)
                co_return;
            setPendingReviewId(tutorial->reviewId);
        } else {
            co_await loadRecentRepositories();
            if (!self)
                co_return;
            // Offline at launch: the newest opens once the list can be read.
            m_openNewestWhenLoaded = m_recentRepositoriesError.has_value();
            // The list is newest first, so first() is the most recently opened row; it is copied
            // because opening reloads m_recentRepositories.
            if (!m_recentRepositories.isEmpty()) {
                const RecentRepository newest = m_recentRepositories.first();
                co_await openRecentRepository(newest);
                if (!self)
                    co_return;
            }
        }
    } catch (...) {
        // Busy is cleared on failure too, unless the model is already gone, and the error is then
        // passed on.
        if (self)
            setBusy(false);
        throw;
    }
    setBusy(false);
}

QCoro::Task<> HomeViewModel::loadRecentRepositories()
{
    const auto self = guard(this);
    // An empty answer is also what a failed read gives: the watch tells them apart.
    const BackendFailureWatch watch(m_parse);
    const QList<ParseUserRepositoryPtr> rows = co_await m_parse.getRecentUserRepositories();
    if (!self)
        co_return;
    // On failure the previous list is kept and only the error text is set.
    if (const std::optional<QString> failure = watch.errorText()) {
        // Warns only on the first failure of a run of failures; the error is reset by the next
        // successful read, so a later failure warns again.
        const bool first = !m_recentRepositoriesError;
        m_recentRepositoriesError = kRecentsLoadFailed;
        if (first)
            warn(kRecentsLoadFailed + QStringLiteral(": ") + *failure);
        notifyListeners();
        co_return;
    }
    // A successful read, even an empty one, replaces the whole list.
    m_recentRepositoriesError.reset();
    QList<RecentRepository> recents;
    for (const ParseUserRepositoryPtr &row : rows)
        recents.append(RecentRepository::fromParseUserRepository(*row));
    m_recentRepositories = recents;
    notifyListeners();
}

QCoro::Task<> HomeViewModel::reloadRecentRepositories()
{
    const auto self = guard(this);
    co_await loadRecentRepositories();
    // Opens the newest only after a successful reload that follows an offline launch; the flag is
    // cleared at once, so this happens at most once.
    if (!self || m_recentRepositoriesError || !m_openNewestWhenLoaded)
        co_return;
    m_openNewestWhenLoaded = false;
    // If the user opened something in the meantime, the newest is not forced over it.
    if (!m_currentTab && !m_recentRepositories.isEmpty()) {
        const RecentRepository newest = m_recentRepositories.first();
        co_await openRecentRepository(newest);
    }
}

QCoro::Task<> HomeViewModel::openRecentRepository(RecentRepository recent)
{
    const auto self = guard(this);
    // Checked first, so a refreshed token is saved before the accounts are read below.
    if (!recent.accountName.isEmpty()) {
        co_await _verifyAccount(recent.accountName);
        if (!self)
            co_return;
    }
    const QList<Account> accounts = co_await m_storage.getAccounts();
    if (!self)
        co_return;
    // An empty account name finds nothing.
    std::optional<Account> account = _findAccountByName(accounts, recent.accountName);
    if (account && !RepositoryAddressRules::accountServes(*account, recent.url, m_webHosts)) {
        // A row bound to another host's account (by an older version): ask for one of its own.
        m_log.warning(QStringLiteral("Not using ") + recent.accountName + QStringLiteral(" for ") + recent.url);
        account.reset();
    }
    ParseUserRepositoryPtr row = co_await m_parse.getUserRepositoryById(recent.id);
    if (!self)
        co_return;
    // Rows without a display name are named by their address in messages.
    const QString shownName = recent.displayName.isEmpty() ? recent.url : recent.displayName;
    if (!row) {
        // Removed elsewhere since the list was loaded: say so rather than do nothing.
        warn(QStringLiteral("\"%1\" could not be opened: it is no longer in your repositories.").arg(shownName));
        notifyListeners();
        co_return;
    }
    const bool opened = co_await openRow(row, account, shownName);
    if (!self)
        co_return;
    // The row named an account that is no longer stored or does not serve its host. Keeping the
    // name and platform here makes schedulePrompts ask for that account after the notify below.
    if (opened && !account && !recent.accountName.isEmpty()) {
        m_pendingMissingAccountName = recent.accountName;
        m_pendingMissingAccountPlatform = recent.platform;
    }
    notifyListeners();
}

QCoro::Task<bool> HomeViewModel::openRow(ParseUserRepositoryPtr row, std::optional<Account> account, QString shownName)
{
    const auto self = guard(this);
    OpenTab tab;
    try {
        // Building the tab can throw for a row it cannot use; that is reported and counts as not
        // opened.
        tab = OpenTab::fromParseUserRepository(row, account);
    } catch (const std::exception &error) {
        warn(QStringLiteral("\"%1\" could not be opened: %2").arg(shownName, errorText(error)));
        co_return false;
    }
    // Checked again against the tab's parsed repository, which can reject an account the caller's
    // URL check let through.
    if (account && !usableAccount(account, tab.repository, shownName))
        tab = tab.copyWithAccount(std::nullopt);
    // Stamps the row as opened now, so that the reload below moves it to the top of the recents.
    co_await m_parse.updateLastOpenedAt(row);
    if (!self)
        co_return false;
    m_currentTab = tab;
    co_await loadRecentRepositories();
    if (!self)
        co_return false;
    co_return true;
}

QCoro::Task<ParseUserRepositoryPtr> HomeViewModel::recordRepository(RowRequest request)
{
    const auto self = guard(this);
    // An account from another host is never written to the row.
    if (request.account && !RepositoryAddressRules::accountServes(*request.account, request.url, m_webHosts))
        request.account.reset();
    const QString name = accountName(request.account);
    ParseUserRepositoryPtr existing = co_await m_parse.findUserRepository(request.url);
    if (!self)
        co_return ParseUserRepositoryPtr();
    if (!existing) {
        // A remote repository gets no local path.
        const QString localPath = request.isLocal ? request.localPath : QString();
        ParseUserRepositoryPtr added =
            co_await m_parse.addRepository(name, request.displayName, request.url, localPath);
        if (!self)
            co_return ParseUserRepositoryPtr();
        co_return added;
    }
    // One row per repository and user: opening it again takes the values it is opened with.
    if (request.update == RowUpdate::replaceValues) {
        if (existing->displayName() != request.displayName)
            existing->setDisplayName(request.displayName);
        if (existing->accountName() != name)
            existing->setAccountName(name);
        // A remote address says nothing about the clone the row already knows.
        if (request.isLocal && existing->localPathMac() != request.localPath)
            existing->setLocalPathMac(request.localPath);
    } else if (request.account && existing->accountName() != name) {
        existing->setAccountName(name);
    }
    // Saves only when one of the setters changed a value, so reopening an unchanged row writes
    // nothing.
    if (existing->isDirty()) {
        co_await m_parse.updateUserRepository(existing);
        if (!self)
            co_return ParseUserRepositoryPtr();
    }
    co_return existing;
}

bool HomeViewModel::_beginOpening()
{
    // A second open while one runs is dropped instead of queued.
    if (m_isOpeningRepository)
        return false;
    m_isOpeningRepository = true;
    notifyListeners();
    return true;
}

void HomeViewModel::_endOpening()
{
    m_isOpeningRepository = false;
    notifyListeners();
}

template <typename Open>
QCoro::Task<> HomeViewModel::_openAlone(Open open)
{
    // Returns before taking the guard: a dropped call neither touches the flag nor ends the
    // running open.
    if (!_beginOpening())
        co_return;
    const auto self = guard(this);
    try {
        co_await open();
    } catch (...) {
        // The flag is cleared on both paths, otherwise every later open would be dropped; a
        // destroyed model is left untouched.
        if (self)
            _endOpening();
        throw;
    }
    if (self)
        _endOpening();
}

QCoro::Task<> HomeViewModel::openRepository(Repository repository, std::optional<Account> account)
{
    // The lambda takes the parameters by reference; open() is called at once inside _openAlone,
    // while this frame is still alive.
    co_await _openAlone([&] { return _openRepository(std::move(repository), std::move(account)); });
}

QCoro::Task<> HomeViewModel::_openRepository(Repository repository, std::optional<Account> account)
{
    const auto self = guard(this);
    RowRequest request;
    request.account = account;
    request.displayName = repository.name;
    request.url = repository.url;
    request.update = RowUpdate::bindAccount;
    ParseUserRepositoryPtr row = co_await recordRepository(request);
    if (!self)
        co_return;
    // Without a stored row the repository still opens, as a tab that has no row and no local path.
    if (!row) {
        m_log.warning(QStringLiteral("Failed to create ParseUserRepository for ") + repository.fullName);
        m_currentTab = OpenTab::fromRepository(repository, usableAccount(account, repository, repository.name));
        notifyListeners();
        co_return;
    }
    if (!account) {
        // The user's own row may name the account it was opened with before.
        const QList<Account> accounts = co_await m_storage.getAccounts();
        if (!self)
            co_return;
        account = _findAccountByName(accounts, row->accountName());
        if (account && !RepositoryAddressRules::accountServes(*account, repository, m_webHosts))
            account.reset();
    }
    const bool opened = co_await openRow(row, account, repository.name);
    if (!self)
        co_return;
    // If the row cannot be opened, the same row-less tab is used so the user still gets the
    // repository.
    if (!opened)
        m_currentTab = OpenTab::fromRepository(repository, usableAccount(account, repository, repository.name));
    notifyListeners();
}

QCoro::Task<> HomeViewModel::addRepository(std::optional<Account> account, QString displayName, bool isLocal,
                                           QString remoteUrl, QString localPath)
{
    const auto self = guard(this);
    RowRequest request;
    request.account = account;
    request.displayName = displayName;
    request.url = remoteUrl;
    request.localPath = localPath;
    request.isLocal = isLocal;
    request.update = RowUpdate::replaceValues;
    ParseUserRepositoryPtr row = co_await recordRepository(request);
    // A row that could not be recorded opens nothing, and nothing is reported.
    if (!self || !row)
        co_return;
    co_await openRow(row, account, displayName);
    if (!self)
        co_return;
    notifyListeners();
}

QCoro::Task<bool> HomeViewModel::openRepositoryFromParseRepo(ParseRepositoryPtr repository, QString reviewId)
{
    const auto self = guard(this);
    // The review is set before opening, so the tab the open ends in picks it up through
    // repositoryWindowKey.
    m_pendingReviewId = reviewId;
    ++m_pendingReviewVersion;
    const QString url = repository ? repository->url() : QString();
    // Copied because openRecentRepository reloads m_recentRepositories while this loop walks it.
    const QList<RecentRepository> recents = m_recentRepositories;
    for (const RecentRepository &recent : recents) {
        // sameRepository matches addresses by repository, not by exact string.
        if (RepositoryAddressRules::sameRepository(recent.url, url)) {
            co_await openRecentRepository(recent);
            if (!self)
                co_return false;
            co_return true;
        }
    }
    // A row the user closed is still theirs: open it as a recent one, with its own account.
    ParseUserRepositoryPtr existing = co_await m_parse.findUserRepository(url);
    if (!self)
        co_return false;
    if (existing) {
        const RecentRepository recent = RecentRepository::fromParseUserRepository(*existing);
        co_await openRecentRepository(recent);
        if (!self)
            co_return false;
        co_return true;
    }
    const QList<Account> accounts = co_await m_storage.getAccounts();
    if (!self)
        co_return false;
    const std::optional<Account> account = RepositoryAddressRules::accountForUrl(accounts, url, m_webHosts);
    const QString name = RepositoryAddressRules::repositoryName(url);
    // A repository the user has never had gets a new row under the account that serves its
    // address. isLocal is false, so the last argument is not stored as a path.
    co_await addRepository(account, name, false, url, url);
    if (!self)
        co_return false;
    co_return true;
}

bool HomeViewModel::isCurrentRepository(const ParseRepository &repository) const
{
    if (!m_currentTab)
        return false;
    return RepositoryAddressRules::sameRepository(m_currentTab->repository.url, repository.url());
}

void HomeViewModel::setPendingReviewId(std::optional<QString> reviewId)
{
    m_pendingReviewId = std::move(reviewId);
    // Bumped even when the id is unchanged, so the window key changes and the same review can be
    // shown again.
    ++m_pendingReviewVersion;
    notifyListeners();
}

QCoro::Task<> HomeViewModel::closeRepository()
{
    if (!m_currentTab)
        co_return;
    const auto self = guard(this);
    // Closing marks the row as closed in the backend; a row-less tab is simply dropped.
    if (ParseUserRepositoryPtr row = m_currentTab->userRepository) {
        co_await m_parse.closeUserRepository(row);
        if (!self)
            co_return;
    }
    m_currentTab.reset();
    // With no tab, the sidebar returns to the welcome pane.
    m_noTabsNavIndex = kWelcomePane;
    notifyListeners();
}

QCoro::Task<> HomeViewModel::removeRepository()
{
    // Only a tab with a stored row can be removed.
    if (!m_currentTab || !m_currentTab->userRepository)
        co_return;
    ParseUserRepositoryPtr row = m_currentTab->userRepository;
    const auto self = guard(this);
    co_await m_parse.deleteUserRepository(row);
    if (!self)
        co_return;
    m_currentTab.reset();
    m_noTabsNavIndex = kWelcomePane;
    co_await loadRecentRepositories();
    if (!self)
        co_return;
    notifyListeners();
}

QCoro::Task<bool> HomeViewModel::removeFromRecentList(RecentRepository recent)
{
    const auto self = guard(this);
    ParseUserRepositoryPtr row = co_await m_parse.getUserRepositoryById(recent.id);
    if (!self || !row)
        co_return false;
    // The row is kept and only loses its last-opened time, so the recents drop it while
    // openRepositoryFromParseRepo can still find it by address. The result reports whether that
    // worked; a missing row gives false.
    const bool cleared = co_await m_parse.clearLastOpenedAt(row);
    if (!self)
        co_return false;
    co_await loadRecentRepositories();
    if (!self)
        co_return false;
    co_return cleared;
}

QCoro::Task<> HomeViewModel::updateAccount(QString accountName)
{
    if (!m_currentTab)
        co_return;
    std::optional<Account> account;
    const auto self = guard(this);
    // An empty name unbinds the tab's account.
    if (!accountName.isEmpty()) {
        const QList<Account> accounts = co_await m_storage.getAccounts();
        if (!self)
            co_return;
        account = _findAccountByName(accounts, accountName);
    }
    // Checked again: the tab may have been closed while the accounts were being read.
    if (!m_currentTab)
        co_return;
    m_currentTab =
        m_currentTab->copyWithAccount(usableAccount(account, m_currentTab->repository, m_currentTab->repository.name));
    notifyListeners();
}

void HomeViewModel::setNoTabsNavIndex(int index)
{
    m_noTabsNavIndex = index;
    // Only indices 0 to 2 have an item name to track; any other index is still stored and
    // notified.
    static const QStringList items{QStringLiteral("Welcome"), QStringLiteral("Accounts"), QStringLiteral("Settings")};
    if (index >= 0 && index < items.size())
        m_analytics.track(kSidebarClicked, QJsonObject{{QStringLiteral("item"), items.at(index)}});
    notifyListeners();
}

void HomeViewModel::trackOpenRepository()
{
    m_analytics.track(kOpenRepositoryClicked);
}

void HomeViewModel::dismissAccountAttention(const Account &account)
{
    const QString name = account.getAccountName(m_webHosts);
    // Removes every queued entry with that name, since _verifyAccount can queue the same account
    // more than once.
    m_accountsNeedingAttention.removeIf(
        [this, &name](const Account &queued) { return queued.getAccountName(m_webHosts) == name; });
    notifyListeners();
}

QCoro::Task<> HomeViewModel::resolveAccountCredentials(Account original, Account renewed)
{
    const QString originalName = original.getAccountName(m_webHosts);
    const QString renewedName = renewed.getAccountName(m_webHosts);
    // Both names leave the queue, so the renewed account is not asked about again.
    m_accountsNeedingAttention.removeIf([this, &originalName, &renewedName](const Account &queued) {
        const QString name = queued.getAccountName(m_webHosts);
        return name == originalName || name == renewedName;
    });
    // Read before any await, while the tab still shows the original account.
    const bool tabUsedOriginal =
        m_currentTab && m_currentTab->account && m_currentTab->account->getAccountName(m_webHosts) == originalName;
    if (renewedName != originalName) {
        const auto self = guard(this);
        // The new token signed in as someone else: the old entry would only ask again.
        QList<Account> accounts = co_await m_storage.getAccounts();
        if (!self)
            co_return;
        // The renewed account is assumed to be stored already; only the entry under the old name
        // is removed here.
        accounts.removeIf(
            [this, &originalName](const Account &stored) { return stored.getAccountName(m_webHosts) == originalName; });
        co_await m_storage.saveAccounts(accounts);
        if (!self)
            co_return;
        if (tabUsedOriginal) {
            // The row is rebound so that the next open finds the renewed account by name.
            co_await bindRowAccount(renewedName);
            if (!self)
                co_return;
        }
    }
    // A tab without an account is left alone; one that uses either name gets the renewed account
    // with its new token.
    if (m_currentTab && m_currentTab->account
        && (tabUsedOriginal || m_currentTab->account->getAccountName(m_webHosts) == renewedName))
        m_currentTab = m_currentTab->copyWithAccount(renewed);
    notifyListeners();
}

QCoro::Task<> HomeViewModel::bindRowAccount(QString accountName)
{
    if (!m_currentTab || !m_currentTab->userRepository)
        co_return;
    ParseUserRepositoryPtr row = m_currentTab->userRepository;
    // Nothing is written when the row already names this account.
    if (row->accountName() == accountName)
        co_return;
    row->setAccountName(accountName);
    co_await m_parse.updateUserRepository(row);
}

void HomeViewModel::acknowledgePendingMissingAccount()
{
    m_pendingMissingAccountName.reset();
    m_pendingMissingAccountPlatform.reset();
}

QCoro::Task<> HomeViewModel::resolveMissingAccount(Account account)
{
    // Cleared first, so the change signal below does not ask for the account again.
    acknowledgePendingMissingAccount();
    // An account that does not serve the tab's host is reported by usableAccount and not bound.
    if (m_currentTab && usableAccount(account, m_currentTab->repository, m_currentTab->repository.name)) {
        m_currentTab = m_currentTab->copyWithAccount(account);
        // The repository keeps the account the user gave for it, so the next launch finds it.
        const QString name = account.getAccountName(m_webHosts);
        const auto self = guard(this);
        co_await bindRowAccount(name);
        if (!self)
            co_return;
    }
    notifyListeners();
}

QCoro::Task<> HomeViewModel::_verifyAccount(QString accountName)
{
    const auto self = guard(this);
    const QList<Account> accounts = co_await m_storage.getAccounts();
    if (!self)
        co_return;
    const std::optional<Account> account = _findAccountByName(accounts, accountName);
    // An account no longer stored is not checked.
    if (!account)
        co_return;
    const bool valid = co_await m_auth.verifyAccount(*account);
    // A valid token needs nothing more.
    if (!self || valid)
        co_return;
    m_log.warning(QStringLiteral("Account verification failed for ") + accountName);
    const std::optional<Account> renewed = co_await m_auth.refreshToken(*account);
    if (!self)
        co_return;
    if (!renewed) {
        m_log.warning(QStringLiteral("Account needs user attention: ") + accountName);
        // Queued for schedulePrompts, which picks it up at the caller's next notify.
        m_accountsNeedingAttention.append(*account);
        co_return;
    }
    m_log.info(QStringLiteral("Account token refreshed: ") + accountName);
    co_await m_storage.saveAccount(*renewed);
}

std::optional<Account> HomeViewModel::_findAccountByName(const QList<Account> &accounts,
                                                         const QString &accountName) const
{
    // Empty never matches, even an account whose name is empty; otherwise the first stored account
    // with that name is returned.
    if (accountName.isEmpty())
        return std::nullopt;
    for (const Account &account : accounts) {
        if (account.getAccountName(m_webHosts) == accountName)
            return account;
    }
    return std::nullopt;
}

// --- asking the user -----------------------------------------------------------------------

void HomeViewModel::setPrompts(HomePrompts *prompts)
{
    m_prompts = prompts;
    // Asks at once about anything queued before prompts were attached.
    schedulePrompts();
}

void HomeViewModel::schedulePrompts()
{
    // Nothing is asked without prompts or while initialize is running.
    if (!m_prompts || busy())
        return;
    // The zero-length timer defers the run to the next event-loop turn, so several change signals
    // in one turn start one run. The running flag keeps a second run from starting beside the one
    // in progress.
    if (!m_accountsNeedingAttention.isEmpty() && !m_attentionPromptScheduled && !m_attentionPromptRunning) {
        m_attentionPromptScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_attentionPromptScheduled = false;
            // Prompts may have been detached before the timer fired.
            if (m_prompts)
                startDetached(processAccountsNeedingAttention(), QStringLiteral("Asking about expired credentials"),
                              m_log);
        });
    }
    // promptForMissingAccount clears the pending name before it asks, so its own changes do not
    // schedule it again.
    if (m_pendingMissingAccountName && !m_missingAccountPromptScheduled) {
        m_missingAccountPromptScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_missingAccountPromptScheduled = false;
            if (m_prompts)
                startDetached(promptForMissingAccount(), QStringLiteral("Asking for a missing account"), m_log);
        });
    }
}

QCoro::Task<> HomeViewModel::showOpenRepositoryDialog()
{
    trackOpenRepository();
    const auto self = guard(this);
    const QList<Account> accounts = co_await m_storage.getAccounts();
    if (!self || !m_prompts)
        co_return;
    QList<RecentRepository> offered;
    // The current repository is not offered, matched here by exact address.
    for (const RecentRepository &recent : std::as_const(m_recentRepositories)) {
        if (!m_currentTab || recent.url != m_currentTab->repository.url)
            offered.append(recent);
    }
    GitApiService *gitApi = &m_gitApi;
    // The service is captured by pointer and reached only when the dialog fetches an account's
    // repositories.
    auto fetch = [gitApi](Account account) { return gitApi->getRepositories(std::move(account)); };
    // Captures the guard rather than this, so a removal requested after the model is destroyed
    // returns false.
    auto removeRecent = [self](RecentRepository recent) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool removed = co_await self->removeFromRecentList(std::move(recent));
        co_return removed;
    };
    const std::optional<OpenRepositoryResult> result =
        co_await m_prompts->openRepository(accounts, offered, fetch, removeRecent);
    if (!self || !result)
        co_return;
    // The dialog's choice opens through _openAlone, so an open already running drops it.
    co_await _openAlone([&] { return _openDialogResult(*result); });
}

QCoro::Task<> HomeViewModel::_openDialogResult(OpenRepositoryResult result)
{
    const auto self = guard(this);
    // Exactly one branch runs: a recent row, an added repository, or a hosted repository picked
    // with an account.
    if (result.recent) {
        co_await openRecentRepository(*result.recent);
        if (!self)
            co_return;
    } else if (result.addResult) {
        const AddRepositoryResult &added = *result.addResult;
        co_await addRepository(added.account, added.displayName, added.isLocal, added.remoteUrl, added.pathOrUrl);
        if (!self)
            co_return;
    } else if (result.repository) {
        const Repository &repository = *result.repository;
        RowRequest request;
        request.account = result.account;
        request.displayName = repository.name;
        request.url = repository.url;
        request.update = RowUpdate::bindAccount;
        // Unlike _openRepository, a row that cannot be recorded opens nothing here.
        ParseUserRepositoryPtr row = co_await recordRepository(request);
        if (!self || !row)
            co_return;
        co_await openRow(row, result.account, repository.name);
        if (!self)
            co_return;
        notifyListeners();
    }
}

QCoro::Task<> HomeViewModel::handleNotificationTapped(KorvalenNotificationPtr notification)
{
    const auto self = guard(this);
    ParseReviewPtr review = notification ? notification->review() : nullptr;
    if (!review)
        co_return;
    // An unfetched review has no usable repository, so the full review is read by its id.
    ParseRepositoryPtr repository = review->isDataAvailable() ? review->repository() : nullptr;
    if (!repository || !repository->isDataAvailable()) {
        // A notification that arrived live carries its review as a bare pointer.
        ParseReviewPtr fetched = co_await m_parse.getReviewWithRepository(review->objectId());
        if (!self)
            co_return;
        repository = fetched ? fetched->repository() : nullptr;
        if (!repository || !repository->isDataAvailable()) {
            warn(QStringLiteral("The review of this notification could not be found."));
            co_return;
        }
        review = fetched;
    }
    // Switching away from another repository asks first; without prompts it does not switch at
    // all.
    if (!isCurrentRepository(*repository)) {
        if (!m_prompts)
            co_return;
        const QString title = review->title();
        const QString label = RepositoryAddressRules::switchLabel(repository->url());
        const bool switchTo = co_await m_prompts->confirmSwitchRepository(title, label);
        if (!self || !switchTo)
            co_return;
    }
    const QString reviewId = review->objectId();
    // The current repository is opened again too, which sets the tapped review as pending.
    co_await _openAlone([&] { return openRepositoryFromParseRepo(repository, reviewId); });
}

QCoro::Task<> HomeViewModel::promptForMissingAccount()
{
    const auto self = guard(this);
    // Taken before clearing, since acknowledgePendingMissingAccount resets the platform as well.
    const std::optional<Platform> platform = m_pendingMissingAccountPlatform;
    acknowledgePendingMissingAccount();
    if (!m_prompts)
        co_return;
    // With no known platform, the dialog starts on GitHub.
    const std::optional<Account> account = co_await m_prompts->addAccount(platform.value_or(Platform::github));
    if (!self || !account)
        co_return;
    co_await resolveMissingAccount(*account);
}

QCoro::Task<> HomeViewModel::processAccountsNeedingAttention()
{
    const auto self = guard(this);
    // One run at a time: the changes it makes must not schedule a second one beside it.
    m_attentionPromptRunning = true;
    // Clears the flag on every exit, including when the model is destroyed mid-run, checked
    // through the guard.
    auto finished = qScopeGuard([self] {
        if (self)
            self->m_attentionPromptRunning = false;
    });
    // Each pass removes at least every queued entry with the first account's name, either through
    // resolveAccountCredentials or dismissAccountAttention, so the loop ends.
    while (self && m_prompts && !m_accountsNeedingAttention.isEmpty()) {
        const Account account = m_accountsNeedingAttention.first();
        std::optional<Account> renewed;
        // Only Bitbucket accounts get an update-token dialog; others, and a cancelled dialog, get
        // a warning to update in settings.
        if (account.platform == Platform::bitbucket) {
            renewed = co_await m_prompts->updateToken(account);
            if (!self)
                co_return;
        }
        if (renewed) {
            co_await resolveAccountCredentials(account, *renewed);
            if (!self)
                co_return;
        } else {
            dismissAccountAttention(account);
            if (m_prompts)
                m_prompts->showWarning(expiredCredentialsMessage(account));
        }
    }
}

QString HomeViewModel::expiredCredentialsMessage(const Account &account) const
{
    // Reads "<platform name> credentials expired for <account name>. Update in Account settings."
    return platformDisplayName(account.platform) + QStringLiteral(" credentials expired for ")
        + account.getAccountName(m_webHosts) + QStringLiteral(". Update in Account settings.");
}
