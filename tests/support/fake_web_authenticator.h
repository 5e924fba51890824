#pragma once

#include "core/services/web_authenticator.h"

#include <QObject>
#include <QUrlQuery>
#include <functional>
#include <optional>

// Stands in for the web-authentication window: records the page it was asked to open and
// answers with the callback a script builds from it (by default the provider's redirect
// with the page's own state and the code "the-code"). `held` keeps the window open until
// release() is called, as a user who takes their time.
class FakeWebAuthenticator : public QObject, public WebAuthenticator {
    Q_OBJECT
public:
    // Builds the callback from the opened page; none means the user closed the window.
    using Script = std::function<std::optional<QUrl>(const QUrl &page)>;

    static std::optional<QUrl> approve(const QUrl &page, const QString &code = QStringLiteral("the-code"))
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), code);
        query.addQueryItem(QStringLiteral("state"), QUrlQuery(page).queryItemValue(QStringLiteral("state")));
        QUrl callback(QStringLiteral("korvalen://callback"));
        callback.setQuery(query);
        return callback;
    }

    Script script = [](const QUrl &page) { return approve(page); };
    bool held = false;
    QList<QUrl> pages;
    QList<QUrl> callbacks;

    QCoro::Task<QUrl> authenticate(QUrl url, QUrl callback) override;
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void opened();
    void released();
};
