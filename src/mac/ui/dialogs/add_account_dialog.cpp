/*
 * Builds the add-account card and keeps it in step with an AddAccountViewModel. The constructor
 * lays out the platform popup, a name group, a token group, the error line and the buttons, then
 * sends widget edits into the view model. The view model's changed signal goes to render, which
 * rewrites labels, placeholders, help, the link and group visibility from the selected platform.
 * Authenticate starts the view model's sign-in without awaiting it; its signedIn signal closes the
 * dialog through acceptWith. The two showAddAccountDialog functions create the dialog and await
 * AccountDialog::showModal, and one of them takes the services from the locator.
 */
#include "mac/ui/dialogs/add_account_dialog.h"

#include "core/services/git_auth_service.h"
#include "core/services/storage_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/add_account_view_model.h"
#include "mac/app/service_locator.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/link_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Popup index i stands for platformsInOrder[i], both when the popup is set up and in its activated
// handler, so reordering this list reorders the popup without further changes.
const QList<Platform> platformsInOrder = {Platform::github, Platform::bitbucket, Platform::gitlab};

// render shows gitlabHelp only for GitLab; every other platform, GitHub included, gets this text
// whenever the token group is shown.
const QString bitbucketHelp = QStringLiteral("Bitbucket API tokens need the following scopes:\n"
                                             "  read:pullrequest:bitbucket\n"
                                             "  read:repository:bitbucket\n"
                                             "  read:user:bitbucket");
const QString gitlabHelp = QStringLiteral("Click \"Generate token \u2192 Legacy token\" and\n"
                                          "select the following scopes:\n"
                                          "  read_user\n"
                                          "  read_api");

} // namespace

AddAccountDialog::AddAccountDialog(GitAuthService &auth, StorageService &storage,
                                   std::optional<Platform> initialPlatform, QWidget *parent)
    : AccountDialog(kCardWidth, parent)
    , m_auth(auth)
    , m_viewModel(new AddAccountViewModel(auth, storage, initialPlatform, this))
{
    setObjectName(QStringLiteral("addAccountDialog"));
    setWindowTitle(QStringLiteral("Add Account"));
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = cardLayout();
    column->addWidget(formFields::text(QStringLiteral("Add Account"), type.title3, &MacosThemeData::labelColor));
    column->addSpacing(16);

    column->addWidget(formFields::label(QStringLiteral("Platform")));
    column->addSpacing(6);
    m_platform = new QComboBox;
    m_platform->setObjectName(QStringLiteral("platformPopup"));
    for (Platform platform : platformsInOrder)
        m_platform->addItem(platformDisplayName(platform));
    // indexOf gives -1 when the selected platform is not in the list, which leaves the popup with
    // no current item.
    m_platform->setCurrentIndex(int(platformsInOrder.indexOf(m_viewModel->selectedPlatform())));
    column->addWidget(m_platform);
    column->addSpacing(14);

    // Each platform's fields in a group of their own, so a hidden group leaves no gap.
    const auto group = [column] {
        auto *widget = new QWidget;
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        column->addWidget(widget);
        return std::pair{widget, layout};
    };
    auto [nameGroup, nameColumn] = group();
    m_nameGroup = nameGroup;
    m_nameLabel = formFields::label(QString());
    nameColumn->addWidget(m_nameLabel);
    nameColumn->addSpacing(6);
    m_name = formFields::textField(QString());
    m_name->setObjectName(QStringLiteral("nameField"));
    nameColumn->addWidget(m_name);
    nameColumn->addSpacing(14);

    auto [tokenGroup, tokenColumn] = group();
    m_tokenGroup = tokenGroup;
    m_tokenLabel = formFields::label(QString());
    tokenColumn->addWidget(m_tokenLabel);
    tokenColumn->addSpacing(6);
    m_token = formFields::textField(QString(), true);
    m_token->setObjectName(QStringLiteral("tokenField"));
    tokenColumn->addWidget(m_token);
    tokenColumn->addSpacing(8);
    m_help = formFields::text(QString(), type.subheadline, &MacosThemeData::secondaryLabelColor);
    m_help->setObjectName(QStringLiteral("tokenHelp"));
    tokenColumn->addWidget(m_help);
    // The link and help texts start empty; render fills them for the selected platform.
    m_link = new LinkButton(QString());
    m_link->setObjectName(QStringLiteral("tokenPageLink"));
    m_link->setFont(type.subheadline);
    tokenColumn->addWidget(m_link, 0, Qt::AlignLeft);
    tokenColumn->addSpacing(12);

    m_error = formFields::errorLine();
    m_error->setAlignment(Qt::AlignLeft);
    column->addWidget(m_error);
    column->addSpacing(8);

    m_authenticate = new BusyButton(QStringLiteral("Authenticate"));
    m_authenticate->setObjectName(QStringLiteral("authenticateButton"));
    m_cancel = addDialogButtons(column, m_authenticate);

    // activated fires only on user picks, so the setCurrentIndex above does not feed back into the
    // view model; the bounds check skips an index of -1.
    connect(m_platform, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < platformsInOrder.size())
            m_viewModel->setSelectedPlatform(platformsInOrder.at(index));
    });
    // Each keystroke goes to the view model; render never writes back into these fields, so there
    // is no update loop.
    connect(m_name, &QLineEdit::textChanged, m_viewModel, &AddAccountViewModel::setName);
    connect(m_token, &QLineEdit::textChanged, m_viewModel, &AddAccountViewModel::setToken);
    // The token page is looked up for the platform selected at click time, not at construction.
    connect(m_link, &QPushButton::clicked, this,
            [this] { openWebPage(m_auth.tokenPageUrl(m_viewModel->selectedPlatform())); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_authenticate, &QPushButton::clicked, this, &AddAccountDialog::authenticate);
    connect(m_viewModel, &BaseViewModel::changed, this, &AddAccountDialog::render);
    // signedIn carries the stored account; acceptWith keeps it for account() and closes the dialog
    // as accepted.
    connect(m_viewModel, &AddAccountViewModel::signedIn, this, &AddAccountDialog::acceptWith);
    // Fills in the labels, visibility and button state before the view model emits its first
    // change.
    render();
}

