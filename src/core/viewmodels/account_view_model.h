#pragma once

#include "core/models/account.h"
#include "core/models/korvalen_user.h"
#include "core/viewmodels/base_view_model.h"

#include <QList>
#include <qcoro/qcorotask.h>
#include <optional>

class NavigationService;
class NotificationService;
class ParseService;
class StorageService;

// The Accounts pane: the Git accounts stored on this machine and the signed-in backend user.
class AccountViewModel : public BaseViewModel {
    Q_OBJECT
public:
    AccountViewModel(NavigationService &navigation, ParseService &parse, StorageService &storage,
                     NotificationService *notifications, PlatformWebHosts hosts = {}, QObject *parent = nullptr);

    const QList<Account> &accounts() const { return m_accounts; }
    const KorvalenUserPtr &user() const { return m_user; }
    QString email() const;
    // The display name (the pane shows it as the user's name).
    QString username() const;
    std::optional<QString> avatarUrl() const;

    // Replaces the user as last fetched (a user shown before any fetch).
    void setUser(KorvalenUserPtr user)
    {
        m_user = std::move(user);
        notifyListeners();
    }

    QCoro::Task<> initialize();
    QCoro::Task<> loadUser();
    QCoro::Task<> loadAccounts();
    // Reads the stored list again and writes it back without the account of that name, so
    // accounts added or renewed elsewhere in the meantime are kept.
    QCoro::Task<> deleteAccount(Account account);
    // Stops the notifications, signs out (the session here is forgotten even when the
    // server cannot be reached) and shows the sign-in page.
    QCoro::Task<> logout();

private:
    QCoro::Task<> fetchUser();
    // Busy while the user (and with withAccounts the stored accounts) are read; a failure
    // becomes the error.
    QCoro::Task<> runBusy(bool withAccounts);

    NavigationService &m_navigation;
    ParseService &m_parse;
    StorageService &m_storage;
    NotificationService *m_notifications;
    PlatformWebHosts m_hosts;
    QList<Account> m_accounts;
    KorvalenUserPtr m_user;
};
