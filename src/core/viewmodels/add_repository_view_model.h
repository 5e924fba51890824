#pragma once

#include "core/models/account.h"
#include "core/models/add_repository_result.h"
#include "core/viewmodels/base_view_model.h"

#include <QList>
#include <QString>
#include <optional>

// The state of the add-repository dialog: the mode, the two fields, the account choice and
// the status of the URL or folder. It only collects and checks; it stores nothing.
class AddRepositoryViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString kPlaceholderValue = QStringLiteral("_placeholder_");
    static inline const QString kAnonymousValue = QStringLiteral("_anonymous_");

    // hosts: the public web hosts that account names are made with.
    explicit AddRepositoryViewModel(QList<Account> accounts, PlatformWebHosts hosts = {}, QObject *parent = nullptr);

    QString accountNameOf(const Account &account) const { return account.getAccountName(m_hosts); }

    const QList<Account> &accounts() const { return m_accounts; }
    bool isLocal() const { return m_isLocal; }
    const QString &pathOrUrl() const { return m_pathOrUrl; }
    const QString &displayName() const { return m_displayName; }
    const std::optional<QString> &remoteUrl() const { return m_remoteUrl; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<Account> &selectedAccount() const { return m_selectedAccount; }
    bool accountChosen() const { return m_accountChosen; }
    // The pop-up's value: the placeholder until a choice, then an account name or anonymous.
    QString accountValue() const;
    bool anonymousChosen() const { return m_accountChosen && !m_selectedAccount; }

    // Switching the mode empties both fields and the status; the account choice stays.
    void setLocal(bool isLocal);
    // Every edit of the URL / path field, and a picked folder.
    void onUrlChanged(const QString &text);
    // An edit the user made in the display-name field: it stops the auto-fill.
    void onDisplayNameManuallyChanged(const QString &text);
    void chooseAccount(const QString &value);

    bool isValid() const;
    // The dialog's answer, or none while the values are not valid.
    std::optional<AddRepositoryResult> result() const;

private:
    QList<Account> m_accounts;
    PlatformWebHosts m_hosts;
    bool m_isLocal = false;
    QString m_pathOrUrl;
    QString m_displayName;
    std::optional<Account> m_selectedAccount;
    bool m_accountChosen = false;
    std::optional<QString> m_remoteUrl;
    std::optional<QString> m_errorText;
    bool m_autoFillDisplayName = false;
};
