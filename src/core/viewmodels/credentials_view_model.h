#pragma once

#include "core/viewmodels/base_view_model.h"

#include <QString>

// What the sign-in and sign-up screens share: the e-mail and password fields, and the one
// message line under the form, which is the base's error text.
class CredentialsViewModel : public BaseViewModel {
    Q_OBJECT
public:
    using BaseViewModel::BaseViewModel;

    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    // The message line; empty when there is none.
    const QString &errorMessage() const { return error(); }

    void setEmail(const QString &email)
    {
        m_email = email;
        notifyListeners();
    }
    void setPassword(const QString &password)
    {
        m_password = password;
        notifyListeners();
    }

protected:
    QString m_email;
    QString m_password;
};
