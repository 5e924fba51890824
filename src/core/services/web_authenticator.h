#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

// The platform's web-authentication window: it opens a provider's sign-in page and hands
// back the URL of the redirect to the application's own scheme.
class WebAuthenticator {
public:
    virtual ~WebAuthenticator() = default;

    // Shows `url` and completes with the first navigation to `callbackScheme` ("korvalen").
    // Throws Exception when the user closes the window or the page cannot be shown.
    virtual QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) = 0;
};
