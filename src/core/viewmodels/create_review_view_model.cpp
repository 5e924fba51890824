/*
 * Backs the create-review dialog. loadData() reads the first pages of pull requests and commits,
 * the repository users and the agents side by side, using Operations callbacks that
 * operationsFor() binds to the services. The lists are filtered by the search text, and when the
 * current source has no match and the host has more pages, a debounced page search reads further
 * pages until something matches. The user's choices (title, commits or pull request, reviewers
 * with roles, agents) are turned by create() into one NewReview request, followed by a
 * notification to each chosen person. A generation counter lets a newer search, or the clear
 * control, stop a running one.
 */
#include "core/viewmodels/create_review_view_model.h"

#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/logger.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {

// The logger is a function-local static, so it is built on first use and shared by every call.
const Logger &log()
{
    static const Logger logger("korvalen.create_review");
    return logger;
}

// Appends the items of page whose key is in neither list nor earlier in page, keeping their order:
// with list keys {a, b} and page keys {b, c, c}, only the first c is appended. key(page.first())
// sits only inside decltype, which is never evaluated, so an empty page is allowed.
template <typename T, typename Key>
void appendNew(QList<T> &list, const QList<T> &page, Key key)
{
    QSet<decltype(key(page.first()))> known;
    for (const T &item : std::as_const(list))
        known.insert(key(item));
    for (const T &item : page) {
        if (known.contains(key(item)))
            continue;
        known.insert(key(item));
        list.append(item);
    }
}

// A null user gives an empty id, and the reviewer methods treat an empty id as matching no one.
QString objectIdOf(const KorvalenUserPtr &user)
{
    return user ? user->objectId() : QString();
}

} // namespace

// Each lambda holds the services by reference, so they must outlive the returned Operations;
// account, repository and parseRepository are captured by value. The two host calls take page and
// size in different orders, so each lambda maps its (page, pageSize) to its service's order.
CreateReviewViewModel::Operations CreateReviewViewModel::operationsFor(ParseService &parse, GitApiService &git,
                                                                       NotificationService &notifications,
                                                                       const std::optional<Account> &account,
                                                                       const Repository &repository,
                                                                       const ParseRepositoryPtr &parseRepository)
{
    Operations operations;
    operations.getPullRequests = [&git, account, repository](int page, int pageSize) {
        return git.getPullRequests(account, repository, pageSize, page);
    };
    operations.getCommits = [&git, account, repository](int page, int pageSize) {
        return git.getCommits(account, repository, page, pageSize);
    };
    operations.getRepositoryUsers = [&parse, parseRepository] { return parse.getRepositoryUsers(parseRepository); };
    operations.getAgents = [&parse] { return parse.getAgents(); };
    operations.createReview = [&parse, parseRepository](const NewReview &review) {
        return parse.createReview(review.agents, review.commitHashes, parseRepository, review.chosenUsers, review.title,
                                  review.pullNumber, review.isAuthor);
    };
    // Every notification sent through this operation has the reviewCreated type.
    operations.notify = [&notifications](QString message, ParseReviewPtr review, KorvalenUserPtr target) {
        return notifications.createNotification(std::move(message), std::move(review), std::move(target),
                                                NotificationType::reviewCreated);
    };
    operations.currentUser = [&parse] { return parse.currentUser(); };
    return operations;
}

// A missing clock falls back to the current time. The debounce timer is single-shot, so each pause
// in typing that schedules a search runs it at most once.
CreateReviewViewModel::CreateReviewViewModel(Operations operations, Clock clock, std::chrono::milliseconds searchDelay,
                                             QObject *parent)
    : BaseViewModel(parent)
    , m_operations(std::move(operations))
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    // The clock's value is turned into local time before its date is taken, so the default title
    // names the user's local day.
    m_title = defaultTitle(m_clock().toLocalTime().date());
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(searchDelay);
    connect(&m_searchDebounce, &QTimer::timeout, this, &CreateReviewViewModel::startScheduledSearch);
}

// A fixed English (US) locale keeps the month abbreviation the same on every system: the day
// without a leading zero, the short month name, then the four-digit year.
QString CreateReviewViewModel::defaultTitle(const QDate &date)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Review ") + english.toString(date, QStringLiteral("d MMM yyyy"));
}

