/*
 * Edits a repository entry's display name, account and local folder, or asks for the entry's
 * removal. The widgets do not write a result as they change: the chosen account name and path are
 * kept in members, and save() or confirmRemove() packs them into m_result just before accepting.
 * Browsing and removal run as detached coroutines, using the injected folder picker and
 * confirmation. showEditRepositoryDialog passes confirmRemoveRepository as the confirmation and
 * hands the dialog to TitledCardDialog::showForResult.
 */
#include "mac/ui/dialogs/edit_repository_dialog.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const Logger &editLog()
{
    static const Logger log("EditRepositoryDialog");
    return log;
}

// Width of the "Remove Repository" confirmation card.
constexpr int kConfirmWidth = 380;
// Width in pixels at which renderPath elides the path text.
constexpr int kPathWidth = 270;

} // namespace

EditRepositoryDialog::EditRepositoryDialog(const QString &accountName, const QList<Account> &accounts,
                                           const QString &displayName, bool isPrivate, const QString &localPath,
                                           FolderPicker folderPicker, ConfirmRemove confirmRemove, QWidget *parent,
                                           const PlatformWebHosts &hosts)
    : TitledCardDialog(QStringLiteral("Edit Repository"), kMaxWidth, parent)
    , m_folderPicker(std::move(folderPicker))
    , m_confirmRemove(std::move(confirmRemove))
    , m_selectedAccountName(accountName)
    , m_localPath(localPath)
{
    QVBoxLayout *column = content();
    column->addWidget(DialogParts::fieldLabel(QStringLiteral("Display Name")));
    m_displayName = new QLineEdit(displayName);
    m_displayName->setPlaceholderText(QStringLiteral("Enter display name"));
    column->addWidget(m_displayName);

    column->addWidget(DialogParts::fieldLabel(QStringLiteral("Account")));
    m_account = new QComboBox;
    // Only public repositories offer "Anonymous", listed first with empty data, so choosing it
    // keeps an empty account name.
    if (!isPrivate)
        m_account->addItem(QStringLiteral("Anonymous"), QString());
    for (const Account &account : accounts)
        m_account->addItem(account.getAccountName(hosts), account.getAccountName(hosts));
    // A name that is not offered shows no choice and is kept unless another is chosen.
    m_account->setCurrentIndex(m_account->findData(accountName));
    column->addWidget(m_account);

    column->addWidget(DialogParts::fieldLabel(QStringLiteral("Local Path")));
    auto *pathRow = new QHBoxLayout;
    m_path = DialogParts::label(QString(), MacosTheme::of(this).typography.body);
    m_path->setObjectName(QStringLiteral("localPath"));
    // A width of 1 and an Ignored horizontal policy stop a long path from widening the card;
    // renderPath supplies text elided to fit.
    m_path->setMinimumWidth(1);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_browse = new QPushButton(QStringLiteral("Browse..."));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    column->addLayout(pathRow);

    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    m_remove = DialogParts::destructiveButton(QStringLiteral("Remove"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Only a choice made by the user changes the kept name, so an account name not offered in the
    // menu survives until the user picks another.
    connect(m_account, &QComboBox::activated, this,
            [this](int index) { m_selectedAccountName = m_account->itemData(index).toString(); });
    connect(m_browse, &QPushButton::clicked, this,
            [this] { startDetached(browse(), QStringLiteral("browse"), editLog()); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { startDetached(this->confirmRemove(), QStringLiteral("remove"), editLog()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &EditRepositoryDialog::save);
    // The path label is drawn through the theme hook, so its text colour follows the appearance.
    MacosTheme::follow(m_path, [this](const MacosThemeData &) { renderPath(); });
}

void EditRepositoryDialog::renderPath()
{
    const MacosThemeData &theme = MacosTheme::of(this);
    // An empty path shows a placeholder in the tertiary colour and has no tooltip.
    const bool none = m_localPath.isEmpty();
    const QString text = none ? QStringLiteral("No path selected") : m_localPath;
    // The card's width less its margins and the button.
    m_path->setText(m_path->fontMetrics().elidedText(text, Qt::ElideMiddle, kPathWidth));
    // The tooltip carries the full path, which the label may show elided in the middle.
    m_path->setToolTip(none ? QString() : m_localPath);
    QPalette palette = m_path->palette();
    palette.setColor(QPalette::WindowText, none ? theme.tertiaryLabelColor : theme.labelColor);
    m_path->setPalette(palette);
}

void EditRepositoryDialog::save()
{
    const QString name = m_displayName->text().trimmed();
    // A blank or whitespace-only name makes Save do nothing and leaves the dialog open; "  Docs "
    // is kept as "Docs".
    if (name.isEmpty())
        return;
    // The last field false marks an edit rather than a removal.
    m_result = EditRepositoryResult{name, m_selectedAccountName, m_localPath, false};
    accept();
}

QCoro::Task<> EditRepositoryDialog::browse()
{
    // The picked folder replaces the kept path and redraws the label; nothing is stored as a
    // result until Save.
    co_await pickFolderFor(this, m_folderPicker, [this](const QString &folder) {
        m_localPath = folder;
        renderPath();
    });
}

QCoro::Task<> EditRepositoryDialog::confirmRemove()
{
    if (!m_confirmRemove)
        co_return;
    QPointer<EditRepositoryDialog> self(this);
    const bool remove = co_await m_confirmRemove(this);
    // The dialog must still exist, the removal must be confirmed and the dialog must still be
    // shown, so a card closed during the question yields no result.
    if (!self || !remove || !isVisible())
        co_return;
    // A removal carries empty strings with the flag set.
    m_result = EditRepositoryResult{QString(), QString(), QString(), true};
    accept();
}

QCoro::Task<bool> confirmRemoveRepository(QWidget *parent)
{
    const bool remove = co_await DialogParts::confirmDestructive(
        parent, QStringLiteral("Remove Repository"),
        QStringLiteral("This will permanently remove this repository from your list. Your reviews will not be "
                       "deleted. This action cannot be undone."),
        QStringLiteral("Remove"), kConfirmWidth);
    co_return remove;
}

QCoro::Task<std::optional<EditRepositoryResult>>
showEditRepositoryDialog(QWidget *context, QString accountName, QList<Account> accounts, QString displayName,
                         bool isPrivate, QString localPath, FolderPicker folderPicker, PlatformWebHosts hosts)
{
    auto *dialog = new EditRepositoryDialog(accountName, accounts, displayName, isPrivate, localPath,
                                            std::move(folderPicker), confirmRemoveRepository, context, hosts);
    auto result = co_await TitledCardDialog::showForResult(dialog);
    co_return result;
}
