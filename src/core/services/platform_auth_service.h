#pragma once

#include "core/models/account.h"

#include <qcoro/qcorotask.h>
#include <optional>

// One Git host's sign-in: what the user typed becomes a verified account.
class PlatformAuthService {
public:
    virtual ~PlatformAuthService() = default;

    // The verified account to store, or none when the host refused it. Some failures
    // are raised instead (each service says which).
    virtual QCoro::Task<std::optional<Account>> authenticateAccount(Account account) = 0;
    // Whether the stored token still reads the user's profile. Never raises.
    virtual QCoro::Task<bool> verifyAccount(Account account) = 0;
    // A copy with a new token, or none. Never raises.
    virtual QCoro::Task<std::optional<Account>> refreshToken(Account account) = 0;

    // Why the last authenticateAccount gave none, for the user (one sentence); empty when
    // the service does not say.
    virtual QString lastRefusalReason() const { return {}; }
};

// Why a host's sign-in failed with this error, for the user: a wrong or expired token, a
// missing scope, a host that could not be reached, or what else the host answered.
QString signInRefusalReason(const std::exception &failure);
inline const QString wrongTokenReason = QStringLiteral("The token is wrong or has expired.");