// A null actor, or one with no displayable name, is shown as "Someone"; the title is wrapped in
// double quotes after kReviewVerb.
QString CreateReviewViewModel::notificationMessage(const KorvalenUserPtr &actor, const QString &title)
{
    const QString someone = QStringLiteral("Someone");
    const QString name = actor ? actor->nameForDisplay(someone) : someone;
    return name + kReviewVerb + QLatin1Char('"') + title + QLatin1Char('"');
}

// Any value outside the four listed roles gives an empty label.
QString CreateReviewViewModel::roleLabel(ReviewUserRole role)
{
    switch (role) {
    case ReviewUserRole::author:
        return QStringLiteral("Author");
    case ReviewUserRole::owner:
        return QStringLiteral("Owner");
    case ReviewUserRole::reviewer:
        return QStringLiteral("Reviewer");
    case ReviewUserRole::observer:
        return QStringLiteral("Observer");
    }
    return {};
}

// Unlike notificationMessage, the fallback here is an empty string, and a null user also gives an
// empty string.
QString CreateReviewViewModel::nameOf(const KorvalenUserPtr &user)
{
    return user ? user->nameForDisplay(QString()) : QString();
}

// --- loading -----------------------------------------------------------------------------

QCoro::Task<> CreateReviewViewModel::loadData()
{
    // self is checked after the awaits, so nothing is written once the view model is gone;
    // m_isLoading stays true until all four loads have ended, in whatever order they finish.
    const auto self = guard(this);
    m_isLoading = true;
    notifyListeners();
    // Started together; each absorbs its own failure.
    QCoro::Task<> pullRequests = loadFirstPage(&CreateReviewViewModel::m_pullRequests, m_operations.getPullRequests,
                                               kPullRequestPageSize, QStringLiteral("pull requests"));
    QCoro::Task<> commits = loadFirstPage(&CreateReviewViewModel::m_commits, m_operations.getCommits, kCommitPageSize,
                                          QStringLiteral("commits"));
    QCoro::Task<> reviewers = loadRows(&CreateReviewViewModel::m_repositoryUsers, m_operations.getRepositoryUsers,
                                       QStringLiteral("reviewers"));
    QCoro::Task<> agents = loadRows(&CreateReviewViewModel::m_agents, m_operations.getAgents, QStringLiteral("agents"));
    co_await std::move(pullRequests);
    co_await std::move(commits);
    co_await std::move(reviewers);
    co_await std::move(agents);
    if (!self)
        co_return;
    m_isLoading = false;
    notifyListeners();
}

// Reads page 1 into one of the two host lists. When read is unset or fails, the list keeps its
// previous items, page and hasMore.
template <typename T>
QCoro::Task<> CreateReviewViewModel::loadFirstPage(HostList<T> CreateReviewViewModel::*list, PageReader<T> read,
                                                   int pageSize, QString what)
{
    const auto self = guard(this);
    std::optional<QList<T>> page;
    try {
        if (read) {
            QCoro::Task<QList<T>> reading = read(1, pageSize);
            QList<T> loaded = co_await std::move(reading);
            page = std::move(loaded);
        }
    } catch (const std::exception &error) {
        log().warning(QStringLiteral("Failed to load %1: %2").arg(what, QString::fromUtf8(error.what())));
    }
    // A failed first page is not counted as loaded, so a search asks for it again.
    if (!self || !page)
        co_return;
    HostList<T> &target = this->*list;
    target.items = *page;
    target.page = 1;
    // A full page is taken to mean there may be more: with a page size of 30, 30 rows set hasMore
    // and 12 clear it. An exactly full last page costs one extra empty read later, which
    // loadMoreForSearch ends by clearing hasMore.
    target.hasMore = page->size() >= pageSize;
}

// Unlike loadFirstPage, a failure or an unset read still writes: the list becomes empty.
template <typename T>
QCoro::Task<> CreateReviewViewModel::loadRows(QList<T> CreateReviewViewModel::*list,
                                              std::function<QCoro::Task<QList<T>>()> read, QString what)
{
    const auto self = guard(this);
    QList<T> rows;
    try {
        if (read) {
            QCoro::Task<QList<T>> reading = read();
            rows = co_await std::move(reading);
        }
    } catch (const std::exception &error) {
        log().warning(QStringLiteral("Failed to load %1: %2").arg(what, QString::fromUtf8(error.what())));
    }
    if (self)
        this->*list = rows;
}

// --- filter and page search --------------------------------------------------------------

bool CreateReviewViewModel::matches(const QString &text) const
{
    // A case-insensitive substring test; an empty search text matches everything.
    return text.toLower().contains(m_searchText.toLower());
}

