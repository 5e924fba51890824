/*
 * Builds the account that the dialog's fields describe for the chosen platform, passes it to
 * signInAndStore, and emits signedIn with the stored account when one comes back. The platform
 * starts as the one passed in, or GitHub if none is given. Changing the platform notifies
 * listeners only on a real change; name and token edits notify no one.
 */
#include "core/viewmodels/add_account_view_model.h"

#include "core/services/git_auth_service.h"
#include "core/services/storage_service.h"
#include "core/viewmodels/account_sign_in.h"

#include <QPointer>

AddAccountViewModel::AddAccountViewModel(GitAuthService &auth, StorageService &storage,
                                         std::optional<Platform> initialPlatform, QObject *parent)
    : BaseViewModel(parent)
    , m_auth(auth)
    , m_storage(storage)
    , m_selectedPlatform(initialPlatform.value_or(Platform::github))
{}

void AddAccountViewModel::setSelectedPlatform(Platform platform)
{
    if (m_selectedPlatform == platform)
        return;
    m_selectedPlatform = platform;
    notifyListeners();
}

Account AddAccountViewModel::typedAccount() const
{
    // GitHub needs only the name, Bitbucket takes the token and the name, and GitLab takes only
    // the token. The GitHub case breaks out so that it, and any value the switch does not return
    // for, ends in the return below.
    switch (m_selectedPlatform) {
    case Platform::bitbucket:
        return Account::createBitbucketAccount(m_token, m_name);
    case Platform::gitlab:
        return Account::createGitlabAccount(m_token);
    case Platform::github:
        break;
    }
    return Account::createGithubAccount(m_name);
}

QCoro::Task<> AddAccountViewModel::authenticate()
{
    // While the view model is busy, a call returns at once and starts nothing.
    if (busy())
        co_return;
    const auto self = guard(this);
    const Account typed = typedAccount();
    const AccountSignInTexts texts{refusedText, QStringLiteral("Authentication error: "), true};
    const std::optional<Account> stored = co_await signInAndStore(*this, m_auth, m_storage, typed, texts);
    // The dialog may have been deleted during the await, so the guard is checked first; only a
    // returned account is announced.
    if (self && stored)
        Q_EMIT signedIn(*stored);
}
