// The sign-in process: the browser engine and the GitHub sign-in window, apart from the
// application so that starting the engine never holds up the application's windows.
#include "mac/services/web_auth_browser.h"
#include "mac/services/web_auth_protocol.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>

#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the application object: the engine needs the callback's scheme first.
    const auto option = [&](const char *name) {
        for (int i = 1; i + 1 < argc; ++i) {
            if (qstrcmp(argv[i], name) == 0)
                return QByteArray(argv[i + 1]);
        }
        return QByteArray();
    };
    const QUrl callback = QUrl::fromEncoded(option(webAuthProtocol::callbackOption), QUrl::StrictMode);
    const quintptr parentWindow = option(webAuthProtocol::parentWindowOption).toULongLong();
    if (!callback.isValid() || callback.scheme().isEmpty()) {
        std::fprintf(stderr, "%s: no valid %s given\n", webAuthProtocol::program, webAuthProtocol::callbackOption);
        return 2;
    }
    WebAuthBrowser::prepareProcess(callback.scheme());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvalen"));
    QApplication::setQuitOnLastWindowClosed(false);

    WebAuthBrowser browser(callback);
    QObject::connect(&browser, &WebAuthBrowser::opened, &app, [] { say(webAuthProtocol::openedLine); });
    QObject::connect(&browser, &WebAuthBrowser::loaded, &app,
                     [](bool ok) { say(webAuthProtocol::loadedWord + (ok ? " ok" : " failed")); });
    QObject::connect(&browser, &WebAuthBrowser::finished, &app, [](const QUrl &answer) {
        if (answer.isValid())
            say(webAuthProtocol::callbackWord + ' ' + answer.toEncoded());
        QCoreApplication::quit();
    });

    // The first line is the page to open; a later one may close the window.
    QByteArray input;
    bool pageGiven = false;
    QSocketNotifier reader(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The application is gone: nobody waits for an answer.
            reader.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, got);
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QByteArray line = input.left(end).trimmed();
            input.remove(0, end + 1);
            if (!pageGiven) {
                pageGiven = true;
                const QUrl page = QUrl::fromEncoded(line, QUrl::StrictMode);
                if (!page.isValid() || page.scheme().isEmpty()) {
                    std::fprintf(stderr, "%s: the page to open is no URL\n", webAuthProtocol::program);
                    QCoreApplication::exit(2);
                    return;
                }
                browser.open(page, parentWindow);
            } else if (line == webAuthProtocol::closeLine) {
                browser.close();
            }
        }
    });
    return QApplication::exec();
}