// Pull requests are matched on their title; filteredCommits below matches on the commit message.
QList<PullRequest> CreateReviewViewModel::filteredPullRequests() const
{
    if (m_searchText.isEmpty())
        return m_pullRequests.items;
    QList<PullRequest> result;
    for (const PullRequest &pullRequest : m_pullRequests.items) {
        if (matches(pullRequest.title))
            result.append(pullRequest);
    }
    return result;
}

QList<Commit> CreateReviewViewModel::filteredCommits() const
{
    if (m_searchText.isEmpty())
        return m_commits.items;
    QList<Commit> result;
    for (const Commit &commit : m_commits.items) {
        if (matches(commit.message))
            result.append(commit);
    }
    return result;
}

CreateReviewViewModel::ListFooter CreateReviewViewModel::listFooter() const
{
    // A running page search outranks the no-match footer, which shows only for non-empty search
    // text when the current source has no match.
    if (m_isSearchingMore)
        return ListFooter::searching;
    return !anyMatch() && !m_searchText.isEmpty() ? ListFooter::noMatch : ListFooter::none;
}

// Each keystroke stops the pending timer, so the search fires only after the delay passes without
// typing. Whitespace-only text never schedules one, and a search is scheduled only when the
// current source has no match and the host reports more pages. The generation is not bumped here,
// so a search already running goes on and tests the new text.
void CreateReviewViewModel::setSearchText(const QString &text)
{
    m_searchText = text;
    m_searchDebounce.stop();
    notifyListeners();
    if (text.trimmed().isEmpty())
        return;
    const bool hasMore = m_commitSource == CommitSource::commits ? m_commits.hasMore : m_pullRequests.hasMore;
    if (!anyMatch() && hasMore)
        m_searchDebounce.start();
}

void CreateReviewViewModel::clearSearch()
{
    m_searchText.clear();
    m_searchDebounce.stop();
    // A running page search sees the newer number and stops at its next page.
    ++m_searchGeneration;
    m_isSearchingMore = false;
    notifyListeners();
}

// Runs when the debounce timer fires and searches whichever source is current at that moment.
// Commits are told apart by sha and pull requests by number, so a row that shows up on two pages
// is kept once.
void CreateReviewViewModel::startScheduledSearch()
{
    if (m_commitSource == CommitSource::commits) {
        startDetached(loadMoreForSearch(
                          &CreateReviewViewModel::m_commits, m_operations.getCommits, kCommitPageSize,
                          [](const Commit &commit) { return commit.sha; }, QStringLiteral("commits")),
                      QStringLiteral("Searching commits"), log());
    } else {
        startDetached(loadMoreForSearch(
                          &CreateReviewViewModel::m_pullRequests, m_operations.getPullRequests, kPullRequestPageSize,
                          [](const PullRequest &pullRequest) { return pullRequest.number; },
                          QStringLiteral("pull requests")),
                      QStringLiteral("Searching pull requests"), log());
    }
}

bool CreateReviewViewModel::anyMatch() const
{
    // Only the current source counts; a match in the other list does not stop a search.
    return m_commitSource == CommitSource::commits ? !filteredCommits().isEmpty() : !filteredPullRequests().isEmpty();
}

// Taking a new generation makes any earlier search stop after its next read. Each round reads the
// page after the last one stored, for at most kMaxSearchPages rounds, and ends early on an empty
// page, a short page, or once anything matches. With page 1 stored and a size of 30, round one
// reads page 2; if its 30 rows hold no match, page 3 is read; if that has 10 rows, hasMore is
// cleared and the loop ends.
template <typename T, typename Key>
QCoro::Task<> CreateReviewViewModel::loadMoreForSearch(HostList<T> CreateReviewViewModel::*list, PageReader<T> read,
                                                       int pageSize, Key key, QString what)
{
    const auto self = guard(this);
    const quint64 generation = ++m_searchGeneration;
    m_isSearchingMore = true;
    notifyListeners();
    try {
        for (int round = 0; round < kMaxSearchPages && read; ++round) {
            // The page is read from the list each round, because target.page advances after each
            // successful read.
            const int page = (this->*list).page + 1;
            QCoro::Task<QList<T>> reading = read(page, pageSize);
            const QList<T> loaded = co_await std::move(reading);
            // Closed, or a newer search or the clear control took over.
            if (!self || m_searchGeneration != generation)
                co_return;
            HostList<T> &target = this->*list;
            // The page number advances even for an empty page, so a later search does not ask for
            // it again.
            target.page = page;
            if (loaded.isEmpty()) {
                target.hasMore = false;
                break;
            }
            appendNew(target.items, loaded, key);
            // Listeners are told after every page, so rows appear while the search goes on.
            notifyListeners();
            if (loaded.size() < pageSize) {
                target.hasMore = false;
                break;
            }
            if (anyMatch())
                break;
        }
    } catch (const std::exception &error) {
        // What was loaded stays; the search just ends.
        log().warning(QStringLiteral("Failed to load more %1: %2").arg(what, QString::fromUtf8(error.what())));
    }
    // A search that was overtaken leaves m_isSearchingMore to the one that replaced it; a failed
    // read ends here with the flag cleared and the page number unchanged.
    if (!self || m_searchGeneration != generation)
        co_return;
    m_isSearchingMore = false;
    notifyListeners();
}

