#pragma once

#include "core/utils/logger.h"
#include "core/viewmodels/credentials_view_model.h"

#include <QCoro/QCoroTask>
#include <functional>

class AnalyticsService;
class NavigationService;
class ParseService;

// The sign-in screen: e-mail and password, the password-reset mail and the way to sign-up.
// The message line tells errors and the reset confirmation alike.
class LoginViewModel : public CredentialsViewModel {
    Q_OBJECT
public:
    // Starts the signed-in user's notification subscription; nobody waits for it.
    using NotificationSubscriber = std::function<QCoro::Task<>()>;

    static inline const QString invalidCredentialsText = QStringLiteral("Invalid email or password");
    static inline const QString resetSentText = QStringLiteral("Password reset email sent");
    static inline const QString emailMissingText = QStringLiteral("Please enter your email address");

    LoginViewModel(NavigationService &navigation, ParseService &parseService, AnalyticsService &analytics,
                   NotificationSubscriber subscribeToNotifications, QObject *parent = nullptr);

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
    Logger m_log{"korvalen.login"};
};
