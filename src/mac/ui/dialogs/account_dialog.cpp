/*
 * Keeps the account a dialog accepted and turns a modal run into an awaitable result, deleting the
 * dialog afterwards.
 */
#include "mac/ui/dialogs/account_dialog.h"

#include <QPointer>

void AccountDialog::acceptWith(const Account &account)
{
    m_account = account;
    accept();
}

QCoro::Task<std::optional<Account>> AccountDialog::showModal(AccountDialog *dialog)
{
    // The QPointer goes null if the dialog is destroyed during the wait, so it is neither read nor
    // deleted twice.
    const QPointer<AccountDialog> alive(dialog);
    MacosCardDialog *opened = dialog;
    const bool accepted = co_await MacosCardDialog::openAndWait(opened);
    std::optional<Account> account;
    if (alive) {
        if (accepted)
            account = alive->account();
        alive->deleteLater();
    }
    co_return account;
}
