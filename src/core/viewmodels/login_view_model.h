#pragma once

#include "core/utils/logger.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <functional>

class AnalyticsService;
class NavigationService;
class ParseService;

// The sign-in screen: e-mail and password, the password-reset mail and the way to sign-up.
// The one message line under the form is the base's error text (errors and the reset
// confirmation alike).
class LoginViewModel : public BaseViewModel {
    Q_OBJECT
public:
    // Starts the signed-in user's notification subscription; nobody waits for it.
    using NotificationSubscriber = std::function<QCoro::Task<>()>;

    static inline const QString invalidCredentialsText = QStringLiteral("Invalid email or password");
    static inline const QString resetSentText = QStringLiteral("Password reset email sent");
    static inline const QString emailMissingText = QStringLiteral("Please enter your email address");

    LoginViewModel(NavigationService &navigation, ParseService &parseService, AnalyticsService &analytics,
                   NotificationSubscriber subscribeToNotifications, QObject *parent = nullptr);

    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    // The message line; empty when there is none.
    const QString &errorMessage() const { return error(); }

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    // Both fields filled in (blanks around the address do not count).
    bool canLogin() const;

    // Signs in with the trimmed address; on success identifies the user, records "User
    // Logged In", starts the notification subscription and shows the home window. Wrong
    // credentials and failures end in the message line; nothing is raised.
    QCoro::Task<> login();
    // Asks for the reset mail. Any answer of the server gives the same neutral text, so the
    // screen never tells which addresses have accounts; only an unreachable server fails.
    QCoro::Task<> resetPassword();
    void navigateToSignup();

private:
    NavigationService &m_navigation;
    ParseService &m_parseService;
    AnalyticsService &m_analytics;
    NotificationSubscriber m_subscribeToNotifications;
    QString m_email;
    QString m_password;
    Logger m_log{"korvalen.login"};
};
