/*
 * Backs the welcome pane: it checks the account store, lists a chosen account's repositories
 * newest first, starts the tutorial and formats relative times. A generation counter ties each
 * repository listing to the latest request or clear, so an older listing that finishes late is
 * dropped. retry repeats whichever load applies, chosen by whether an account is connected.
 * Starting the tutorial keeps its own flag and error, apart from the base's busy and error state.
 */
#include "core/viewmodels/welcome_view_model.h"

#include "core/errors/exception.h"
#include "core/services/git_api_service.h"
#include "core/services/storage_service.h"
#include "core/services/tutorial_exception.h"
#include "core/services/tutorial_service.h"

#include <QPointer>
#include <algorithm>

namespace {

QString ago(qint64 count, const QString &unit)
{
    // For example, ago(1, "day") gives "1 day ago" and ago(3, "day") gives "3 days ago".
    return count == 1 ? QStringLiteral("1 %1 ago").arg(unit) : QStringLiteral("%1 %2s ago").arg(count).arg(unit);
}

// Newest first; a repository without an update time after every one with a time.
bool newerFirst(const Repository &a, const Repository &b)
{
    // When either time is missing, a comes first only if it has a time and b has none; two missing
    // times compare equal, and stable_sort keeps their order.
    if (!a.updatedAt || !b.updatedAt)
        return a.updatedAt.has_value() && !b.updatedAt.has_value();
    return *a.updatedAt > *b.updatedAt;
}

} // namespace

WelcomeViewModel::WelcomeViewModel(GitApiService &git, StorageService &storage, TutorialService &tutorial,
                                   QObject *parent)
    : BaseViewModel(parent)
    , m_git(git)
    , m_storage(storage)
    , m_tutorial(tutorial)
{}

QCoro::Task<> WelcomeViewModel::loadAccounts()
{
    // The pane may close while the store is read: after each wait, nothing is touched then.
    const auto self = guard(this);
    setBusy(true);
    clearError();
    QString failure;
    try {
        // Nothing on the pane depends on the accounts; reading them tells a broken store early.
        const QList<Account> accounts = co_await m_storage.getAccounts();
        Q_UNUSED(accounts);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        notifyListeners();
    else
        setError(failure);
    setBusy(false);
}

QCoro::Task<> WelcomeViewModel::loadRepositoriesForAccount(Account account)
{
    const auto self = guard(this);
    // Each call takes a new number; a later call or clearConnectedAccount raises it and makes this
    // listing stale.
    const quint64 generation = ++m_accountGeneration;
    setBusy(true);
    clearError();
    // Set before the wait, so retry lists this account again even when the listing fails.
    m_connectedAccount = account;
    QString failure;
    QList<Repository> repositories;
    try {
        repositories = co_await m_git.getRepositories(account);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // A stale listing returns without touching busy or error, which the newer request now owns.
    if (!self || generation != m_accountGeneration)
        co_return;
    if (failure.isEmpty()) {
        std::stable_sort(repositories.begin(), repositories.end(), newerFirst);
        m_repositories = repositories;
        notifyListeners();
    } else {
        setError(failure);
    }
    setBusy(false);
}

void WelcomeViewModel::clearConnectedAccount()
{
    // Raising the generation makes any listing still in flight drop its result.
    ++m_accountGeneration;
    m_connectedAccount.reset();
    m_repositories.clear();
    // A listing still under way for the account no longer matters.
    setBusy(false);
    notifyListeners();
}

QCoro::Task<> WelcomeViewModel::retry()
{
    if (m_connectedAccount) {
        const Account account = *m_connectedAccount;
        co_await loadRepositoriesForAccount(account);
    } else {
        co_await loadAccounts();
    }
}

QCoro::Task<std::optional<TutorialStartResult>> WelcomeViewModel::startTutorial()
{
    const auto self = guard(this);
    m_isStartingTutorial = true;
    m_tutorialError.reset();
    notifyListeners();
    std::optional<TutorialStartResult> result;
    std::optional<QString> failure;
    try {
        result = co_await m_tutorial.startTutorial();
    } catch (const TutorialException &error) {
        // A tutorial error shows its own message; any other exception gets StartFailedPrefix in
        // front.
        failure = error.message();
    } catch (const std::exception &error) {
        failure = StartFailedPrefix + errorText(error);
    }
    // The result still goes to the caller when the model is gone.
    if (!self)
        co_return result;
    m_tutorialError = failure;
    m_isStartingTutorial = false;
    notifyListeners();
    co_return result;
}

QString WelcomeViewModel::formatRelativeTime(const QDateTime &time, const QDateTime &now)
{
    // For a future time secsTo is negative, so every division gives zero or less and the result is
    // "just now".
    const qint64 seconds = time.secsTo(now);
    // Integer division truncates: 366 days gives "1 year ago", while exactly 365 days falls to
    // months as 365 / 30 = 12, "12 months ago"; 30 days stays "30 days ago".
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60;
    if (days > 365)
        return ago(days / 365, QStringLiteral("year"));
    if (days > 30)
        return ago(days / 30, QStringLiteral("month"));
    if (days >= 1)
        return ago(days, QStringLiteral("day"));
    if (hours >= 1)
        return ago(hours, QStringLiteral("hour"));
    // Under 60 seconds gives "just now"; 90 seconds gives 90 / 60 = 1, "1 minute ago".
    if (minutes < 1)
        return QStringLiteral("just now");
    return ago(minutes, QStringLiteral("minute"));
}