// --- choices -----------------------------------------------------------------------------

void CreateReviewViewModel::setTitle(const QString &title)
{
    // An unchanged title sends no notification.
    if (m_title == title)
        return;
    m_title = title;
    notifyListeners();
}

// Switching to code author demotes any chosen author to reviewer; switching back does not restore
// them.
void CreateReviewViewModel::setCodeAuthor(bool isCodeAuthor)
{
    m_isCodeAuthor = isCodeAuthor;
    if (isCodeAuthor) {
        // Only one author: the user who wrote the code.
        for (auto &chosen : m_selectedReviewers) {
            if (chosen.second == ReviewUserRole::author)
                chosen.second = ReviewUserRole::reviewer;
        }
    }
    notifyListeners();
}

void CreateReviewViewModel::setCommitSource(CommitSource source)
{
    m_commitSource = source;
    notifyListeners();
}

void CreateReviewViewModel::setSelectedTab(int tab)
{
    // Clamped to 0..2, so 5 gives 2 and -1 gives 0.
    m_selectedTab = qBound(0, tab, 2);
    notifyListeners();
}

void CreateReviewViewModel::selectPullRequest(const PullRequest &pullRequest)
{
    // The pull request and the ticked commits are kept apart; create() uses only the set that
    // matches the current source.
    m_selectedPullRequest = pullRequest;
    notifyListeners();
}

bool CreateReviewViewModel::isCommitTicked(const QString &sha) const
{
    return std::any_of(m_selectedCommits.cbegin(), m_selectedCommits.cend(),
                       [&sha](const Commit &commit) { return commit.sha == sha; });
}

void CreateReviewViewModel::setCommitTicked(const Commit &commit, bool ticked)
{
    // Removing by sha before appending prevents duplicates. Re-ticking moves the commit to the
    // end, and this order is the order of commitHashes in create().
    m_selectedCommits.removeIf([&commit](const Commit &chosen) { return chosen.sha == commit.sha; });
    if (ticked)
        m_selectedCommits.append(commit);
    notifyListeners();
}

bool CreateReviewViewModel::isReviewerTicked(const KorvalenUserPtr &user) const
{
    return roleOf(user).has_value();
}

std::optional<ReviewUserRole> CreateReviewViewModel::roleOf(const KorvalenUserPtr &user) const
{
    // The first entry with the same non-empty object id decides the role; a user without an id has
    // none.
    const QString id = objectIdOf(user);
    for (const auto &chosen : m_selectedReviewers) {
        if (!id.isEmpty() && objectIdOf(chosen.first) == id)
            return chosen.second;
    }
    return std::nullopt;
}

void CreateReviewViewModel::setReviewerTicked(const KorvalenUserPtr &user, bool ticked)
{
    const QString id = objectIdOf(user);
    // A user without an object id can never be chosen, and the call sends no notification.
    if (id.isEmpty())
        return;
    const bool wasTicked = isReviewerTicked(user);
    // A newly ticked user starts as reviewer; ticking someone already chosen keeps their role.
    if (ticked && !wasTicked)
        m_selectedReviewers.append({user, ReviewUserRole::reviewer});
    else if (!ticked)
        m_selectedReviewers.removeIf([&id](const auto &chosen) { return objectIdOf(chosen.first) == id; });
    notifyListeners();
}

void CreateReviewViewModel::setReviewerRole(const KorvalenUserPtr &user, ReviewUserRole role)
{
    // Roles not offered right now are refused, so no one can be made author while the current user
    // is the code author.
    if (!availableRoles().contains(role))
        return;
    const QString id = objectIdOf(user);
    for (auto &chosen : m_selectedReviewers) {
        if (!id.isEmpty() && objectIdOf(chosen.first) == id)
            chosen.second = role;
    }
    notifyListeners();
}

