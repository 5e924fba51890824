#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

// The platform's web-authentication window: it opens a provider's sign-in page and hands
// back the URL of the redirect to the application's own callback.
class WebAuthenticator {
public:
    virtual ~WebAuthenticator() = default;

    // Shows `url` and completes with the first navigation to `callback` ("korvalen://callback"
    // with the provider's answer in its query). Any other address of the callback's scheme is
    // stopped and ignored. Throws Exception when the user closes the window or the page cannot
    // be shown.
    virtual QCoro::Task<QUrl> authenticate(QUrl url, QUrl callback) = 0;

    // Whether `url` is the callback: the same scheme and host (in any case), no user, port
    // or other path; only its query and fragment may differ.
    static bool isCallback(const QUrl &url, const QUrl &callback)
    {
        const auto path = [](const QUrl &u) { return u.path() == QLatin1String("/") ? QString() : u.path(); };
        return url.isValid() && url.scheme().compare(callback.scheme(), Qt::CaseInsensitive) == 0
            && url.host().compare(callback.host(), Qt::CaseInsensitive) == 0 && url.userInfo() == callback.userInfo()
            && url.port() == callback.port() && path(url) == path(callback);
    }
};
