#pragma once

#include "core/services/web_authenticator.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <functional>

class QWidget;

// The web-authentication window: the provider's sign-in page in a browser window on a private
// profile that ends at the first navigation to the application's callback. The browser engine
// runs in a sign-in process of its own (korvalen-web-auth, next to the application), so its
// start never holds up the application's windows; while the window is open the application's
// windows take no input, as under a modal dialog.
class WebAuthWindow : public QObject, public WebAuthenticator {
    Q_OBJECT
public:
    static inline const QString cancelledText = QStringLiteral("The sign-in window was closed");
    static inline const QString notStartedText = QStringLiteral("The sign-in window could not be opened");
    static inline const QString stoppedText = QStringLiteral("The sign-in window stopped unexpectedly");

    // `parentWindow` gives the window to open over; by default the active one. `program` is the
    // sign-in process to run; by default the one next to the application, else the one built
    // with it.
    explicit WebAuthWindow(std::function<QWidget *()> parentWindow = {}, QString program = {},
                           QObject *parent = nullptr);
    ~WebAuthWindow() override;

    // Throws Exception(cancelledText) when the user closes the window first,
    // Exception(notStartedText) when the sign-in process cannot run and Exception(stoppedText)
    // when it fails before an answer. One sign-in at a time: a second call while one is open
    // closes the first.
    QCoro::Task<QUrl> authenticate(QUrl url, QUrl callback) override;

    bool isOpen() const { return m_process != nullptr; }
    // Closes the open window, as the user does.
    void close();

    static QString defaultProgram();

Q_SIGNALS:
    // The window is shown.
    void opened();
    // A page finished loading in it, or failed to.
    void pageLoaded(bool ok);

private:
    std::function<QWidget *()> m_parentWindow;
    QString m_program;
    QPointer<QProcess> m_process;
};
