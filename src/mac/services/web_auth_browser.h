#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QDialog;
class QWebEngineView;

// The sign-in window inside the sign-in process: a dialog with a browser view on a private
// profile (no cookies or cache kept) that opens a provider's sign-in page and ends at the first
// navigation to the application's callback. No address of the callback's scheme ever loads.
// The browser engine starts with it, so it lives in a process of its own and the application's
// windows never wait for the engine.
class WebAuthBrowser : public QObject {
    Q_OBJECT
public:
    // Must run before the application object of the sign-in process is made: registers the
    // callback scheme with the browser engine and prepares what the engine needs.
    static void prepareProcess(const QString &callbackScheme);

    WebAuthBrowser(QUrl callback, QObject *parent = nullptr);
    ~WebAuthBrowser() override;

    // Shows the window over `transientParent` (a native window id of the application, or 0)
    // and loads `url`.
    void open(const QUrl &url, quintptr transientParent);
    // Closes the window as the user does.
    void close();

Q_SIGNALS:
    void opened();
    void loaded(bool ok);
    // The first callback, or an invalid URL when the window was closed first; once.
    void finished(const QUrl &callback);

private:
    void report(const QUrl &callback);

    QUrl m_callback;
    QPointer<QDialog> m_dialog;
    QWebEngineView *m_view = nullptr;
    bool m_done = false;
};
