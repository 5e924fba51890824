/*
 * Signs an account in through the auth service, stores it on success and returns it. Otherwise it
 * sets the view model's error text from the refusal or the exception.
 */
#include "core/viewmodels/account_sign_in.h"
#include "core/errors/exception.h"

#include "core/services/git_auth_service.h"
#include "core/services/storage_service.h"
#include "core/utils/startup_error.h"
#include "core/viewmodels/base_view_model.h"

#include <QPointer>

QCoro::Task<std::optional<Account>> signInAndStore(BaseViewModel &viewModel, GitAuthService &auth,
                                                   StorageService &storage, Account account, AccountSignInTexts texts)
{
    // The guard tells whether the view model still exists after the awaits, so busy and error are
    // changed only on a live one.
    const auto self = BaseViewModel::guard(&viewModel);
    viewModel.setBusy(true);
    viewModel.clearError();
    QString error;
    try {
        const std::optional<Account> signedIn = co_await auth.authenticateAccount(account);
        if (signedIn) {
            const Account &stored = *signedIn;
            co_await storage.saveAccount(stored);
            // Success returns here without turning busy off.
            co_return stored;
        }
        error = texts.refused;
        // The host's reason is read only when the texts ask for it, and it is added on its own
        // line only when it is not empty.
        const QString reason = texts.withReason ? auth.lastRefusalReason(account.platform) : QString();
        if (!reason.isEmpty())
            error += u'\n' + reason;
    } catch (const std::exception &failure) {
        error = texts.errorPrefix + errorText(failure);
    } catch (...) {
        error = texts.errorPrefix + QStringLiteral("unknown error");
    }
    if (self) {
        viewModel.setBusy(false);
        viewModel.setError(error);
    }
    co_return std::nullopt;
}
