/*
 * The sign-in form: email and password fields, a sign-in button and two links in a centred column,
 * with an error line under them. Every edit goes straight into the view model. The buttons start
 * the view model's work without awaiting it. Each change the view model reports redraws the whole
 * form through render(), so the widgets only mirror its busy flag, login readiness and error
 * message.
 */
#include "mac/ui/views/login/login_view.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/login_view_model.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/link_button.h"
#include "mac/ui/widgets/symbol_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Made on first use and shared by every call, for the failures of the detached tasks below.
const Logger &viewLog()
{
    static const Logger logger("korvalen.login");
    return logger;
}

} // namespace

LoginView::LoginView(LoginViewModel *viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("loginView"));
    // Parented to the view, so Qt deletes the view model together with it.
    m_viewModel->setParent(this);
    QVBoxLayout *column = formFields::centredColumn(this, kColumnWidth);
    formFields::addBrandHeader(column, QStringLiteral("Sign in to continue"));

    column->addWidget(formFields::label(QStringLiteral("Email")));
    column->addSpacing(6);
    m_email = formFields::textField(QStringLiteral("Enter your email"));
    m_email->setObjectName(QStringLiteral("emailField"));
    column->addWidget(m_email);
    column->addSpacing(16);

    column->addWidget(formFields::label(QStringLiteral("Password")));
    column->addSpacing(6);
    m_password = formFields::textField(QStringLiteral("Enter your password"), true);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column->addWidget(m_password);
    column->addSpacing(24);

    m_signIn = new BusyButton(QStringLiteral("Sign In"), symbolIcons::arrowRightCircle(Qt::white));
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setDefault(true);
    m_signIn->setMinimumHeight(32);
    column->addWidget(m_signIn);
    column->addSpacing(12);

    m_forgot = new LinkButton(QStringLiteral("Forgot password?"));
    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    column->addWidget(m_forgot, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_signUp = new LinkButton(QStringLiteral("Don't have an account? Sign up"));
    m_signUp->setObjectName(QStringLiteral("signUpLink"));
    column->addWidget(m_signUp, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_error = formFields::addErrorLine(column);

    connect(m_email, &QLineEdit::textChanged, m_viewModel, &LoginViewModel::setEmail);
    connect(m_password, &QLineEdit::textChanged, m_viewModel, &LoginViewModel::setPassword);
    formFields::pressOnReturn({m_email, m_password}, m_signIn);
    connect(m_signIn, &QPushButton::clicked, this, &LoginView::login);
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        startDetached(m_viewModel->resetPassword(), QStringLiteral("Password reset failed"), viewLog());
    });
    connect(m_signUp, &QPushButton::clicked, m_viewModel, &LoginViewModel::navigateToSignup);
    connect(m_viewModel, &BaseViewModel::changed, this, &LoginView::render);
    // Draws once now, so the form matches the view model before its first change.
    render();
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing goes into the form at once, without a Tab first.
    formFields::focusFirstField(m_email);
}

void LoginView::login()
{
    // Checked here as well as through the button's enabled state, so a call while a sign-in runs,
    // or with a form the view model rejects, does nothing.
    if (m_viewModel->busy() || !m_viewModel->canLogin())
        return;
    startDetached(m_viewModel->login(), QStringLiteral("Sign-in failed"), viewLog());
}

void LoginView::render()
{
    // While busy, every input and link is locked and the button shows its busy text. The button is
    // also off whenever canLogin() is false.
    const bool busy = m_viewModel->busy();
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_signIn->setBusy(busy, QStringLiteral("Signing in..."));
    m_signIn->setEnabled(!busy && m_viewModel->canLogin());
    m_forgot->setEnabled(!busy);
    m_signUp->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->errorMessage());
}
