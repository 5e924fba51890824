#include "mac/services/web_auth_window.h"

#include "core/errors/exception.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <qcoro/qcorosignal.h>

#include <unistd.h>

namespace {

// Where the first callback URL, or the end of the window, is reported once.
class CallbackWatcher : public QObject {
    Q_OBJECT
public:
    void report(const QUrl &url)
    {
        if (m_done)
            return;
        m_done = true;
        m_url = url;
        Q_EMIT finished();
    }
    void cancel() { report(QUrl()); }
    const QUrl &url() const { return m_url; }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    QUrl m_url;
};

// A page that stops every navigation to the callback scheme and reports it.
class CallbackPage : public QWebEnginePage {
public:
    CallbackPage(QWebEngineProfile *profile, QString scheme, CallbackWatcher *watcher, QObject *parent)
        : QWebEnginePage(profile, parent), m_scheme(std::move(scheme)), m_watcher(watcher)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0)
            return true;
        if (isMainFrame && m_watcher)
            m_watcher->report(url);
        return false;
    }

private:
    QString m_scheme;
    QPointer<CallbackWatcher> m_watcher;
};

// A request for the callback scheme that got past the page (a server redirect): reported
// and failed, so nothing is ever loaded from it.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    CallbackSchemeHandler(CallbackWatcher *watcher, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_watcher(watcher)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        if (m_watcher)
            m_watcher->report(url);
    }

private:
    QPointer<CallbackWatcher> m_watcher;
};

} // namespace

WebAuthWindow::WebAuthWindow(std::function<QWidget *()> parentWindow, QObject *parent)
    : QObject(parent), m_parentWindow(std::move(parentWindow))
{
}

WebAuthWindow::~WebAuthWindow()
{
    delete m_dialog;
}

void WebAuthWindow::prepareProcess(const QString &callbackScheme)
{
    QWebEngineUrlScheme scheme(callbackScheme.toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to start as root (containers, CI); a normal user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QCoro::Task<QUrl> WebAuthWindow::authenticate(QUrl url, QString callbackScheme)
{
    if (m_dialog)
        m_dialog->reject();

    QWidget *parentWindow = m_parentWindow ? m_parentWindow() : nullptr;
    if (!parentWindow)
        parentWindow = QApplication::activeWindow();
    auto *dialog = new QDialog(parentWindow);
    dialog->setWindowTitle(QStringLiteral("Sign In"));
    dialog->resize(520, 680);
    dialog->setModal(true);
    m_dialog = dialog;

    CallbackWatcher watcher;
    // A profile without a storage name keeps nothing on disk.
    auto *profile = new QWebEngineProfile(dialog);
    auto *handler = new CallbackSchemeHandler(&watcher, profile);
    profile->installUrlSchemeHandler(callbackScheme.toLatin1(), handler);
    auto *view = new QWebEngineView(dialog);
    auto *page = new CallbackPage(profile, callbackScheme, &watcher, view);
    view->setPage(page);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    connect(dialog, &QDialog::finished, &watcher, &CallbackWatcher::cancel);
    connect(dialog, &QObject::destroyed, &watcher, &CallbackWatcher::cancel);

    view->load(url);
    dialog->open();
    Q_EMIT opened();
    co_await qCoro(&watcher, &CallbackWatcher::finished);

    const QUrl callback = watcher.url();
    if (QPointer<QDialog> open = dialog) {
        // The page goes before its profile.
        delete view;
        open->hide();
        open->deleteLater();
    }
    if (!callback.isValid() || callback.isEmpty())
        throw Exception(cancelledText);
    co_return callback;
}

#include "web_auth_window.moc"
