#include "support/fake_web_authenticator.h"

#include "core/errors/exception.h"

#include <qcoro/qcorosignal.h>

QCoro::Task<QUrl> FakeWebAuthenticator::authenticate(QUrl url, QString callbackScheme)
{
    pages.append(url);
    schemes.append(callbackScheme);
    Q_EMIT opened();
    if (held)
        co_await qCoro(this, &FakeWebAuthenticator::released);
    const std::optional<QUrl> callback = script(url);
    if (!callback)
        throw Exception(QStringLiteral("The sign-in window was closed"));
    co_return *callback;
}
