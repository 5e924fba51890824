/*
 * Drives the sign-up screen. Each setter stores its field and notifies listeners, and canSignup
 * gates the action. signup checks the confirmation and the password rules locally before any
 * network call. Only after they pass does it mark the model busy, create the backend account,
 * record an analytics event, show the created dialog and replace the route with sign-in. Errors
 * from any awaited step end in the base's error text, with a leading "Exception: " removed.
 */
#include "core/viewmodels/signup_view_model.h"
#include "core/errors/exception.h"

#include "core/services/analytics_service.h"
#include "core/services/app_routes.h"
#include "core/services/dialog_service.h"
#include "core/services/navigation_service.h"
#include "core/services/parse_service.h"
#include "core/utils/startup_error.h"

#include <QPointer>
#include <algorithm>

SignupViewModel::SignupViewModel(NavigationService &navigation, DialogService &dialogs, ParseService &parseService,
                                 AnalyticsService &analytics, QObject *parent)
    : BaseViewModel(parent)
    , m_navigation(navigation)
    , m_dialogs(dialogs)
    , m_parseService(parseService)
    , m_analytics(analytics)
{}

void SignupViewModel::setDisplayName(const QString &value)
{
    m_displayName = value;
    notifyListeners();
}

void SignupViewModel::setEmail(const QString &value)
{
    m_email = value;
    notifyListeners();
}

void SignupViewModel::setPassword(const QString &value)
{
    m_password = value;
    notifyListeners();
}

void SignupViewModel::setConfirmPassword(const QString &value)
{
    m_confirmPassword = value;
    notifyListeners();
}

bool SignupViewModel::canSignup() const
{
    // Only the e-mail is trimmed, so an e-mail of blanks fails while a display name of one blank
    // passes.
    return !m_displayName.isEmpty() && !m_email.trimmed().isEmpty() && !m_password.isEmpty()
        && !m_confirmPassword.isEmpty();
}

std::optional<QString> SignupViewModel::_validatePassword(const QString &password)
{
    // True when any code unit's value lies in [from, to]; comparing unicode() values keeps letters
    // such as "É" outside the ranges.
    const auto any = [&password](char from, char to) {
        return std::any_of(password.begin(), password.end(),
                           [from, to](QChar c) { return c.unicode() >= from && c.unicode() <= to; });
    };
    // size() counts UTF-16 code units: "Abcdef1" (7) fails here, while "Abcdefg1" (8) goes on to
    // the letter and digit checks.
    if (password.size() < 8)
        return QStringLiteral("Password must be at least 8 characters");
    if (!any('A', 'Z'))
        return QStringLiteral("Password must contain at least one uppercase letter");
    if (!any('a', 'z'))
        return QStringLiteral("Password must contain at least one lowercase letter");
    if (!any('0', '9'))
        return QStringLiteral("Password must contain at least one digit");
    return std::nullopt;
}

QCoro::Task<> SignupViewModel::signup()
{
    if (!canSignup())
        co_return;
    // The mismatch is checked before the rules, so a weak and mismatched pair reports the
    // mismatch.
    if (m_password != m_confirmPassword) {
        setError(mismatchText);
        co_return;
    }
    if (const std::optional<QString> rule = _validatePassword(m_password)) {
        setError(*rule);
        co_return;
    }
    // The guard is taken only here because the earlier returns await nothing.
    const auto self = guard(this);
    setBusy(true);
    clearError();
    try {
        const QString email = m_email.trimmed();
        const QString password = m_password;
        const QString displayName = m_displayName;
        co_await m_parseService.signUp(email, password, displayName);
        if (!self)
            co_return;
        m_analytics.track(QStringLiteral("User Signed Up"));
        const QString title = createdTitle;
        const QString message = createdMessage;
        co_await m_dialogs.showAlert(title, message);
        if (!self)
            co_return;
        // The route changes only after the alert has been closed.
        m_navigation.replaceWith(AppRoutes::login);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        QString text = errorText(error);
        const QString prefix = QStringLiteral("Exception: ");
        // For example, "Exception: Email taken" becomes "Email taken".
        if (text.startsWith(prefix))
            text = text.mid(prefix.size());
        setError(text);
    }
    // Success and caught failure both reach this point, so busy is cleared either way unless the
    // model is gone.
    if (!self)
        co_return;
    setBusy(false);
}

void SignupViewModel::navigateToLogin()
{
    m_navigation.replaceWith(AppRoutes::login);
}
