#pragma once

#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <optional>

class AnalyticsService;
class DialogService;
class NavigationService;
class ParseService;

// The sign-up screen: a new backend account with display name, e-mail and a password that
// passes four rules, then back to sign-in. The message line is the base's error text.
class SignupViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString mismatchText = QStringLiteral("Passwords do not match");
    static inline const QString createdTitle = QStringLiteral("Account Created");
    static inline const QString createdMessage =
        QStringLiteral("A verification link has been sent to your email. Please verify your account, then log in.");

    SignupViewModel(NavigationService &navigation, DialogService &dialogs, ParseService &parseService,
                    AnalyticsService &analytics, QObject *parent = nullptr);

    const QString &displayName() const { return m_displayName; }
    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    const QString &errorMessage() const { return error(); }

    void setDisplayName(const QString &value);
    void setEmail(const QString &value);
    void setPassword(const QString &value);
    void setConfirmPassword(const QString &value);
    // All four fields filled in (blanks around the address do not count).
    bool canSignup() const;

    // Checks the confirmation and the password rules, creates the account with the trimmed
    // address, shows "Account Created" and, once it is closed, the sign-in screen. Failures
    // end in the message line; nothing is raised.
    QCoro::Task<> signup();
    // The first failing rule's message, none when the password passes all four. Only ASCII
    // letters and digits count for the letter and digit rules.
    static std::optional<QString> _validatePassword(const QString &password);
    void navigateToLogin();

private:
    NavigationService &m_navigation;
    DialogService &m_dialogs;
    ParseService &m_parseService;
    AnalyticsService &m_analytics;
    QString m_displayName;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
};
