#include "mac/services/web_auth_window.h"

#include "core/errors/exception.h"
#include "core/utils/logger.h"
#include "mac/services/web_auth_protocol.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>
#include <qcoro/qcorosignal.h>

namespace {

const Logger &log()
{
    static const Logger logger("korvalen.auth.window");
    return logger;
}

// What the sign-in process answered, reported once: the callback, or its end without one.
class SignInWatch : public QObject {
    Q_OBJECT
public:
    enum class End { callback, closed, notStarted, stopped };

    void report(End end, const QUrl &callback = {})
    {
        if (m_done)
            return;
        m_done = true;
        m_end = end;
        m_callback = callback;
        Q_EMIT finished();
    }
    bool done() const { return m_done; }
    End end() const { return m_end; }
    const QUrl &callback() const { return m_callback; }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    End m_end = End::closed;
    QUrl m_callback;
};

// Keeps the user's clicks and keys from the application's windows while the sign-in window
// of the other process is open, as a modal dialog would.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return watched->isWidgetType() || watched->isWindowType();
        default:
            return false;
        }
    }
};

} // namespace

WebAuthWindow::WebAuthWindow(std::function<QWidget *()> parentWindow, QString program, QObject *parent)
    : QObject(parent)
    , m_parentWindow(std::move(parentWindow))
    , m_program(program.isEmpty() ? defaultProgram() : std::move(program))
{}

WebAuthWindow::~WebAuthWindow()
{
    // A sign-in still open ends with the application; nothing waits for its answer any more.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
}

QString WebAuthWindow::defaultProgram()
{
    QString beside = QCoreApplication::applicationDirPath() + u'/' + QLatin1String(webAuthProtocol::program);
#ifdef KORVALEN_WEB_AUTH_BUILT
    // Tests and benchmarks run from folders of their own in the build tree.
    if (!QFileInfo(beside).isExecutable())
        return QStringLiteral(KORVALEN_WEB_AUTH_BUILT);
#endif
    return beside;
}

void WebAuthWindow::close()
{
    if (m_process)
        m_process->write(webAuthProtocol::closeLine + '\n');
}

QCoro::Task<QUrl> WebAuthWindow::authenticate(QUrl url, QUrl callback)
{
    close();

    QStringList arguments{QLatin1String(webAuthProtocol::callbackOption), QString::fromLatin1(callback.toEncoded())};
    QWidget *parentWindow = m_parentWindow ? m_parentWindow() : nullptr;
    if (!parentWindow)
        parentWindow = QApplication::activeWindow();
    // Only X11 lets a window of another process stay above this one's.
    if (parentWindow && QGuiApplication::platformName() == QLatin1String("xcb"))
        arguments << QLatin1String(webAuthProtocol::parentWindowOption)
                  << QString::number(parentWindow->window()->winId());

    auto *process = new QProcess(this);
    m_process = process;
    // The engine's own complaints go where the application's do.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    SignInWatch watch;
    connect(process, &QProcess::readyReadStandardOutput, &watch, [this, process, callback, &watch] {
        while (process->canReadLine()) {
            const QByteArray line = process->readLine().trimmed();
            if (line == webAuthProtocol::openedLine) {
                Q_EMIT opened();
            } else if (line.startsWith(webAuthProtocol::loadedWord + ' ')) {
                Q_EMIT pageLoaded(line.endsWith(" ok"));
            } else if (line.startsWith(webAuthProtocol::callbackWord + ' ')) {
                const QUrl answer =
                    QUrl::fromEncoded(line.mid(webAuthProtocol::callbackWord.size() + 1), QUrl::StrictMode);
                // The window's own check, made again on this side of the pipe.
                if (WebAuthenticator::isCallback(answer, callback)) {
                    // The sign-in ends here: the watch goes with it.
                    watch.report(SignInWatch::End::callback, answer);
                    return;
                }
            }
        }
    });
    connect(process, &QProcess::errorOccurred, &watch, [process, &watch](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            log().error(QStringLiteral("The sign-in process did not start: ") + process->errorString());
            watch.report(SignInWatch::End::notStarted);
        }
    });
    connect(process, &QProcess::finished, &watch, [&watch](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit || code != 0)
            log().error(QStringLiteral("The sign-in process ended early (exit code %1)").arg(code));
        watch.report(status == QProcess::CrashExit || code != 0 ? SignInWatch::End::stopped : SignInWatch::End::closed);
    });
    // It ends by itself after the callback; until then it is reaped, never waited for.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);

    auto *blocker = new InputBlocker(process);
    process->start(m_program, arguments);
    // The page travels on the pipe, not on the command line other local users can read.
    process->write(url.toEncoded() + '\n');
    // A start that failed at once may have been told already.
    if (!watch.done())
        co_await qCoro(&watch, &SignInWatch::finished);

    delete blocker;
    if (m_process == process)
        m_process = nullptr;
    switch (watch.end()) {
    case SignInWatch::End::callback:
        co_return watch.callback();
    case SignInWatch::End::notStarted:
        process->deleteLater();
        throw Exception(notStartedText);
    case SignInWatch::End::stopped:
        throw Exception(stoppedText);
    case SignInWatch::End::closed:
        break;
    }
    throw Exception(cancelledText);
}

#include "web_auth_window.moc"
