#pragma once

#include "core/models/account.h"
#include "core/models/open_repository_result.h"
#include "core/models/recent_repository.h"
#include "core/models/repository.h"
#include "core/viewmodels/base_view_model.h"

#include <QDateTime>
#include <QList>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

// The rows of the open-repository dialog: the recent repositories under their heading (none
// without recents), then per platform with a stored account (GitHub, Bitbucket, GitLab) that
// account's repositories at the host, without those already among the recents.
class OpenRepositoryViewModel : public BaseViewModel {
    Q_OBJECT
public:
    using FetchRepositories = std::function<QCoro::Task<QList<Repository>>(Account)>;
    // Takes a recent off the user's list; false when the backend refused.
    using RemoveRecent = std::function<QCoro::Task<bool>(RecentRepository)>;

    enum class ItemType { recentHeader, recentItem, platformHeader, platformItem, platformLoading };
    struct Item {
        ItemType type = ItemType::recentHeader;
        QString header;
        std::optional<RecentRepository> recent;
        std::optional<Repository> repository;
        std::optional<Account> account;
    };

    static inline const QString kRemoveFailed = QStringLiteral("Failed to remove the repository from the recent list");

    OpenRepositoryViewModel(QList<RecentRepository> recentRepositories, QList<Account> accounts,
                            FetchRepositories fetchRepositories, RemoveRecent onRemoveRecent,
                            QObject *parent = nullptr);

    // Starts the fetches of the platforms' lists, side by side and not awaited.
    void start();

    const QList<RecentRepository> &recentRepositories() const { return m_recentRepositories; }
    const QList<Account> &accounts() const { return m_accounts; }
    bool isLoading(Platform platform) const;

    int totalItemCount() const;
    Item itemAt(int index) const;
    QList<Repository> filteredRepos(const QList<Repository> &list) const;

    // Takes the row off the recent list once the caller has removed it; a refusal keeps it
    // and becomes the error.
    QCoro::Task<> removeRecent(RecentRepository recent);

    static QString normalizeUrl(const QString &url);
    // "Today", "Yesterday", "<n> days ago", else the date; a future time reads "Today".
    static QString formatDate(const std::optional<QDateTime> &time, const QDateTime &now);

private:
    struct PlatformList {
        std::optional<Account> account;
        std::optional<QList<Repository>> repositories;
        bool loading = false;
    };
    static int indexOf(Platform platform) { return static_cast<int>(platform); }
    QCoro::Task<> fetchRepos(Account account);
    QList<Item> items() const;

    QList<RecentRepository> m_recentRepositories;
    QList<Account> m_accounts;
    FetchRepositories m_fetchRepositories;
    RemoveRecent m_onRemoveRecent;
    PlatformList m_platforms[3];
};
