#pragma once

#include "core/models/account.h"
#include "core/models/korvalen_notification.h"
#include "core/models/open_tab.h"
#include "core/models/parse_repository.h"
#include "core/models/parse_user_repository.h"
#include "core/models/recent_repository.h"
#include "core/models/repository.h"
#include "core/utils/logger.h"
#include "core/viewmodels/base_view_model.h"
#include "core/viewmodels/home_prompts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class AnalyticsService;
class GitApiService;
class GitAuthService;
class ParseService;
class StorageService;

// The home window: which one repository is open (the running tutorial's or the most recently
// opened one at start), its Git account checked and renewed where it can be, opening, adding,
// closing and removing repositories, the review a repository window must show (from the
// tutorial or a tapped notification), and the accounts whose credentials need the user.
//
// The user is asked through HomePrompts, after the frame in which the need was first seen
// while the view model was not busy.
class HomeViewModel : public BaseViewModel {
    Q_OBJECT
public:
    // The tutorial the user is in the middle of: its repository, its review and the account
    // to open it with.
    struct ActiveTutorial {
        Repository repository;
        QString reviewId;
        std::optional<Account> account;
    };
    using TutorialCheck = std::function<QCoro::Task<std::optional<ActiveTutorial>>()>;

    static constexpr int kWelcomePane = 0;
    static constexpr int kAccountsPane = 1;
    static constexpr int kSettingsPane = 2;

    // The services must outlive the view model. Without a tutorial check no tutorial is
    // resumed.
    struct Services {
        ParseService &parse;
        StorageService &storage;
        GitAuthService &auth;
        GitApiService &gitApi;
        AnalyticsService &analytics;
        PlatformWebHosts webHosts;
        TutorialCheck activeTutorial;
        Logger logger;
    };

    explicit HomeViewModel(Services services, QObject *parent = nullptr);

    const std::optional<OpenTab> &currentTab() const { return m_currentTab; }
    int noTabsNavIndex() const { return m_noTabsNavIndex; }
    const QList<RecentRepository> &recentRepositories() const { return m_recentRepositories; }
    static inline const QString kRecentsLoadFailed = QStringLiteral("Failed to load recent repositories");
    // Set while the last load of the recent list failed (the list is the one before it); the
    // list loads again by itself once the backend answers.
    const std::optional<QString> &recentRepositoriesError() const { return m_recentRepositoriesError; }
    QList<Account> accountsNeedingAttention() const { return m_accountsNeedingAttention; }
    const std::optional<QString> &pendingMissingAccountName() const { return m_pendingMissingAccountName; }
    const std::optional<QString> &pendingReviewId() const { return m_pendingReviewId; }
    // The identity of the repository window: a new one is built whenever it changes.
    QString repositoryWindowKey() const;
    // The open repository's local clone ("" without one or without a row).
    QString currentLocalPath() const;
    const PlatformWebHosts &webHosts() const { return m_webHosts; }

    // --- state ---------------------------------------------------------------------------
    QCoro::Task<> initialize();
    QCoro::Task<> loadRecentRepositories();
    QCoro::Task<> openRecentRepository(RecentRepository recent);
    // Opens a repository of a host, recorded in the user's list (the user's own row of it
    // when there is one).
    // A repository being opened is shown as such (checking its account may take the host's
    // time); opening another meanwhile, from a pane, the dialog or a notification, does nothing.
    bool isOpeningRepository() const { return m_isOpeningRepository; }
    QCoro::Task<> openRepository(Repository repository, std::optional<Account> account);
    // Records and opens what the add-repository dialog gave; nothing opens when it cannot be
    // recorded.
    QCoro::Task<> addRepository(std::optional<Account> account, QString displayName, bool isLocal, QString remoteUrl,
                                QString localPath);
    QCoro::Task<bool> openRepositoryFromParseRepo(ParseRepositoryPtr repository, QString reviewId);
    bool isCurrentRepository(const ParseRepository &repository) const;
    void setPendingReviewId(std::optional<QString> reviewId);
    QCoro::Task<> closeRepository();
    QCoro::Task<> removeRepository();
    // False when the row is gone or the backend refused.
    QCoro::Task<bool> removeFromRecentList(RecentRepository recent);
    // Binds the open repository to the stored account of that name, or to none for "".
    QCoro::Task<> updateAccount(QString accountName);
    void setNoTabsNavIndex(int index);
    void trackOpenRepository();

