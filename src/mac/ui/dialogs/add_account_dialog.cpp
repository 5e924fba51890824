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

using namespace Qt::Literals::StringLiterals;

namespace {

const QList<Platform> platformsInOrder = {Platform::github, Platform::bitbucket, Platform::gitlab};

const QString bitbucketHelp = u"Bitbucket API tokens need the following scopes:\n"
                              u"  read:pullrequest:bitbucket\n"
                              u"  read:repository:bitbucket\n"
                              u"  read:user:bitbucket"_s;
const QString gitlabHelp = u"Click \"Generate token \u2192 Legacy token\" and\n"
                           u"select the following scopes:\n"
                           u"  read_user\n"
                           u"  read_api"_s;

} // namespace

AddAccountDialog::AddAccountDialog(GitAuthService &auth, StorageService &storage,
                                   std::optional<Platform> initialPlatform, QWidget *parent)
    : AccountDialog(kCardWidth, parent)
    , m_auth(auth)
    , m_viewModel(new AddAccountViewModel(auth, storage, initialPlatform, this))
{
    setObjectName(u"addAccountDialog"_s);
    setWindowTitle(u"Add Account"_s);
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = cardLayout();
    column->addWidget(formFields::text(u"Add Account"_s, type.title3, &MacosThemeData::labelColor));
    column->addSpacing(16);

    column->addWidget(formFields::label(u"Platform"_s));
    column->addSpacing(6);
    m_platform = new QComboBox;
    m_platform->setObjectName(u"platformPopup"_s);
    for (Platform platform : platformsInOrder)
        m_platform->addItem(platformDisplayName(platform));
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
    m_name->setObjectName(u"nameField"_s);
    nameColumn->addWidget(m_name);
    nameColumn->addSpacing(14);

    auto [tokenGroup, tokenColumn] = group();
    m_tokenGroup = tokenGroup;
    m_tokenLabel = formFields::label(QString());
    tokenColumn->addWidget(m_tokenLabel);
    tokenColumn->addSpacing(6);
    m_token = formFields::textField(QString(), true);
    m_token->setObjectName(u"tokenField"_s);
    tokenColumn->addWidget(m_token);
    tokenColumn->addSpacing(8);
    m_help = formFields::text(QString(), type.subheadline, &MacosThemeData::secondaryLabelColor);
    m_help->setObjectName(u"tokenHelp"_s);
    tokenColumn->addWidget(m_help);
    m_link = new LinkButton(QString());
    m_link->setObjectName(u"tokenPageLink"_s);
    m_link->setFont(type.subheadline);
    tokenColumn->addWidget(m_link, 0, Qt::AlignLeft);
    tokenColumn->addSpacing(12);

    m_error = formFields::errorLine();
    m_error->setAlignment(Qt::AlignLeft);
    column->addWidget(m_error);
    column->addSpacing(8);

    m_authenticate = new BusyButton(u"Authenticate"_s);
    m_authenticate->setObjectName(u"authenticateButton"_s);
    // Return does not submit: the fields are filled in one by one.
    m_cancel = addDialogButtons(column, m_authenticate);

    connect(m_platform, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < platformsInOrder.size())
            m_viewModel->setSelectedPlatform(platformsInOrder.at(index));
    });
    connect(m_name, &QLineEdit::textChanged, m_viewModel, &AddAccountViewModel::setName);
    connect(m_token, &QLineEdit::textChanged, m_viewModel, &AddAccountViewModel::setToken);
    connect(m_link, &QPushButton::clicked, this,
            [this] { openWebPage(m_auth.tokenPageUrl(m_viewModel->selectedPlatform())); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_authenticate, &QPushButton::clicked, this, &AddAccountDialog::authenticate);
    connect(m_viewModel, &BaseViewModel::changed, this, &AddAccountDialog::render);
    connect(m_viewModel, &AddAccountViewModel::signedIn, this, &AddAccountDialog::acceptWith);
    render();
}

void AddAccountDialog::authenticate()
{
    static const Logger logger("korvalen.accounts");
    startDetached(m_viewModel->authenticate(), u"Account sign-in failed"_s, logger);
}

void AddAccountDialog::render()
{
    const Platform platform = m_viewModel->selectedPlatform();
    const bool busy = m_viewModel->busy();
    m_nameLabel->setText(platform == Platform::bitbucket ? u"Email"_s : u"Username"_s);
    m_name->setPlaceholderText(platform == Platform::bitbucket ? u"Enter email"_s : u"Enter username"_s);
    m_tokenLabel->setText(platform == Platform::gitlab ? u"Personal Access Token"_s : u"API Token"_s);
    m_token->setPlaceholderText(platform == Platform::gitlab ? u"Enter personal access token"_s
                                                             : u"Enter API token"_s);
    m_help->setText(platform == Platform::gitlab ? gitlabHelp : bitbucketHelp);
    m_link->setText(platform == Platform::gitlab ? u"Create a personal access token"_s
                                                 : u"Create and manage API tokens"_s);
    m_nameGroup->setVisible(m_viewModel->showsNameField());
    m_tokenGroup->setVisible(m_viewModel->showsTokenField());
    m_authenticate->setBusy(busy);
    m_authenticate->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->error());
    relayout();
}

QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent, GitAuthService &auth,
                                                         StorageService &storage,
                                                         std::optional<Platform> initialPlatform)
{
    auto *dialog = new AddAccountDialog(auth, storage, initialPlatform, parent);
    std::optional<Account> account = co_await AccountDialog::showModal(dialog);
    co_return account;
}

QCoro::Task<std::optional<Account>> showAddAccountDialog(QWidget *parent, std::optional<Platform> initialPlatform)
{
    ServiceLocator &services = locator();
    std::optional<Account> account =
        co_await showAddAccountDialog(parent, services.get<GitAuthService>(), services.get<StorageService>(),
                                      initialPlatform);
    co_return account;
}
