/*
 * Backs the Settings pane. It holds the open repository's values and narrows the stored accounts
 * to those that may serve that repository. It also reads the version through an injected source
 * and saves repository edits to the user's backend record. setRepoContext is the entry point: it
 * replaces the repository state and starts a detached account load, whose filter reads m_platform,
 * m_repositoryUrl and m_webHosts as they are when the load resumes. Each coroutine takes a guard
 * before its first wait and stops touching members once the model is gone. applyRepoEdits changes
 * the model and the record together and restores both when the save fails.
 */
#include "core/viewmodels/settings_view_model.h"

#include "core/services/analytics_service.h"
#include "core/services/parse_service.h"
#include "core/services/storage_service.h"
#include "core/services/theme_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/repository_address_rules.h"

#include <QPointer>

namespace {

// One logger, built on first use and shared by every detached loadAccounts start.
const Logger &settingsLog()
{
    static const Logger log("SettingsViewModel");
    return log;
}

} // namespace

SettingsViewModel::SettingsViewModel(ThemeService &theme, AnalyticsService &analytics, StorageService &storage,
                                     ParseService &parse, std::function<AppVersion()> version, QObject *parent)
    : BaseViewModel(parent)
    , m_analytics(analytics)
    , m_storage(storage)
    , m_parse(parse)
    , m_versionSource(std::move(version))
{
    // A theme change only asks listeners to redraw; the model stores nothing for it.
    connect(&theme, &ThemeService::changed, this, &BaseViewModel::notifyListeners);
}

QString SettingsViewModel::versionText() const
{
    if (m_version.isEmpty())
        return {};
    return m_version + QStringLiteral(" (") + m_buildNumber + QLatin1Char(')');
}

void SettingsViewModel::setRepoContext(const QString &accountName, const QString &displayName, bool isPrivate,
                                       const QString &localPath, std::optional<Platform> platform,
                                       const QString &repositoryUrl, ParseUserRepositoryPtr userRepository)
{
    m_accountName = accountName;
    m_displayName = displayName;
    m_isPrivate = isPrivate;
    m_localPath = localPath;
    m_platform = platform;
    m_repositoryUrl = repositoryUrl;
    m_userRepository = std::move(userRepository);
    notifyListeners();
    // The caller does not wait for the accounts; a failure of the detached load is reported under
    // "loadAccounts" through settingsLog.
    startDetached(loadAccounts(), QStringLiteral("loadAccounts"), settingsLog());
}

QCoro::Task<> SettingsViewModel::loadAccounts()
{
    const auto self = guard(this);
    const QList<Account> stored = co_await m_storage.getAccounts();
    // The model may have been destroyed during the storage read; then no member is touched.
    if (!self)
        co_return;
    m_accounts.clear();
    for (const Account &account : stored) {
        // With no platform every account is kept; servesRepository returns true then as well, so
        // the first test only skips the call.
        if (!m_platform || servesRepository(account))
            m_accounts.append(account);
    }
    notifyListeners();
}

bool SettingsViewModel::servesRepository(const Account &account) const
{
    // With the platform unknown, no account can be ruled out.
    if (!m_platform)
        return true;
    Repository repository;
    repository.platform = *m_platform;
    repository.url = m_repositoryUrl;
    return RepositoryAddressRules::accountServes(account, repository, m_webHosts);
}

QCoro::Task<> SettingsViewModel::loadVersionInfo()
{
    // An empty source gives a default AppVersion, whose empty version makes versionText return "".
    const AppVersion info = m_versionSource ? m_versionSource() : AppVersion{};
    m_version = info.version;
    m_buildNumber = info.buildNumber;
    notifyListeners();
    co_return;
}

void SettingsViewModel::followAccountName(const QString &accountName)
{
    if (m_accountName == accountName)
        return;
    m_accountName = accountName;
    notifyListeners();
}

bool SettingsViewModel::isDataCollectionEnabled() const
{
    return m_analytics.isOptedIn();
}

QCoro::Task<> SettingsViewModel::setDataCollection(bool enabled)
{
    const auto self = guard(this);
    if (enabled)
        co_await m_analytics.optIn();
    else
        co_await m_analytics.optOut();
    if (self)
        notifyListeners();
}

QCoro::Task<bool> SettingsViewModel::applyRepoEdits(QString accountName, QString displayName, QString localPath)
{
    const auto self = guard(this);
    // An empty name binds no account, so there is no host to check.
    if (!accountName.isEmpty()) {
        // Another host's token must never be bound to the repository.
        const QList<Account> stored = co_await m_storage.getAccounts();
        if (!self)
            co_return false;
        for (const Account &account : stored) {
            // Accounts are matched by their name as read with m_webHosts, and only stored accounts
            // are checked, so a name that matches no stored account passes.
            if (account.getAccountName(m_webHosts) == accountName && !servesRepository(account)) {
                setError(kAccountOfAnotherHost);
                co_return false;
            }
        }
    }
    // The previous values are kept so that a refused save can put them back.
    const QString oldAccount = m_accountName;
    const QString oldName = m_displayName;
    const QString oldPath = m_localPath;
    m_accountName = accountName;
    m_displayName = displayName;
    m_localPath = localPath;
    const ParseUserRepositoryPtr row = m_userRepository;
    bool saved = true;
    // Without a record only the model's values change, and saved stays true.
    if (row) {
        const QString rowName = row->displayName();
        const QString rowAccount = row->accountName();
        const QString rowPath = row->localPathMac();
        row->setDisplayName(displayName);
        row->setAccountName(accountName);
        row->setLocalPathMac(localPath);
        saved = co_await m_parse.updateUserRepository(row);
        // The record's own fields are restored so the shared object again matches what was stored.
        if (!saved) {
            row->setDisplayName(rowName);
            row->setAccountName(rowAccount);
            row->setLocalPathMac(rowPath);
        }
    }
    // If the model is gone, the answer still tells whether the record saved.
    if (!self)
        co_return saved;
    if (!saved) {
        m_accountName = oldAccount;
        m_displayName = oldName;
        m_localPath = oldPath;
        setError(kSaveFailed);
        co_return false;
    }
    // Exactly one of clearError and notifyListeners runs on success, depending on whether an error
    // was showing.
    if (!error().isEmpty())
        clearError();
    else
        notifyListeners();
    co_return true;
}
