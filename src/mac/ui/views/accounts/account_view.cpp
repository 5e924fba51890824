/*
 * Shows the Accounts pane: a busy spinner, a load-failure page with Retry, or a scrolling page
 * with the Git accounts stored on this machine and the signed-in backend account. render picks one
 * of the three stacked pages from the view model's busy and error state on every changed signal,
 * then fills the content page. The add, delete-confirm and edit-profile dialogs are injected as
 * callables, with the application's dialogs as defaults. Each button starts a detached coroutine;
 * these recheck that the view still exists after awaiting a dialog, then ask the view model to
 * reload or delete.
 */
#include "mac/ui/views/accounts/account_view.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_account_dialog.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/edit_profile_dialog.h"
#include "mac/ui/views/settings/settings_box.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A function-local static, so the logger is built on first use and shared by every call.
const Logger &accountViewLog()
{
    static const Logger log("AccountView");
    return log;
}

// The account area gets this fixed height; a longer list scrolls inside it.
constexpr int kAccountListHeight = 180;
constexpr int kDeleteWidth = 300;

// Default for ConfirmDelete: a destructive confirmation naming the account's username, completing
// with true when Delete was chosen.
QCoro::Task<bool> confirmDeleteCard(QWidget *parent, Account account)
{
    const bool remove = co_await DialogParts::confirmDestructive(parent, QStringLiteral("Delete Account"),
                                                                 QStringLiteral("Are you sure you want to delete ")
                                                                     + account.username + QStringLiteral("?"),
                                                                 QStringLiteral("Delete"), kDeleteWidth);
    co_return remove;
}

} // namespace

