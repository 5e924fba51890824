#pragma once

#include "core/models/account.h"
#include "core/models/parse_user_repository.h"
#include "core/models/platform.h"
#include "core/utils/app_version.h"
#include "core/viewmodels/base_view_model.h"

#include <QList>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

class AnalyticsService;
class ParseService;
class StorageService;
class ThemeService;

// The Settings pane: the open repository's values, the usage-data switch and the version.
class SettingsViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString kSaveFailed = QStringLiteral("Failed to save repository settings");
    static inline const QString kAccountOfAnotherHost =
        QStringLiteral("That account is not of this repository's host: it cannot be used for it.");

    SettingsViewModel(ThemeService &theme, AnalyticsService &analytics, StorageService &storage, ParseService &parse,
                      std::function<AppVersion()> version = applicationVersion, QObject *parent = nullptr);

    const ParseUserRepositoryPtr &userRepository() const { return m_userRepository; }
    const QString &repositoryUrl() const { return m_repositoryUrl; }
    const QString &displayName() const { return m_displayName; }
    const QString &localPath() const { return m_localPath; }
    const QString &accountName() const { return m_accountName; }
    std::optional<Platform> platform() const { return m_platform; }
    const QList<Account> &accounts() const { return m_accounts; }
    bool isPrivate() const { return m_isPrivate; }
    const QString &version() const { return m_version; }
    const QString &buildNumber() const { return m_buildNumber; }
    // "<version> (<build>)", or "" while the version is not known.
    QString versionText() const;

    // Stores the open repository's values and starts loading the accounts.
    void setRepoContext(const QString &accountName, const QString &displayName, bool isPrivate,
                        const QString &localPath, std::optional<Platform> platform, const QString &repositoryUrl,
                        ParseUserRepositoryPtr userRepository);
    // The web hosts that account names and repository addresses are read with; the public
    // sites unless set.
    void setWebHosts(PlatformWebHosts hosts) { m_webHosts = std::move(hosts); }
    const PlatformWebHosts &webHosts() const { return m_webHosts; }
    // The stored accounts that may be used for the repository: of its platform when it is
    // known, and of its host when its address is.
    QCoro::Task<> loadAccounts();
    QCoro::Task<> loadVersionInfo();
    // The account the window binds to the repository, when it changed outside the pane.
    void followAccountName(const QString &accountName);

    bool isDataCollectionEnabled() const;
    QCoro::Task<> setDataCollection(bool enabled);

    // Keeps the new values and saves them in the user's record. When the record refuses,
    // the old values come back (in the record too), the error says so and the answer is false.
    // A stored account of another platform or host is refused before anything is saved.
    QCoro::Task<bool> applyRepoEdits(QString accountName, QString displayName, QString localPath);

private:
    bool servesRepository(const Account &account) const;

    AnalyticsService &m_analytics;
    StorageService &m_storage;
    ParseService &m_parse;
    std::function<AppVersion()> m_versionSource;

    ParseUserRepositoryPtr m_userRepository;
    QString m_repositoryUrl;
    QString m_displayName;
    QString m_localPath;
    QString m_accountName;
    std::optional<Platform> m_platform;
    PlatformWebHosts m_webHosts;
    QList<Account> m_accounts;
    bool m_isPrivate = false;
    QString m_version;
    QString m_buildNumber;
};
