/*
 * Collects the add-repository dialog's inputs. Each edit of the URL or path refreshes the display
 * name while it is still auto-filled, then checks the text with AddRepositoryRules and stores the
 * remote URL and error it returns. The account pop-up's values map to a stored account, to
 * anonymous, or to the untouched placeholder. result is built only while isValid holds.
 */
#include "core/viewmodels/add_repository_view_model.h"

#include "core/utils/add_repository_rules.h"

AddRepositoryViewModel::AddRepositoryViewModel(QList<Account> accounts, PlatformWebHosts hosts, QObject *parent)
    : BaseViewModel(parent)
    , m_accounts(std::move(accounts))
    , m_hosts(std::move(hosts))
{}

QString AddRepositoryViewModel::accountValue() const
{
    if (!m_accountChosen)
        return kPlaceholderValue;
    // Anonymous is a real choice here: an empty selected account with the chosen flag set.
    return m_selectedAccount ? accountNameOf(*m_selectedAccount) : kAnonymousValue;
}

void AddRepositoryViewModel::setLocal(bool isLocal)
{
    m_isLocal = isLocal;
    m_pathOrUrl.clear();
    m_displayName.clear();
    m_autoFillDisplayName = false;
    m_remoteUrl.reset();
    m_errorText.reset();
    notifyListeners();
}

void AddRepositoryViewModel::onUrlChanged(const QString &text)
{
    m_pathOrUrl = text;
    // The name follows the URL while it is empty or auto-filled; after a manual edit turns
    // auto-fill off, later URL edits leave it alone.
    if (m_displayName.isEmpty() || m_autoFillDisplayName) {
        m_displayName = AddRepositoryRules::extractDisplayName(text, m_isLocal);
        m_autoFillDisplayName = true;
    }
    AddRepositoryRules::UrlCheck check;
    // Empty text is not checked, so a default-constructed UrlCheck is stored in its place.
    if (!text.isEmpty())
        check = m_isLocal ? AddRepositoryRules::parseGitConfig(text) : AddRepositoryRules::validateRemoteUrl(text);
    m_remoteUrl = check.remoteUrl;
    m_errorText = check.error;
    notifyListeners();
}

void AddRepositoryViewModel::onDisplayNameManuallyChanged(const QString &text)
{
    m_displayName = text;
    m_autoFillDisplayName = false;
    notifyListeners();
}

void AddRepositoryViewModel::chooseAccount(const QString &value)
{
    if (value == kPlaceholderValue)
        return;
    if (value == kAnonymousValue) {
        m_selectedAccount.reset();
    } else {
        const auto it = std::find_if(m_accounts.cbegin(), m_accounts.cend(), [this, &value](const Account &account) {
            return accountNameOf(account) == value;
        });
        // A name that matches no account is ignored and keeps the previous choice.
        if (it == m_accounts.cend())
            return;
        m_selectedAccount = *it;
    }
    // Anonymous and a found account both count as chosen; only the placeholder leaves the dialog
    // invalid.
    m_accountChosen = true;
    notifyListeners();
}

bool AddRepositoryViewModel::isValid() const
{
    return !m_pathOrUrl.isEmpty() && !m_displayName.isEmpty() && m_remoteUrl && !m_remoteUrl->isEmpty()
        && m_accountChosen;
}

std::optional<AddRepositoryResult> AddRepositoryViewModel::result() const
{
    if (!isValid())
        return std::nullopt;
    return AddRepositoryResult{m_isLocal, m_pathOrUrl, m_displayName, *m_remoteUrl, m_selectedAccount};
}
