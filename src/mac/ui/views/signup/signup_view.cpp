/*
 * Builds the sign-up form as a centred column: four text fields, the password rule hint, a Create
 * Account button, a log-in link and an error line. Each field's text goes to SignupViewModel as it
 * is typed, and render redraws enablement, the busy state and the error from the model on each
 * changed signal, so the widgets keep no state of their own beyond their text. Pressing the
 * button, or Return in any field, runs signup, which starts the model's sign-up coroutine without
 * waiting for it.
 */
#include "mac/ui/views/signup/signup_view.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/signup_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/link_button.h"
#include "mac/ui/widgets/symbol_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SignupView::SignupView(SignupViewModel *viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("signupView"));
    // Parenting makes the view model go with the view, as the header promises.
    m_viewModel->setParent(this);
    QVBoxLayout *column = formFields::centredColumn(this, kColumnWidth);
    formFields::addBrandHeader(column, QStringLiteral("Create your account"));

    // Each field is its label, a 6-pixel gap, the field and a 14-pixel gap; hidden masks the typed
    // text, and the name lets the field be found by object name.
    const auto addField = [column](const QString &label, const QString &placeholder, bool hidden, const QString &name) {
        column->addWidget(formFields::label(label));
        column->addSpacing(6);
        QLineEdit *field = formFields::textField(placeholder, hidden);
        field->setObjectName(name);
        column->addWidget(field);
        column->addSpacing(14);
        return field;
    };
    m_displayName = addField(QStringLiteral("Display Name"), QStringLiteral("Enter your display name"), false,
                             QStringLiteral("displayNameField"));
    m_email =
        addField(QStringLiteral("Email"), QStringLiteral("Enter your email"), false, QStringLiteral("emailField"));
    m_password = addField(QStringLiteral("Password"), QStringLiteral("Enter your password"), true,
                          QStringLiteral("passwordField"));
    m_confirm = addField(QStringLiteral("Confirm Password"), QStringLiteral("Confirm your password"), true,
                         QStringLiteral("confirmPasswordField"));

    // The hint is shown text only; nothing in this view checks the password against it.
    QLabel *hint =
        formFields::text(passwordHint, MacosTheme::of(this).typography.callout, &MacosThemeData::secondaryLabelColor);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(20);

    m_create = new BusyButton(QStringLiteral("Create Account"), symbolIcons::personAdd(Qt::white));
    m_create->setObjectName(QStringLiteral("createAccountButton"));
    m_create->setDefault(true);
    m_create->setMinimumHeight(32);
    column->addWidget(m_create);
    column->addSpacing(12);
    m_logIn = new LinkButton(QStringLiteral("Already have an account? Log in"));
    m_logIn->setObjectName(QStringLiteral("logInLink"));
    column->addWidget(m_logIn, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_error = formFields::addErrorLine(column);

    connect(m_displayName, &QLineEdit::textChanged, m_viewModel, &SignupViewModel::setDisplayName);
    connect(m_email, &QLineEdit::textChanged, m_viewModel, &SignupViewModel::setEmail);
    connect(m_password, &QLineEdit::textChanged, m_viewModel, &SignupViewModel::setPassword);
    connect(m_confirm, &QLineEdit::textChanged, m_viewModel, &SignupViewModel::setConfirmPassword);
    // Return in any of the four fields presses the Create Account button, so it reaches the same
    // guard in signup.
    formFields::pressOnReturn({m_displayName, m_email, m_password, m_confirm}, m_create);
    connect(m_create, &QPushButton::clicked, this, &SignupView::signup);
    // The log-in link calls the model's navigation directly, with no check here.
    connect(m_logIn, &QPushButton::clicked, m_viewModel, &SignupViewModel::navigateToLogin);
    connect(m_viewModel, &BaseViewModel::changed, this, &SignupView::render);
    // First draw, before any changed signal, so the button starts disabled until the model allows
    // sign-up.
    render();
}

void SignupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing goes into the form at once, without a Tab first.
    formFields::focusFirstField(m_displayName);
}

void SignupView::signup()
{
    // Repeats the conditions render uses to enable the button, so a second sign-up never starts
    // while one runs and an incomplete form is never sent.
    if (m_viewModel->busy() || !m_viewModel->canSignup())
        return;
    // Function-local static: one logger shared by every sign-up attempt.
    static const Logger logger("korvalen.signup");
    // Not awaited: the model's busy flag and changed signal drive the form while the request runs.
    startDetached(m_viewModel->signup(), QStringLiteral("Sign-up failed"), logger);
}

void SignupView::render()
{
    const bool busy = m_viewModel->busy();
    // The fields are locked while busy, so the text cannot change under a running request.
    for (QLineEdit *field : {m_displayName, m_email, m_password, m_confirm})
        field->setEnabled(!busy);
    m_create->setBusy(busy, QStringLiteral("Creating Account..."));
    // The button is usable only when idle and the model says the form can be sent.
    m_create->setEnabled(!busy && m_viewModel->canSignup());
    m_logIn->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->errorMessage());
}
