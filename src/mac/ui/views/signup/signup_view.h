/*
 * Declares the sign-up screen widget, which mirrors its SignupViewModel and takes ownership of it
 * on construction.
 */
#pragma once

#include <QWidget>

class BusyButton;
class LinkButton;
class QLabel;
class QLineEdit;
class SignupViewModel;

// The sign-up screen of route "/signup-view", drawn from its view model.
class SignupView : public QWidget {
    Q_OBJECT
public:
    // The width of the centred form column.
    static constexpr int kColumnWidth = 400;
    // Shown under the password fields as text only.
    static inline const QString passwordHint = QStringLiteral(
        "Password must be at least 8 characters and contain an uppercase letter, a lowercase letter, and a digit.");

    // Takes the view model over.
    explicit SignupView(SignupViewModel *viewModel, QWidget *parent = nullptr);

    SignupViewModel *viewModel() const { return m_viewModel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void signup();

    SignupViewModel *m_viewModel;
    QLineEdit *m_displayName;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    BusyButton *m_create;
    LinkButton *m_logIn;
    QLabel *m_error;
};
