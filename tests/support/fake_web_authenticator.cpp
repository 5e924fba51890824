/*
 * Records each page and its callback, emits opened(), waits for released() while held, then
 * returns the script's callback or throws as if the window was closed.
 */
#include "support/fake_web_authenticator.h"

#include "core/errors/exception.h"

#include <qcoro/qcorosignal.h>

QCoro::Task<QUrl> FakeWebAuthenticator::authenticate(QUrl url, QUrl callback)
{
    pages.append(url);
    callbacks.append(callback);
    Q_EMIT opened();
    if (held)
        co_await qCoro(this, &FakeWebAuthenticator::released);
    const std::optional<QUrl> answer = script(url);
    if (!answer)
        throw Exception(QStringLiteral("The sign-in window was closed"));
    co_return *answer;
}
