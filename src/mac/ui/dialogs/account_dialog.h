#pragma once

#include "core/models/account.h"
#include "mac/ui/dialogs/macos_card_dialog.h"

#include <optional>

// What the Git account dialogs share: they close with the account they signed in and
// stored, or with nothing.
class AccountDialog : public MacosCardDialog {
    Q_OBJECT
public:
    using MacosCardDialog::MacosCardDialog;

    // The stored account once the dialog accepted.
    const std::optional<Account> &account() const { return m_account; }

    // Opens the dialog modally and gives its account, or none when it was cancelled or
    // went; the dialog is deleted afterwards.
    static QCoro::Task<std::optional<Account>> showModal(AccountDialog *dialog);

protected:
    void acceptWith(const Account &account);

private:
    std::optional<Account> m_account;
};
