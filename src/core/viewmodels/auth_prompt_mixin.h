#pragma once

#include "core/models/api_auth_exception.h"
#include "core/viewmodels/base_view_model.h"

#include <QString>
#include <optional>

// The sign-in prompt of the commit and pull-request lists: while needsAuthentication is
// true the screen asks for an account instead of showing its list. Setting and clearing
// do not notify listeners; the view model notifies when its own operation ends.
class AuthPromptMixin : public BaseViewModel {
    Q_OBJECT
public:
    using BaseViewModel::BaseViewModel;

    bool needsAuthentication() const { return m_needsAuthentication; }
    // The message of the refusal that raised the prompt.
    const std::optional<QString> &authMessage() const { return m_authMessage; }

    void setNeedsAuthentication(const ApiAuthException &exception)
    {
        m_needsAuthentication = true;
        m_authMessage = exception.message();
    }
    void clearNeedsAuthentication()
    {
        m_needsAuthentication = false;
        m_authMessage.reset();
    }

private:
    bool m_needsAuthentication = false;
    std::optional<QString> m_authMessage;
};