AccountView::AccountView(AccountViewModel *viewModel, ParseService &parse, AddAccount addAccount,
                         ConfirmDelete confirmDelete, EditProfile editProfile, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_addAccountDialog(std::move(addAccount))
    , m_confirmDelete(confirmDelete ? std::move(confirmDelete) : ConfirmDelete(confirmDeleteCard))
    , m_editProfileDialog(std::move(editProfile))
{
    // The view model becomes a child of this widget and is deleted with it.
    m_viewModel->setParent(this);
    if (!m_addAccountDialog)
        m_addAccountDialog = [](QWidget *parent) { return ::showAddAccountDialog(parent); };
    if (!m_editProfileDialog) {
        // Only a pointer is captured, so the ParseService must outlive this view for the default
        // edit-profile dialog to work.
        ParseService *service = &parse;
        m_editProfileDialog = [service](QWidget *parent, std::optional<QString> avatarUrl, QString name) {
            return ::showEditProfileDialog(parent, *service, std::move(avatarUrl), std::move(name));
        };
    }
    const MacosThemeData &theme = MacosTheme::of(this);
    const MacosTypography &type = theme.typography;

    // Pages are added in the order busy, error, content; render switches between them by widget,
    // not by index.
    m_pages = new QStackedLayout(this);

    m_busyPage = new QWidget;
    auto *busyLayout = new QVBoxLayout(m_busyPage);
    busyLayout->addWidget(new ProgressCircle(12), 0, Qt::AlignCenter);
    m_pages->addWidget(m_busyPage);

    m_errorPage = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch();
    QFont bang = type.largeTitle;
    bang.setPixelSize(40);
    bang.setBold(true);
    auto *mark = DialogParts::label(QStringLiteral("!"), bang, &MacosThemeData::systemRed);
    mark->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(mark);
    auto *failed =
        DialogParts::label(QStringLiteral("Failed to load profile"), type.title3, &MacosThemeData::labelColor);
    failed->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(failed);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    m_pages->addWidget(m_errorPage);

    m_contentPage = new QWidget;
    auto *contentOuter = new QVBoxLayout(m_contentPage);
    contentOuter->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    contentOuter->addWidget(scroll);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(DialogParts::label(QStringLiteral("Accounts"), type.largeTitle, &MacosThemeData::labelColor));

    // Git accounts.
    SettingsBox git(QStringLiteral("Git Accounts"), DiffIconShape::twoPeople);
    m_addAccount = new QToolButton;
    m_addAccount->setText(QStringLiteral("+"));
    m_addAccount->setToolTip(QStringLiteral("Add Account"));
    m_addAccount->setMinimumSize(24, 24);
    git.header->addWidget(m_addAccount);
    auto *area = new QWidget;
    area->setFixedHeight(kAccountListHeight);
    // Index 0 holds the "No accounts configured" label and index 1 the scrolling list;
    // renderAccounts switches by these indices.
    auto *areaLayout = new QStackedLayout(area);
    m_noAccounts =
        DialogParts::label(QStringLiteral("No accounts configured"), type.body, &MacosThemeData::secondaryLabelColor);
    m_noAccounts->setAlignment(Qt::AlignCenter);
    areaLayout->addWidget(m_noAccounts);
    auto *listScroll = new QScrollArea;
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    m_accountList = new QWidget;
    m_accountRows = new QVBoxLayout(m_accountList);
    m_accountRows->setContentsMargins(0, 0, 0, 0);
    m_accountRows->setSpacing(4);
    // This stretch stays the last item: rows are inserted before it, and renderAccounts removes
    // every item except it.
    m_accountRows->addStretch();
    listScroll->setWidget(m_accountList);
    // The list lies on the box's own background in both appearances.
    listScroll->viewport()->setAutoFillBackground(false);
    m_accountList->setAutoFillBackground(false);
    areaLayout->addWidget(listScroll);
    git.body->addWidget(area);
    column->addWidget(git.frame);

    // The backend account.
    SettingsBox korvalen(QStringLiteral("Korvalen Account"), DiffIconShape::person);
    // The Edit Profile and Sign Out buttons share one widget so render can show or hide them
    // together.
    m_userHeaderButtons = new QWidget;
    auto *buttons = new QHBoxLayout(m_userHeaderButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_editProfile = new QPushButton(QStringLiteral("Edit Profile..."));
    m_signOut = DialogParts::destructiveButton(QStringLiteral("⇥ Sign Out"));
    buttons->addWidget(m_editProfile);
    buttons->addWidget(m_signOut);
    korvalen.header->addWidget(m_userHeaderButtons);
    m_noUser = DialogParts::label(QStringLiteral("No user data"), type.body, &MacosThemeData::secondaryLabelColor);
    static_cast<QLabel *>(m_noUser)->setAlignment(Qt::AlignCenter);
    korvalen.body->addWidget(m_noUser);
    m_userRow = new QWidget;
    auto *userLayout = new QHBoxLayout(m_userRow);
    userLayout->setContentsMargins(0, 4, 0, 0);
    userLayout->setSpacing(12);
    m_avatar = new MacosCircleAvatar(24);
    m_avatar->setIcon(DialogParts::personIcon(theme.systemGray));
    userLayout->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont nameFont = type.body;
    nameFont.setPixelSize(14);
    nameFont.setBold(true);
    m_name = DialogParts::label(QString(), nameFont, &MacosThemeData::labelColor);
    m_name->setObjectName(QStringLiteral("userName"));
    m_email = DialogParts::label(QString(), type.callout, &MacosThemeData::secondaryLabelColor);
    m_email->setObjectName(QStringLiteral("userEmail"));
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    userLayout->addLayout(texts, 1);
    korvalen.body->addWidget(m_userRow);
    column->addWidget(korvalen.frame);
    column->addStretch();
    m_pages->addWidget(m_contentPage);

    // Retry reruns the full initialize, not only the account load.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(m_viewModel->initialize(), QStringLiteral("initialize"), accountViewLog()); });
    connect(m_addAccount, &QToolButton::clicked, this,
            [this] { startDetached(showAddAccountDialog(), QStringLiteral("add account"), accountViewLog()); });
    connect(m_editProfile, &QPushButton::clicked, this,
            [this] { startDetached(showEditProfileDialog(), QStringLiteral("edit profile"), accountViewLog()); });
    connect(m_signOut, &QPushButton::clicked, this,
            [this] { startDetached(m_viewModel->logout(), QStringLiteral("logout"), accountViewLog()); });
    connect(m_viewModel, &BaseViewModel::changed, this, &AccountView::render);
    // The first render runs before initialize starts, so the pages reflect the view model's state
    // from the outset.
    render();
    startDetached(m_viewModel->initialize(), QStringLiteral("initialize"), accountViewLog());
    // Set only after initialize has been started, so showEvent reloads accounts only once
    // construction is done.
    m_initialized = true;
}

// Each time the pane is shown after construction, the account list is reloaded, unless the view
// model is already busy with a load.
void AccountView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Accounts added or renewed elsewhere (the welcome screen, the home window's prompts)
    // show up when the pane comes into view again.
    if (m_initialized && !m_viewModel->busy())
        startDetached(m_viewModel->loadAccounts(), QStringLiteral("loadAccounts"), accountViewLog());
}

void AccountView::render()
{
    const AccountViewModel &vm = *m_viewModel;
    // Busy wins over an error and an error over the content: a busy view model with an old error
    // still shows the spinner.
    if (vm.busy()) {
        m_pages->setCurrentWidget(m_busyPage);
        return;
    }
    if (!vm.error().isEmpty()) {
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_pages->setCurrentWidget(m_contentPage);
    // renderAccounts only runs when the content page is current; busy and error renders leave the
    // rows as they were.
    renderAccounts();

    // Without a user, only the "No user data" label shows; the header buttons and the user row are
    // hidden.
    const bool hasUser = vm.user() != nullptr;
    m_noUser->setVisible(!hasUser);
    m_userHeaderButtons->setVisible(hasUser);
    m_userRow->setVisible(hasUser);
    m_name->setText(vm.username());
    m_email->setText(vm.email());
    // An empty email hides its line rather than leaving a blank gap under the name.
    m_email->setVisible(!vm.email().isEmpty());
    // A missing avatar URL clears any earlier image, so the previous user's picture is not kept.
    if (const auto url = vm.avatarUrl())
        m_avatar->setImageUrl(*url);
    else
        m_avatar->clearImage();
}

void AccountView::renderAccounts()
{
    const QList<Account> &accounts = m_viewModel->accounts();
    // The empty-state switch runs on every render, even when the list is unchanged; m_noAccounts's
    // parent is the area whose layout is the stacked one built in the constructor.
    static_cast<QStackedLayout *>(m_noAccounts->parentWidget()->layout())->setCurrentIndex(accounts.isEmpty() ? 0 : 1);
    // Rows are rebuilt only when the account list differs from the one last shown; an equal list
    // keeps the existing row widgets.
    if (accounts == m_shownAccounts)
        return;
    m_shownAccounts = accounts;
    // Removes every item before the trailing stretch; hiding first takes a row off screen at once,
    // since deleteLater only deletes it once control is back in the event loop.
    while (m_accountRows->count() > 1) {
        QLayoutItem *item = m_accountRows->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int index = 0;
    // Inserting at a running index keeps the view model's order with the stretch still last: for
    // two accounts the rows go to 0 and 1 and the stretch ends at 2.
    for (const Account &account : accounts)
        m_accountRows->insertWidget(index++, buildAccountItem(account));
}

QWidget *AccountView::buildAccountItem(const Account &account)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("accountRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(10);
    auto *avatar = new MacosCircleAvatar(18);
    avatar->setIcon(DialogParts::personIcon(theme.systemGray));
    // Every row starts with the person icon; an avatar URL, when present, is passed on as well.
    if (account.avatarUrl)
        avatar->setImageUrl(*account.avatarUrl);
    layout->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QFont nameFont = theme.typography.body;
    nameFont.setWeight(QFont::Medium);
    texts->addWidget(DialogParts::label(account.username, nameFont, &MacosThemeData::labelColor));
    texts->addWidget(DialogParts::label(platformDisplayName(account.platform), theme.typography.subheadline,
                                        &MacosThemeData::secondaryLabelColor));
    layout->addLayout(texts, 1);
    QToolButton *trash = DialogParts::trashButton(QStringLiteral("Delete Account"));
    trash->setObjectName(QStringLiteral("deleteAccount"));
    layout->addWidget(trash);
    // The account is captured by value, so the handler does not depend on the accounts list that a
    // later render may replace.
    connect(trash, &QToolButton::clicked, this, [this, account] {
        startDetached(confirmDeleteAccount(account), QStringLiteral("delete account"), accountViewLog());
    });
    return row;
}

QCoro::Task<> AccountView::confirmDeleteAccount(Account account)
{
    // The QPointer tells whether this view was destroyed while the confirmation was open; the
    // delete is started only if the view still exists and the user agreed.
    QPointer<AccountView> self(this);
    const bool remove = co_await m_confirmDelete(this, account);
    if (!self || !remove)
        co_return;
    startDetached(m_viewModel->deleteAccount(account), QStringLiteral("deleteAccount"), accountViewLog());
}

QCoro::Task<> AccountView::showAddAccountDialog()
{
    // With no add-account callable the task ends without doing anything.
    if (!m_addAccountDialog)
        co_return;
    QPointer<AccountView> self(this);
    const std::optional<Account> added = co_await m_addAccountDialog(this);
    if (!self || !added)
        co_return;
    // Only a stored account triggers a reload of the list; a cancelled dialog leaves it as it is.
    co_await m_viewModel->loadAccounts();
}

QCoro::Task<> AccountView::showEditProfileDialog()
{
    QPointer<AccountView> self(this);
    const std::optional<bool> saved =
        co_await m_editProfileDialog(this, m_viewModel->avatarUrl(), m_viewModel->username());
    // None and false both mean nothing was saved, so only a saved edit reloads the user data.
    if (!self || !saved.value_or(false))
        co_return;
    co_await m_viewModel->loadUser();
}
