#pragma once

#include "core/models/account.h"
#include "mac/ui/dialogs/account_dialog.h"

#include <optional>

class BusyButton;
class GitAuthService;
class QLabel;
class QLineEdit;
class QPushButton;
class StorageService;
class UpdateTokenViewModel;

// Asks for a new API token for a stored Bitbucket account whose token stopped working.
class UpdateTokenDialog : public AccountDialog {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 440;
    static inline const QString explanation =
        QStringLiteral("Your API token has expired or is invalid. Please enter a new token to continue.");

    UpdateTokenDialog(GitAuthService &auth, StorageService &storage, const Account &account, QWidget *parent = nullptr);

    UpdateTokenViewModel *viewModel() const { return m_viewModel; }

private:
    void render();
    void submit();

    UpdateTokenViewModel *m_viewModel;
    QLineEdit *m_email;
    QLineEdit *m_token;
    QLabel *m_error;
    QPushButton *m_cancel;
    BusyButton *m_update;
};

// Opens the dialog modally; the signed-in, stored account, or none when it was cancelled.
// The services come from the application's locator unless given.
QCoro::Task<std::optional<Account>> showUpdateTokenDialog(QWidget *parent, Account account);
QCoro::Task<std::optional<Account>> showUpdateTokenDialog(QWidget *parent, GitAuthService &auth,
                                                          StorageService &storage, Account account);
