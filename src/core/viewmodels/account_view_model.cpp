/*
 * Holds the signed-in user and the stored Git accounts for an account screen. Loads go through
 * runBusy, which turns busy on, clears the error, sets it on failure and notifies listeners once.
 * Each step after an await checks a guard, so nothing is written to a view model that was
 * destroyed meanwhile. Deleting an account rewrites the stored list. Logout unsubscribes, signs
 * out and shows the login route whatever fails.
 */
#include "core/viewmodels/account_view_model.h"

#include "core/errors/exception.h"
#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/storage_service.h"

#include <QPointer>
#include <parse/parse_client.h>

#include <exception>

namespace {

// Rethrows the captured failure to read its text: an Exception gives its own toString, and another
// standard exception gives its what() after a prefix.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &exception) {
        return exception.toString();
    } catch (const std::exception &exception) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Exception: unknown failure");
    }
}

// Reuses the pointer when it already is a KorvalenUser. Otherwise it builds a new one from the
// user's JSON and copies the session token across as well.
KorvalenUserPtr asKorvalenUser(const parse::UserPtr &user)
{
    if (!user)
        return {};
    if (auto typed = std::dynamic_pointer_cast<KorvalenUser>(user))
        return typed;
    auto typed = std::make_shared<KorvalenUser>();
    typed->setFromJson(user->toJson());
    typed->setSessionToken(user->sessionToken());
    return typed;
}

} // namespace

AccountViewModel::AccountViewModel(NavigationService &navigation, ParseService &parse, StorageService &storage,
                                   NotificationService *notifications, PlatformWebHosts hosts, QObject *parent)
    : BaseViewModel(parent)
    , m_navigation(navigation)
    , m_parse(parse)
    , m_storage(storage)
    , m_notifications(notifications)
    , m_hosts(std::move(hosts))
{}

QString AccountViewModel::email() const
{
    return m_user ? m_user->email().value_or(QString()) : QString();
}

QString AccountViewModel::username() const
{
    return m_user ? m_user->displayName() : QString();
}

std::optional<QString> AccountViewModel::avatarUrl() const
{
    if (!m_user)
        return std::nullopt;
    const std::optional<QUrl> url = m_user->avatarUrl();
    if (!url)
        return std::nullopt;
    return url->toString();
}

QCoro::Task<> AccountViewModel::fetchUser()
{
    // The pane may close while the user is fetched.
    const auto self = guard(this);
    KorvalenUserPtr user = m_parse.currentUser();
    // A user is fetched again only when one is signed in and a client exists; otherwise the
    // current user, possibly empty, is kept as it is.
    if (user && m_parse.client()) {
        const auto fetched = co_await m_parse.client()->fetchCurrentUser();
        if (!self)
            co_return;
        // A successful fetch with no user keeps the local one. A failed fetch throws, which leaves
        // m_user unchanged.
        if (fetched.ok() && fetched.value())
            user = asKorvalenUser(fetched.value());
        else if (!fetched.ok())
            throw Exception(fetched.error().message);
    }
    m_user = user;
}

QCoro::Task<> AccountViewModel::runBusy(bool withAccounts)
{
    const auto self = guard(this);
    setBusy(true);
    clearError();
    // The failure is held rather than rethrown, so a live view model always gets its error set,
    // its listeners notified and busy turned off.
    std::exception_ptr failure;
    try {
        if (withAccounts) {
            QList<Account> accounts = co_await m_storage.getAccounts();
            if (!self)
                co_return;
            m_accounts = std::move(accounts);
        }
        co_await fetchUser();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failureText(failure));
    notifyListeners();
    setBusy(false);
}

QCoro::Task<> AccountViewModel::initialize()
{
    co_await runBusy(true);
}

QCoro::Task<> AccountViewModel::loadUser()
{
    co_await runBusy(false);
}

QCoro::Task<> AccountViewModel::loadAccounts()
{
    const auto self = guard(this);
    QList<Account> accounts = co_await m_storage.getAccounts();
    if (!self)
        co_return;
    m_accounts = std::move(accounts);
    notifyListeners();
}

QCoro::Task<> AccountViewModel::deleteAccount(Account account)
{
    const auto self = guard(this);
    // Accounts are matched by this name, so every stored entry with the same name is removed, not
    // only the one passed in.
    const QString name = account.getAccountName(m_hosts);
    QList<Account> stored = co_await m_storage.getAccounts();
    if (!self)
        co_return;
    stored.removeIf([this, &name](const Account &entry) { return entry.getAccountName(m_hosts) == name; });
    co_await m_storage.saveAccounts(stored);
    if (!self)
        co_return;
    m_accounts = std::move(stored);
    notifyListeners();
}

QCoro::Task<> AccountViewModel::logout()
{
    // Neither a failed unsubscription nor an unreachable server keeps the user signed in:
    // the session here is forgotten in every case, and the sign-in screen shows even when this
    // screen is gone by then.
    NavigationService &navigation = m_navigation;
    ParseService &parse = m_parse;
    if (m_notifications) {
        try {
            // A failure here is swallowed, so the sign-out and navigation still happen.
            co_await m_notifications->unsubscribe();
        } catch (...) {}
    }
    try {
        co_await parse.logout();
    } catch (...) {}
    navigation.clearStackAndShow(QString(AppRoutes::login));
}
