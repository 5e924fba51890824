#pragma once

#include "core/services/web_authenticator.h"

#include <QDialog>
#include <QPointer>
#include <functional>

// The web-authentication window: a dialog with a browser view on a private profile (no
// cookies or cache kept) that opens a provider's sign-in page and ends at the first
// navigation to the application's callback. No address of the callback's scheme ever loads.
class WebAuthWindow : public QObject, public WebAuthenticator {
    Q_OBJECT
public:
    static inline const QString cancelledText = QStringLiteral("The sign-in window was closed");

    // `parentWindow` gives the window to open over; by default the active one.
    explicit WebAuthWindow(std::function<QWidget *()> parentWindow = {}, QObject *parent = nullptr);
    ~WebAuthWindow() override;

    // Must run before the application object is made: registers the callback scheme with
    // the browser engine and prepares what the engine needs from the process.
    static void prepareProcess(const QString &callbackScheme);

    // Throws Exception(cancelledText) when the user closes the window first. One sign-in at
    // a time: a second call while one is open closes the first.
    QCoro::Task<QUrl> authenticate(QUrl url, QUrl callback) override;

    // The open window, for tests; null when none is open.
    QDialog *window() const { return m_dialog; }

Q_SIGNALS:
    // A window was opened (tests drive it from here).
    void opened();

private:
    std::function<QWidget *()> m_parentWindow;
    QPointer<QDialog> m_dialog;
};
