#include "mac/services/web_auth_browser.h"

#include "core/services/web_authenticator.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>
#include <functional>

#include <unistd.h>

namespace {

using Report = std::function<void(const QUrl &)>;

// A page that stops every navigation to the callback's scheme and reports the callback
// itself; another address of the scheme is not the provider's answer.
class CallbackPage : public QWebEnginePage {
public:
    CallbackPage(QWebEngineProfile *profile, QUrl callback, Report report, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_callback(std::move(callback))
        , m_report(std::move(report))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.scheme().compare(m_callback.scheme(), Qt::CaseInsensitive) != 0)
            return true;
        if (isMainFrame && WebAuthenticator::isCallback(url, m_callback))
            m_report(url);
        return false;
    }

private:
    QUrl m_callback;
    Report m_report;
};

// A request for the callback's scheme that got past the page (a server redirect): failed, so
// nothing is ever loaded from it, and reported when it is the callback.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    CallbackSchemeHandler(QUrl callback, Report report, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_callback(std::move(callback))
        , m_report(std::move(report))
    {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        job->fail(QWebEngineUrlRequestJob::RequestAborted);
        if (WebAuthenticator::isCallback(url, m_callback))
            m_report(url);
    }

private:
    QUrl m_callback;
    Report m_report;
};

} // namespace

void WebAuthBrowser::prepareProcess(const QString &callbackScheme)
{
    QWebEngineUrlScheme scheme(callbackScheme.toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to start as root (containers, CI); a normal user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

WebAuthBrowser::WebAuthBrowser(QUrl callback, QObject *parent) : QObject(parent), m_callback(std::move(callback)) {}

WebAuthBrowser::~WebAuthBrowser()
{
    // The page goes before its profile.
    delete m_view;
    delete m_dialog;
}

void WebAuthBrowser::open(const QUrl &url, quintptr transientParent)
{
    auto *dialog = new QDialog;
    dialog->setWindowTitle(QStringLiteral("Sign In"));
    dialog->resize(520, 680);
    m_dialog = dialog;

    const Report report = [this](const QUrl &callback) { this->report(callback); };
    // A profile without a storage name keeps nothing on disk.
    auto *profile = new QWebEngineProfile(dialog);
    profile->installUrlSchemeHandler(m_callback.scheme().toLatin1(),
                                     new CallbackSchemeHandler(m_callback, report, profile));
    m_view = new QWebEngineView(dialog);
    m_view->setPage(new CallbackPage(profile, m_callback, report, m_view));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebAuthBrowser::loaded);
    connect(dialog, &QDialog::finished, this, [this] { this->report(QUrl()); });

    // Kept above the application's window, as a dialog of it would be.
    if (transientParent != 0) {
        dialog->winId();
        if (QWindow *parentWindow = QWindow::fromWinId(WId(transientParent))) {
            dialog->windowHandle()->setTransientParent(parentWindow);
            connect(dialog, &QObject::destroyed, parentWindow, &QObject::deleteLater);
        }
    }
    m_view->load(url);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    Q_EMIT opened();
}

void WebAuthBrowser::close()
{
    if (m_dialog)
        m_dialog->reject();
}

void WebAuthBrowser::report(const QUrl &callback)
{
    if (m_done)
        return;
    m_done = true;
    if (m_dialog)
        m_dialog->hide();
    Q_EMIT finished(callback);
}