    void dismissAccountAttention(const Account &account);
    // `renewed` replaces `original`, which was stored and is queued. A renewal that signed in
    // as another user name removes the original entry, so it is not asked about again.
    QCoro::Task<> resolveAccountCredentials(Account original, Account renewed);
    void acknowledgePendingMissingAccount();
    QCoro::Task<> resolveMissingAccount(Account account);

    // --- asking the user -----------------------------------------------------------------
    // The window's prompts; none while no window shows the view model.
    void setPrompts(HomePrompts *prompts);
    HomePrompts *prompts() const { return m_prompts; }
    // Schedules the account prompts that are due for after this frame (each once until its
    // callback ran). Runs on every change.
    void schedulePrompts();
    QCoro::Task<> showOpenRepositoryDialog();
    QCoro::Task<> handleNotificationTapped(KorvalenNotificationPtr notification);
    QCoro::Task<> promptForMissingAccount();
    QCoro::Task<> processAccountsNeedingAttention();

    // "GitHub credentials expired for ada@github.com. Update in Account settings."
    QString expiredCredentialsMessage(const Account &account) const;

    QCoro::Task<> _verifyAccount(QString accountName);
    std::optional<Account> _findAccountByName(const QList<Account> &accounts, const QString &accountName) const;

private:
    // False while another open is under way; else marks one as under way.
    bool _beginOpening();
    void _endOpening();
    // open() unless another open is under way, marked as under way until it ends however it ends.
    template <typename Open>
    QCoro::Task<> _openAlone(Open open);
    QCoro::Task<> _openRepository(Repository repository, std::optional<Account> account);
    QCoro::Task<> _openDialogResult(OpenRepositoryResult result);

    // How an existing row of the user takes the values it is opened with.
    enum class RowUpdate { bindAccount, replaceValues };
    struct RowRequest {
        std::optional<Account> account;
        QString displayName;
        QString url;
        QString localPath;
        bool isLocal = false;
        RowUpdate update = RowUpdate::bindAccount;
    };

    // The user's row of the repository, brought up to date, or a new one; null on failure.
    QCoro::Task<ParseUserRepositoryPtr> recordRepository(RowRequest request);
    // Marks the row opened and makes it the open tab; false (with a toast) when its address
    // cannot be read.
    QCoro::Task<bool> openRow(ParseUserRepositoryPtr row, std::optional<Account> account, QString shownName);
    QCoro::Task<> bindRowAccount(QString accountName);
    // After the backend came back: the recent list again, and the newest opened when the
    // launch could not open it.
    QCoro::Task<> reloadRecentRepositories();
    // An account is used for a repository only when it serves the repository's host, so its
    // token never goes to another host; otherwise none, and the user is told why.
    std::optional<Account> usableAccount(const std::optional<Account> &account, const Repository &repository,
                                         const QString &shownName);
    void warn(const QString &message);
    QString accountName(const std::optional<Account> &account) const;

    ParseService &m_parse;
    StorageService &m_storage;
    GitAuthService &m_auth;
    GitApiService &m_gitApi;
    AnalyticsService &m_analytics;
    PlatformWebHosts m_webHosts;
    TutorialCheck m_activeTutorial;
    Logger m_log;

    std::optional<OpenTab> m_currentTab;
    int m_noTabsNavIndex = kWelcomePane;
    QList<RecentRepository> m_recentRepositories;
    std::optional<QString> m_recentRepositoriesError;
    bool m_openNewestWhenLoaded = false;
    bool m_isOpeningRepository = false;
    QList<Account> m_accountsNeedingAttention;
    std::optional<QString> m_pendingMissingAccountName;
    std::optional<Platform> m_pendingMissingAccountPlatform;
    std::optional<QString> m_pendingReviewId;
    int m_pendingReviewVersion = 0;

    QPointer<HomePrompts> m_prompts;
    bool m_attentionPromptScheduled = false;
    bool m_missingAccountPromptScheduled = false;
    bool m_attentionPromptRunning = false;
};
