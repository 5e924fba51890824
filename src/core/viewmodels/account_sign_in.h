#pragma once

#include "core/models/account.h"

#include <QCoro/QCoroTask>
#include <optional>

class BaseViewModel;
class GitAuthService;
class StorageService;

// What a Git account dialog shows when the host refuses the account, and before the text
// of a failure.
struct AccountSignInTexts {
    QString refused;
    QString errorPrefix;
    // Whether the host's reason for a refusal follows on a second line.
    bool withReason = false;
};

// The account dialogs' sign-in: busy on, the account signed in through the host and stored,
// the stored account given back. A refusal or failure gives none with busy off and the
// error text set, unless the view model went meanwhile. Raises nothing.
QCoro::Task<std::optional<Account>> signInAndStore(BaseViewModel &viewModel, GitAuthService &auth,
                                                   StorageService &storage, Account account, AccountSignInTexts texts);