void AddAccountDialog::authenticate()
{
    // The logger is built once, on the first click.
    static const Logger logger("korvalen.accounts");
    // The sign-in task runs without being awaited; progress and errors come back through the view
    // model's changed signal and render.
    startDetached(m_viewModel->authenticate(), QStringLiteral("Account sign-in failed"), logger);
}

void AddAccountDialog::render()
{
    const Platform platform = m_viewModel->selectedPlatform();
    const bool busy = m_viewModel->busy();
    // Bitbucket asks for an email; GitHub and GitLab ask for a username.
    m_nameLabel->setText(platform == Platform::bitbucket ? QStringLiteral("Email") : QStringLiteral("Username"));
    m_name->setPlaceholderText(platform == Platform::bitbucket ? QStringLiteral("Enter email")
                                                               : QStringLiteral("Enter username"));
    m_tokenLabel->setText(platform == Platform::gitlab ? QStringLiteral("Personal Access Token")
                                                       : QStringLiteral("API Token"));
    m_token->setPlaceholderText(platform == Platform::gitlab ? QStringLiteral("Enter personal access token")
                                                             : QStringLiteral("Enter API token"));
    m_help->setText(platform == Platform::gitlab ? gitlabHelp : bitbucketHelp);
    m_link->setText(platform == Platform::gitlab ? QStringLiteral("Create a personal access token")
                                                 : QStringLiteral("Create and manage API tokens"));
    // Hiding the whole group removes its label, field and spacing together.
    m_nameGroup->setVisible(m_viewModel->showsNameField());
    m_tokenGroup->setVisible(m_viewModel->showsTokenField());
    // The button shows it is busy and is disabled, so a second click cannot start another sign-in
    // while one is running.
    m_authenticate->setBusy(busy);
    m_authenticate->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->error());
    relayout();
}

QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent, GitAuthService &auth, StorageService &storage,
                                                         std::optional<Platform> initialPlatform)
{
    // The dialog is given `parent` here, and showModal deletes it once it has closed.
    auto *dialog = new AddAccountDialog(auth, storage, initialPlatform, parent);
    std::optional<Account> account = co_await AccountDialog::showModal(dialog);
    co_return account;
}

QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent, std::optional<Platform> initialPlatform)
{
    // The services are taken from the application's locator and passed to the overload above.
    ServiceLocator &services = locator();
    std::optional<Account> account = co_await showAddAccountDialog(parent, services.get<GitAuthService>(),
                                                                   services.get<StorageService>(), initialPlatform);
    co_return account;
}
