/*
 * Builds the flat row list of the open-repository dialog from the recent repositories and one slot
 * per platform, indexed by the Platform value. The constructor takes each platform's first
 * account. start launches one fetch per such account, and each fetch sets its own slot's loading
 * flag and repositories. items() rebuilds every row from these slots on each call, so
 * totalItemCount and itemAt each recompute the whole list. removeRecent drops a recent locally
 * only after the caller's callback reports success.
 */
#include "core/viewmodels/open_repository_view_model.h"

#include "core/utils/date_formatter.h"

#include <QPointer>
#include <QSet>

namespace {

// This one order is used both for starting the fetches and for laying out the platform sections.
constexpr Platform kPlatformOrder[] = {Platform::github, Platform::bitbucket, Platform::gitlab};

} // namespace

OpenRepositoryViewModel::OpenRepositoryViewModel(QList<RecentRepository> recentRepositories, QList<Account> accounts,
                                                 FetchRepositories fetchRepositories, RemoveRecent onRemoveRecent,
                                                 QObject *parent)
    : BaseViewModel(parent)
    , m_recentRepositories(std::move(recentRepositories))
    , m_accounts(std::move(accounts))
    , m_fetchRepositories(std::move(fetchRepositories))
    , m_onRemoveRecent(std::move(onRemoveRecent))
{
    for (const Account &account : m_accounts) {
        // The first account of a platform wins. Later accounts of the same platform never get a
        // slot.
        PlatformList &list = m_platforms[indexOf(account.platform)];
        if (!list.account)
            list.account = account;
    }
}

void OpenRepositoryViewModel::start()
{
    for (Platform platform : kPlatformOrder) {
        // Platforms without an account are never fetched.
        if (const auto &account = m_platforms[indexOf(platform)].account)
            fetchRepos(*account);
    }
}

bool OpenRepositoryViewModel::isLoading(Platform platform) const
{
    return m_platforms[indexOf(platform)].loading;
}

QCoro::Task<> OpenRepositoryViewModel::fetchRepos(Account account)
{
    // self is checked after the await, so a view model destroyed during the fetch is not touched.
    const auto self = guard(this);
    const int index = indexOf(account.platform);
    // The slot is marked loading and listeners are told before the await, so the section shows its
    // loading row at once.
    m_platforms[index].loading = true;
    notifyListeners();
    QList<Repository> repositories;
    try {
        // Without a fetcher, the slot ends with an empty list, showing its heading and no rows.
        if (m_fetchRepositories)
            repositories = co_await m_fetchRepositories(account);
    } catch (...) {
        // A platform whose list cannot be fetched shows its heading and no rows.
        repositories.clear();
    }
    if (!self)
        co_return;
    // The slot is written even when the list is empty, which also clears the loading row.
    m_platforms[index].repositories = repositories;
    m_platforms[index].loading = false;
    notifyListeners();
}

QList<Repository> OpenRepositoryViewModel::filteredRepos(const QList<Repository> &list) const
{
    // The set is rebuilt on every call from the current recents, so a removed recent stops hiding
    // its repository.
    QSet<QString> recentUrls;
    for (const RecentRepository &recent : m_recentRepositories)
        recentUrls.insert(normalizeUrl(recent.url));
    QList<Repository> result;
    for (const Repository &repository : list) {
        if (!recentUrls.contains(normalizeUrl(repository.url)))
            result.append(repository);
    }
    return result;
}

QList<OpenRepositoryViewModel::Item> OpenRepositoryViewModel::items() const
{
    QList<Item> rows;
    // A heading with nothing under it reads as a list that failed to load.
    if (!m_recentRepositories.isEmpty())
        rows.append({ItemType::recentHeader, QStringLiteral("Recent"), {}, {}, {}});
    for (const RecentRepository &recent : m_recentRepositories)
        rows.append({ItemType::recentItem, {}, recent, {}, {}});
    for (Platform platform : kPlatformOrder) {
        const PlatformList &list = m_platforms[indexOf(platform)];
        // A platform without an account gets no heading at all.
        if (!list.account)
            continue;
        rows.append({ItemType::platformHeader, platformDisplayName(platform), {}, {}, list.account});
        // While loading, the section shows a single loading row in place of its repositories.
        if (list.loading) {
            rows.append({ItemType::platformLoading, {}, {}, {}, list.account});
            continue;
        }
        // A slot that was never fetched has no list. value_or gives it the heading and no rows.
        for (const Repository &repository : filteredRepos(list.repositories.value_or(QList<Repository>())))
            rows.append({ItemType::platformItem, {}, {}, repository, list.account});
    }
    return rows;
}

int OpenRepositoryViewModel::totalItemCount() const
{
    // The count builds the whole row list to get its size.
    return static_cast<int>(items().size());
}

OpenRepositoryViewModel::Item OpenRepositoryViewModel::itemAt(int index) const
{
    const QList<Item> rows = items();
    // An index out of range gives a default Item: a recentHeader with no text.
    return index >= 0 && index < rows.size() ? rows.at(index) : Item{};
}

QCoro::Task<> OpenRepositoryViewModel::removeRecent(RecentRepository recent)
{
    const auto self = guard(this);
    bool removed = false;
    try {
        if (m_onRemoveRecent)
            removed = co_await m_onRemoveRecent(recent);
    } catch (...) {
        // An exception is handled the same way as a refusal.
        removed = false;
    }
    if (!self)
        co_return;
    // A refusal keeps the row and sets kRemoveFailed as the error.
    if (!removed) {
        setError(kRemoveFailed);
        co_return;
    }
    // Entries are matched by id, not by URL, and every entry with that id is removed.
    m_recentRepositories.removeIf([&recent](const RecentRepository &entry) { return entry.id == recent.id; });
    clearError();
}

QString OpenRepositoryViewModel::normalizeUrl(const QString &url)
{
    QString result = url.toLower().trimmed();
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    if (result.endsWith(QLatin1String(".git")))
        result.chop(4);
    return result;
}

QString OpenRepositoryViewModel::formatDate(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid())
        return {};
    // Integer division truncates toward zero. For example, 23 hours gives 0 ("Today"), 47 hours
    // gives 1 ("Yesterday") and 3.5 days gives 3. A future time is negative, which also gives
    // "Today".
    const qint64 days = time->secsTo(now) / (24 * 60 * 60);
    if (days <= 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QString::number(days) + QStringLiteral(" days ago");
    // Seven days or more falls back to the full date.
    return DateFormatter::formatDate(*time);
}
