#pragma once

#include "core/models/account.h"
#include "core/models/open_repository_result.h"
#include "core/models/recent_repository.h"
#include "core/viewmodels/open_repository_view_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

// What the home window asks of the user: the open-repository dialog, the switch alert, the
// account prompts and its warning toasts. The window answers with its dialogs; a test answers
// as a user would. The view model stops asking once the prompts are gone.
class HomePrompts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The picked repository, or none when cancelled.
    virtual QCoro::Task<std::optional<OpenRepositoryResult>>
    openRepository(QList<Account> accounts, QList<RecentRepository> recentRepositories,
                   OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                   OpenRepositoryViewModel::RemoveRecent onRemoveRecent) = 0;
    // "Switch Repository?": true to switch.
    virtual QCoro::Task<bool> confirmSwitchRepository(QString reviewTitle, QString repositoryLabel) = 0;
    // The add-account dialog with the platform preselected; the stored account, or none.
    virtual QCoro::Task<std::optional<Account>> addAccount(Platform initialPlatform) = 0;
    // The update-token dialog; the renewed, stored account, or none.
    virtual QCoro::Task<std::optional<Account>> updateToken(Account account) = 0;
    // A warning toast; returns at once.
    virtual void showWarning(const QString &message) = 0;
};
