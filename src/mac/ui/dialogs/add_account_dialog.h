#pragma once

#include "core/models/account.h"
#include "mac/ui/dialogs/account_dialog.h"

#include <optional>

class AddAccountViewModel;
class BusyButton;
class GitAuthService;
class LinkButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StorageService;

// Connects a GitHub, Bitbucket or GitLab account: the platform, what it needs, the sign-in
// and the stored account.
class AddAccountDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 420;

    AddAccountDialog(GitAuthService &auth, StorageService &storage, std::optional<Platform> initialPlatform,
                     QWidget *parent = nullptr);

    AddAccountViewModel *viewModel() const { return m_viewModel; }

private:
    void render();
    void authenticate();

    GitAuthService &m_auth;
    AddAccountViewModel *m_viewModel;
    QComboBox *m_platform;
    QWidget *m_nameGroup;
    QLabel *m_nameLabel;
    QLineEdit *m_name;
    QWidget *m_tokenGroup;
    QLabel *m_tokenLabel;
    QLineEdit *m_token;
    QLabel *m_help;
    LinkButton *m_link;
    QLabel *m_error;
    QPushButton *m_cancel;
    BusyButton *m_authenticate;
};

// Opens the dialog modally; the stored account, or none when it was cancelled. The services
// come from the application's locator unless given.
QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent,
                                                         std::optional<Platform> initialPlatform = std::nullopt);
QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent, GitAuthService &auth, StorageService &storage,
                                                         std::optional<Platform> initialPlatform);
