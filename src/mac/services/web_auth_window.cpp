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

// A page that stops every navigation to the callback's scheme and reports the callback
// itself; another address of the scheme is not the provider's answer.
class CallbackPage : public QWebEnginePage {
public:
    CallbackPage(QWebEngineProfile *profile, QUrl callback, CallbackWatcher *watcher, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_callback(std::move(callback))
        , m_watcher(watcher)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.scheme().compare(m_callback.scheme(), Qt::CaseInsensitive) != 0)
            return true;
        if (isMainFrame && m_watcher && WebAuthenticator::isCallback(url, m_callback))
            m_watcher->report(url);
        return false;
    }

private:
    QUrl m_callback;
    QPointer<CallbackWatcher> m_watcher;
};

// A request for the callback's scheme that got past the page (a server redirect): failed, so
// nothing is ever loaded from it, and reported when it is the callback.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    CallbackSchemeHandler(QUrl callback, CallbackWatcher *watcher, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_callback(std::move(callback))
        , m_watcher(watcher)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        if (m_watcher && WebAuthenticator::isCallback(url, m_callback))
            m_watcher->report(url);
    }

private:
    QUrl m_callback;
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

QCoro::Task<QUrl> WebAuthWindow::authenticate(QUrl url, QUrl callback)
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
    auto *handler = new CallbackSchemeHandler(callback, &watcher, profile);
    profile->installUrlSchemeHandler(callback.scheme().toLatin1(), handler);
    auto *view = new QWebEngineView(dialog);
    auto *page = new CallbackPage(profile, callback, &watcher, view);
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

    const QUrl answer = watcher.url();
    if (QPointer<QDialog> open = dialog) {
        // The page goes before its profile.
        delete view;
        open->hide();
        open->deleteLater();
    }
    if (!answer.isValid() || answer.isEmpty())
        throw Exception(cancelledText);
    co_return answer;
}

#include "web_auth_window.moc"
