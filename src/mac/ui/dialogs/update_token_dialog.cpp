/*
 * Builds the card that asks for a replacement API token for a stored account and relays the input
 * to UpdateTokenViewModel. The token field feeds the view model on each edit, Update starts its
 * submit without waiting, and every changed signal re-renders the busy state and the error line. A
 * signedIn signal hands the account to acceptWith, and showUpdateTokenDialog awaits the dialog's
 * answer.
 */
#include "mac/ui/dialogs/update_token_dialog.h"

#include "core/services/git_auth_service.h"
#include "core/services/storage_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/update_token_view_model.h"
#include "mac/app/service_locator.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/form_fields.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

UpdateTokenDialog::UpdateTokenDialog(GitAuthService &auth, StorageService &storage, const Account &account,
                                     QWidget *parent)
    : AccountDialog(kCardWidth, parent)
    , m_viewModel(new UpdateTokenViewModel(auth, storage, account, this))
{
    setObjectName(QStringLiteral("updateTokenDialog"));
    setWindowTitle(QStringLiteral("Update API Token"));
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = cardLayout();
    column->addWidget(formFields::text(QStringLiteral("Update API Token"), type.title3, &MacosThemeData::labelColor));
    column->addSpacing(10);
    QLabel *text = formFields::text(explanation, type.body, &MacosThemeData::labelColor);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(16);

    column->addWidget(formFields::label(QStringLiteral("Email")));
    column->addSpacing(6);
    m_email = formFields::textField(QString());
    m_email->setObjectName(QStringLiteral("emailField"));
    // The email is shown prefilled and read-only: the token is the only value this card lets the
    // user change.
    m_email->setText(account.email);
    m_email->setReadOnly(true);
    column->addWidget(m_email);
    column->addSpacing(14);

    column->addWidget(formFields::label(QStringLiteral("New API Token")));
    column->addSpacing(6);
    m_token = formFields::textField(QStringLiteral("Enter new API token"), true);
    m_token->setObjectName(QStringLiteral("tokenField"));
    column->addWidget(m_token);
    // Focus starts in the token field so the user can type or paste at once.
    m_token->setFocus();
    column->addSpacing(12);

    QFont semibold = type.subheadline;
    semibold.setWeight(QFont::DemiBold);
    column->addWidget(
        formFields::text(QStringLiteral("Required scopes:"), semibold, &MacosThemeData::secondaryLabelColor));
    column->addSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points; 11 px is used in that case.
    mono.setPixelSize(type.subheadline.pixelSize() > 0 ? type.subheadline.pixelSize() : 11);
    column->addWidget(formFields::text(QStringLiteral("read:pullrequest, read:repository, read:user"), mono,
                                       &MacosThemeData::secondaryLabelColor));
    column->addSpacing(12);

    m_error = formFields::errorLine();
    m_error->setAlignment(Qt::AlignLeft);
    column->addWidget(m_error);

    m_update = new BusyButton(QStringLiteral("Update"));
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_cancel = addDialogButtons(column, m_update);

    // Each edit passes the whole field text to the view model, so it always holds the token as
    // currently typed.
    connect(m_token, &QLineEdit::textChanged, m_viewModel, &UpdateTokenViewModel::setToken);
    connect(m_update, &QPushButton::clicked, this, &UpdateTokenDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_viewModel, &BaseViewModel::changed, this, &UpdateTokenDialog::render);
    // The signed-in account is handed to acceptWith; that is how the modal wait in
    // showUpdateTokenDialog gets its answer.
    connect(m_viewModel, &UpdateTokenViewModel::signedIn, this, &UpdateTokenDialog::acceptWith);
    // First render before any change, so the button and error line match the view model's initial
    // state.
    render();
}

void UpdateTokenDialog::submit()
{
    // Created once, on the first submit.
    static const Logger logger("korvalen.accounts");
    // The click handler returns at once; the task runs detached with this message and logger given
    // to startDetached, while progress and errors the view model records come back through changed
    // and render.
    startDetached(m_viewModel->submit(), QStringLiteral("Token update failed"), logger);
}

void UpdateTokenDialog::render()
{
    const bool busy = m_viewModel->busy();
    m_update->setBusy(busy);
    // Disabling the button while busy keeps a second click from starting another submit.
    m_update->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->error());
    // The error line can appear or vanish and so change the card's height, which is why the card
    // is laid out again.
    relayout();
}

QCoro::Task<std::optional<Account>> showUpdateTokenDialog(QWidget *parent, GitAuthService &auth,
                                                          StorageService &storage, Account account)
{
    auto *dialog = new UpdateTokenDialog(auth, storage, account, parent);
    std::optional<Account> stored = co_await AccountDialog::showModal(dialog);
    co_return stored;
}

QCoro::Task<std::optional<Account>> showUpdateTokenDialog(QWidget *parent, Account account)
{
    ServiceLocator &services = locator();
    // This overload only resolves both services from the locator and defers to the overload above.
    std::optional<Account> result = co_await showUpdateTokenDialog(parent, services.get<GitAuthService>(),
                                                                   services.get<StorageService>(), std::move(account));
    co_return result;
}
