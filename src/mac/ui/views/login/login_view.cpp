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

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger &viewLog()
{
    static const Logger logger("korvalen.login");
    return logger;
}

} // namespace

LoginView::LoginView(LoginViewModel *viewModel, QWidget *parent) : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(u"loginView"_s);
    m_viewModel->setParent(this);
    QVBoxLayout *column = formFields::centredColumn(this, kColumnWidth);
    formFields::addBrandHeader(column, u"Sign in to continue"_s);

    column->addWidget(formFields::label(u"Email"_s));
    column->addSpacing(6);
    m_email = formFields::textField(u"Enter your email"_s);
    m_email->setObjectName(u"emailField"_s);
    column->addWidget(m_email);
    column->addSpacing(16);

    column->addWidget(formFields::label(u"Password"_s));
    column->addSpacing(6);
    m_password = formFields::textField(u"Enter your password"_s, true);
    m_password->setObjectName(u"passwordField"_s);
    column->addWidget(m_password);
    column->addSpacing(24);

    m_signIn = new BusyButton(u"Sign In"_s, symbolIcons::arrowRightCircle(Qt::white));
    m_signIn->setObjectName(u"signInButton"_s);
    m_signIn->setDefault(true);
    m_signIn->setMinimumHeight(32);
    column->addWidget(m_signIn);
    column->addSpacing(12);

    m_forgot = new LinkButton(u"Forgot password?"_s);
    m_forgot->setObjectName(u"forgotPasswordButton"_s);
    column->addWidget(m_forgot, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_signUp = new LinkButton(u"Don't have an account? Sign up"_s);
    m_signUp->setObjectName(u"signUpLink"_s);
    column->addWidget(m_signUp, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_error = formFields::errorLine();
    column->addWidget(m_error);

    connect(m_email, &QLineEdit::textChanged, m_viewModel, &LoginViewModel::setEmail);
    connect(m_password, &QLineEdit::textChanged, m_viewModel, &LoginViewModel::setPassword);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginView::login);
    connect(m_signIn, &QPushButton::clicked, this, &LoginView::login);
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        startDetached(m_viewModel->resetPassword(), u"Password reset failed"_s, viewLog());
    });
    connect(m_signUp, &QPushButton::clicked, m_viewModel, &LoginViewModel::navigateToSignup);
    connect(m_viewModel, &BaseViewModel::changed, this, &LoginView::render);
    render();
}

void LoginView::login()
{
    // Return reaches here too; the button's own rule holds for it.
    if (m_viewModel->busy() || !m_viewModel->canLogin())
        return;
    startDetached(m_viewModel->login(), u"Sign-in failed"_s, viewLog());
}

void LoginView::render()
{
    const bool busy = m_viewModel->busy();
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_signIn->setBusy(busy, u"Signing in..."_s);
    m_signIn->setEnabled(!busy && m_viewModel->canLogin());
    m_forgot->setEnabled(!busy);
    m_signUp->setEnabled(!busy);
    formFields::setErrorLine(m_error, m_viewModel->errorMessage());
}
