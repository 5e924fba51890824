/*
 * Renews a stored account's token. submit trims the entered token, copies the account with it and
 * hands the copy to signInAndStore, which reports failures through this model with refusedText and
 * a "Verification error: " prefix.
 */
#include "core/viewmodels/update_token_view_model.h"

#include "core/viewmodels/account_sign_in.h"

#include <QPointer>

UpdateTokenViewModel::UpdateTokenViewModel(GitAuthService &auth, StorageService &storage, Account account,
                                           QObject *parent)
    : BaseViewModel(parent)
    , m_auth(auth)
    , m_storage(storage)
    , m_account(std::move(account))
{}

QCoro::Task<> UpdateTokenViewModel::submit()
{
    if (busy())
        co_return;
    const QString token = m_token.trimmed();
    if (token.isEmpty()) {
        setError(emptyTokenText);
        co_return;
    }
    const auto self = guard(this);
    Account renewed = m_account;
    renewed.token = token;
    const AccountSignInTexts texts{refusedText, QStringLiteral("Verification error: ")};
    const std::optional<Account> stored = co_await signInAndStore(*this, m_auth, m_storage, renewed, texts);
    // Emitted only when an account came back and the model still exists.
    if (self && stored)
        Q_EMIT signedIn(*stored);
}
