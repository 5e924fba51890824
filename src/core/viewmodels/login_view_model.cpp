/*
 * Drives the sign-in screen. The setters store a field and notify, and canLogin gates login. login
 * and resetPassword call the backend with the busy flag on and report through the base's error
 * text. Both guard this across every await, so a screen closed mid-call stops before touching its
 * state. On success, login identifies the user, records the event, starts the subscription
 * detached and replaces the route with home.
 */
#include "core/viewmodels/login_view_model.h"
#include "core/errors/exception.h"

#include "core/services/analytics_service.h"
#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/startup_error.h"
#include "core/viewmodels/signed_in_user.h"

#include <QPointer>

LoginViewModel::LoginViewModel(NavigationService &navigation, ParseService &parseService, AnalyticsService &analytics,
                               NotificationSubscriber subscribeToNotifications, QObject *parent)
    : BaseViewModel(parent)
    , m_navigation(navigation)
    , m_parseService(parseService)
    , m_analytics(analytics)
    , m_subscribeToNotifications(std::move(subscribeToNotifications))
{}

void LoginViewModel::setEmail(const QString &email)
{
    m_email = email;
    notifyListeners();
}

void LoginViewModel::setPassword(const QString &password)
{
    m_password = password;
    notifyListeners();
}

bool LoginViewModel::canLogin() const
{
    // The address is trimmed for the check but the password is not, so a password of only spaces
    // counts as filled in.
    return !m_email.trimmed().isEmpty() && !m_password.isEmpty();
}

QCoro::Task<> LoginViewModel::login()
{
    if (!canLogin())
        co_return;
    // The screen may go while the backend answers.
    const auto self = guard(this);
    setBusy(true);
    clearError();
    try {
        // These are copied before the await, so edits made to the fields while the backend answers
        // do not change this attempt.
        const QString email = m_email.trimmed();
        const QString password = m_password;
        const bool signedIn = co_await m_parseService.login(email, password);
        if (!self)
            co_return;
        // A false answer means wrong credentials and shows the fixed text. An exception goes to
        // the catch below with its own text prefixed.
        if (!signedIn) {
            setError(invalidCredentialsText);
        } else {
            co_await identifySignedInUser(m_parseService, m_analytics);
            if (!self)
                co_return;
            m_analytics.track(QStringLiteral("User Logged In"));
            // The subscription runs detached, so the navigation below does not wait for it; its
            // failure is only logged under this screen's category.
            if (m_subscribeToNotifications)
                startDetached(m_subscribeToNotifications(), QStringLiteral("Notification subscription failed"), m_log);
            m_navigation.replaceWith(AppRoutes::home);
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setError(QStringLiteral("Login failed: ") + errorText(error));
    }
    // This is reached on every path where the object still exists; the early returns above happen
    // only after it is gone.
    setBusy(false);
}

QCoro::Task<> LoginViewModel::resetPassword()
{
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        setError(emailMissingText);
        co_return;
    }
    const auto self = guard(this);
    setBusy(true);
    clearError();
    // Success and failure alike end in the message line through setError, the confirmation
    // included.
    QString message;
    try {
        co_await m_parseService.resetPassword(email);
        message = resetSentText;
    } catch (const std::exception &error) {
        message = QStringLiteral("Reset failed: ") + errorText(error);
    }
    // A single check after the try is enough because neither branch touches this object; each only
    // builds the message.
    if (!self)
        co_return;
    setError(message);
    setBusy(false);
}

void LoginViewModel::navigateToSignup()
{
    m_navigation.replaceWith(AppRoutes::signup);
}