QList<ReviewUserRole> CreateReviewViewModel::availableRoles() const
{
    QList<ReviewUserRole> roles{ReviewUserRole::reviewer, ReviewUserRole::observer};
    // Author is offered only when the current user did not write the code.
    if (!m_isCodeAuthor)
        roles.append(ReviewUserRole::author);
    return roles;
}

bool CreateReviewViewModel::isAgentTicked(const ParseAgentPtr &agent) const
{
    // Agents are compared by object id. A null agent is never ticked, and setAgentTicked never
    // stores one, so chosen is never null.
    return agent
        && std::any_of(m_selectedAgents.cbegin(), m_selectedAgents.cend(),
                       [&agent](const ParseAgentPtr &chosen) { return chosen->objectId() == agent->objectId(); });
}

void CreateReviewViewModel::setAgentTicked(const ParseAgentPtr &agent, bool ticked)
{
    if (!agent)
        return;
    // Removing before appending keeps one entry per agent id, ordered by the last time it was
    // ticked.
    m_selectedAgents.removeIf(
        [&agent](const ParseAgentPtr &chosen) { return chosen->objectId() == agent->objectId(); });
    if (ticked)
        m_selectedAgents.append(agent);
    notifyListeners();
}

bool CreateReviewViewModel::isValid() const
{
    if (m_title.trimmed().isEmpty())
        return false;
    // Only the current source's choice is checked: a pull request for pr, at least one ticked
    // commit for commits.
    return m_commitSource == CommitSource::pr ? m_selectedPullRequest.has_value() : !m_selectedCommits.isEmpty();
}

// --- create ------------------------------------------------------------------------------

QCoro::Task<ParseReviewPtr> CreateReviewViewModel::create()
{
    // Returns a null review, without touching any state, when canCreate() refuses or no
    // createReview operation is set.
    if (!canCreate() || !m_operations.createReview)
        co_return {};
    const auto self = guard(this);
    m_isCreating = true;
    notifyListeners();

    NewReview request;
    request.agents = m_selectedAgents;
    if (m_commitSource == CommitSource::commits) {
        for (const Commit &commit : std::as_const(m_selectedCommits))
            request.commitHashes.append(commit.sha);
    } else {
        request.pullNumber = m_selectedPullRequest->number;
    }
    request.chosenUsers = m_selectedReviewers;
    // The title is sent trimmed, and the same trimmed text goes into the notification message.
    request.title = m_title.trimmed();
    request.isAuthor = m_isCodeAuthor;
    // The notifications below use these copies: once the review exists they go out even when
    // this model went away meanwhile.
    const Operations operations = m_operations;
    const ChosenUsers people = m_selectedReviewers;
    const QString title = request.title;

    ParseReviewPtr review;
    try {
        QCoro::Task<ParseReviewPtr> saving = operations.createReview(std::move(request));
        ParseReviewPtr saved = co_await std::move(saving);
        review = std::move(saved);
    } catch (const std::exception &error) {
        log().warning(QStringLiteral("Failed to create a review: ") + QString::fromUtf8(error.what()));
    }
    // A thrown error and a null result are treated alike; the creating flag is reset only when the
    // model still exists.
    if (!review) {
        if (self) {
            m_isCreating = false;
            notifyListeners();
        }
        co_return {};
    }

    // The acting user is read after the review exists; without a currentUser operation the message
    // names "Someone".
    const KorvalenUserPtr actor = operations.currentUser ? operations.currentUser() : KorvalenUserPtr();
    const QString message = notificationMessage(actor, title);
    // Each chosen person is notified in turn, one awaited call after another, whatever their role.
    // Without a notify operation no one is told, but the review is still returned.
    for (const auto &chosen : people) {
        if (!operations.notify)
            break;
        try {
            QCoro::Task<KorvalenNotificationPtr> sending = operations.notify(message, review, chosen.first);
            co_await std::move(sending);
        } catch (const std::exception &error) {
            // One person not told does not keep the others from being told.
            log().warning(QStringLiteral("Failed to notify a reviewer: ") + QString::fromUtf8(error.what()));
        }
    }
    // The created review is returned even when the view model went away during the notifications.
    if (self) {
        m_isCreating = false;
        notifyListeners();
    }
    co_return review;
}
