/*
 * Implements the home window's prompts by showing each dialog over the window and handing back the
 * dialog's answer. The window is held by QPointer. Once it is gone, openRepository and both
 * account prompts return nullopt, confirmSwitchRepository returns false, and warnings are dropped,
 * all without showing anything.
 */
#include "mac/ui/views/home/home_view_prompts.h"

#include "mac/ui/common/macos_notification.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/open_repository_dialog.h"
#include "mac/ui/dialogs/switch_repository_dialog.h"
#include "mac/ui/dialogs/update_token_dialog.h"

HomeViewPrompts::HomeViewPrompts(QWidget *window, GitAuthService &auth, StorageService &storage, PlatformWebHosts hosts)
    : HomePrompts(window)
    , m_window(window)
    , m_auth(auth)
    , m_storage(storage)
    , m_hosts(std::move(hosts))
{}

QCoro::Task<std::optional<OpenRepositoryResult>>
HomeViewPrompts::openRepository(QList<Account> accounts, QList<RecentRepository> recentRepositories,
                                OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                                OpenRepositoryViewModel::RemoveRecent onRemoveRecent)
{
    if (!m_window)
        co_return std::nullopt;
    // The configured web hosts given at construction go to the dialog along with the accounts, the
    // recent list and both callbacks.
    std::optional<OpenRepositoryResult> result =
        co_await showOpenRepositoryDialog(m_window, std::move(accounts), std::move(fetchRepositories),
                                          std::move(onRemoveRecent), std::move(recentRepositories), m_hosts);
    co_return result;
}

QCoro::Task<bool> HomeViewPrompts::confirmSwitchRepository(QString reviewTitle, QString repositoryLabel)
{
    // With no window the switch counts as declined.
    if (!m_window)
        co_return false;
    const bool switchTo =
        co_await showSwitchRepositoryDialog(m_window, std::move(reviewTitle), std::move(repositoryLabel));
    co_return switchTo;
}

QCoro::Task<std::optional<Account>> HomeViewPrompts::addAccount(Platform initialPlatform)
{
    if (!m_window)
        co_return std::nullopt;
    // The auth and storage services, held by reference, are passed through unchanged to both
    // account dialogs.
    std::optional<Account> account = co_await showAddAccountDialog(m_window, m_auth, m_storage, initialPlatform);
    co_return account;
}

QCoro::Task<std::optional<Account>> HomeViewPrompts::updateToken(Account account)
{
    if (!m_window)
        co_return std::nullopt;
    std::optional<Account> renewed = co_await showUpdateTokenDialog(m_window, m_auth, m_storage, std::move(account));
    co_return renewed;
}

void HomeViewPrompts::showWarning(const QString &message)
{
    // Warnings appear as a macOS notification at warning severity over the window.
    if (m_window)
        showMacosNotification(m_window, message, MacosNotificationSeverity::warning);
}
