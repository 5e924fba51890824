#pragma once

#include <QWidget>

class BusyButton;
class LinkButton;
class LoginViewModel;
class QLabel;
class QLineEdit;

// The sign-in screen of route "/login-view", drawn from its view model.
class LoginView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 400;

    // Takes the view model over.
    explicit LoginView(LoginViewModel *viewModel, QWidget *parent = nullptr);

    LoginViewModel *viewModel() const { return m_viewModel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void login();

    LoginViewModel *m_viewModel;
    QLineEdit *m_email;
    QLineEdit *m_password;
    BusyButton *m_signIn;
    LinkButton *m_forgot;
    LinkButton *m_signUp;
    QLabel *m_error;
};
