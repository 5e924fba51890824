#pragma once

#include "core/models/account.h"
#include "core/viewmodels/account_view_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

class ParseService;
class ProgressCircle;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class MacosCircleAvatar;

// The Accounts pane: the Git accounts stored on this machine and the signed-in backend account.
class AccountView : public QWidget {
    Q_OBJECT
public:
    // Opens the add-account dialog (no platform preselected); the account it stored, if any.
    // None opens the application's add-account dialog.
    using AddAccount = std::function<QCoro::Task<std::optional<Account>>(QWidget *parent)>;
    // Asks before deleting; true to delete.
    using ConfirmDelete = std::function<QCoro::Task<bool>(QWidget *parent, Account account)>;
    // Opens the edit-profile dialog; true after a saved edit.
    using EditProfile = std::function<QCoro::Task<std::optional<bool>>(QWidget *parent,
                                                                       std::optional<QString> avatarUrl, QString name)>;

    AccountView(AccountViewModel *viewModel, ParseService &parse, AddAccount addAccount = {},
                ConfirmDelete confirmDelete = {}, EditProfile editProfile = {}, QWidget *parent = nullptr);

    AccountViewModel *viewModel() const { return m_viewModel; }
    QPushButton *editProfileButton() const { return m_editProfile; }
    QPushButton *signOutButton() const { return m_signOut; }
    QPushButton *retryButton() const { return m_retry; }

    QCoro::Task<> confirmDeleteAccount(Account account);
    QCoro::Task<> showAddAccountDialog();
    QCoro::Task<> showEditProfileDialog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void renderAccounts();
    QWidget *buildAccountItem(const Account &account);

    AccountViewModel *m_viewModel;
    AddAccount m_addAccountDialog;
    ConfirmDelete m_confirmDelete;
    EditProfile m_editProfileDialog;
    bool m_initialized = false;

    QStackedLayout *m_pages;
    QWidget *m_busyPage;
    QWidget *m_errorPage;
    QWidget *m_contentPage;
    QPushButton *m_retry;
    QToolButton *m_addAccount;
    QLabel *m_noAccounts;
    QWidget *m_accountList;
    QVBoxLayout *m_accountRows;
    QWidget *m_noUser;
    QWidget *m_userHeaderButtons;
    QWidget *m_userRow;
    MacosCircleAvatar *m_avatar;
    QLabel *m_name;
    QLabel *m_email;
    QPushButton *m_editProfile;
    QPushButton *m_signOut;
    QList<Account> m_shownAccounts;
};
