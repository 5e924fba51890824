// Start-up as a user meets it: from the process's start (the time bench/run took just before
// starting it) to the first painted splash, and to the painted home window when a stored
// session is restored. `--prepare NAME` signs a new user in once, through the sign-in
// screen, so that the session is stored under the keychain service NAME; `--measure NAME`
// starts the application with it and prints one JSON line.
#include "core/services/app_routes.h"
#include "journeys/journey_app.h"
#include "mac/app/main_window.h"
#include "mac/ui/views/startup/startup_view.h"
#include "support/backend_admin.h"
#include "support/test_backend.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <functional>

namespace {

// Milliseconds since the process started, when bench/run gave the start (ns since the epoch).
double sinceStart(qint64 startNs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return double(now - startNs) / 1e6;
}

class PaintWatch : public QObject {
public:
    explicit PaintWatch(qint64 startNs) : m_startNs(startNs) {}
    double splashMs = -1;
    double homeMs = -1;
    // The home screen once it is the current route, else none.
    std::function<QWidget *()> home;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (splashMs < 0 && isInSplash(widget))
                splashMs = sinceStart(m_startNs);
            QWidget *page = home && homeMs < 0 && widget ? home() : nullptr;
            if (page && (widget == page || page->isAncestorOf(widget)))
                homeMs = sinceStart(m_startNs);
        }
        return false;
    }

private:
    static bool isInSplash(QWidget *widget)
    {
        for (; widget; widget = widget->parentWidget()) {
            if (qobject_cast<StartupView *>(widget))
                return true;
        }
        return false;
    }
    qint64 m_startNs;
};

QHash<QString, QString> settingsFor(const QString &keychain)
{
    return {{QStringLiteral("KORVALEN_KEYCHAIN_SERVICE_NAME"), keychain},
            // Nothing outside the machine is asked during start-up.
            {QStringLiteral("KORVALEN_ANALYTICS_API_URL"), QStringLiteral("http://127.0.0.1:9")},
            {QStringLiteral("KORVALEN_ANALYTICS_IP_ECHO_URL"), QStringLiteral("http://127.0.0.1:9")}};
}

int prepare(const QString &keychain)
{
    const QString email =
        QStringLiteral("bench-%1@bench.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString password = QStringLiteral("Bench-Pass1");
    if (!BackendAdmin::createUser(email, password)) {
        std::fprintf(stderr, "startup bench: could not create a user: %s\n", qPrintable(BackendAdmin::lastError()));
        return 1;
    }
    JourneyApp app(settingsFor(keychain));
    app.start();
    const bool signedIn = journey::waitForRoute(app, QString(AppRoutes::login))
        && journey::type(app, QStringLiteral("emailField"), email)
        && journey::type(app, QStringLiteral("passwordField"), password)
        && journey::click(app, QStringLiteral("signInButton")) && journey::waitForRoute(app, QString(AppRoutes::home));
    app.stop();
    return signedIn ? 0 : 1;
}

int measure(const QString &keychain, qint64 startNs)
{
    PaintWatch watch(startNs);
    qApp->installEventFilter(&watch);
    JourneyApp app(settingsFor(keychain));
    app.start();
    watch.home = [&app]() -> QWidget * {
        return app.window() && app.currentRoute() == AppRoutes::home ? app.window()->currentPage() : nullptr;
    };
    const bool home = QTest::qWaitFor([&] { return watch.homeMs >= 0; }, 60000);
    qApp->removeEventFilter(&watch);
    const QString route = app.currentRoute();
    app.stop();
    if (!home || watch.splashMs < 0) {
        std::fprintf(stderr, "startup bench: %s was not painted (route %s)\n",
                     watch.splashMs < 0 ? "the splash" : "the home window", qPrintable(route));
        return 1;
    }
    std::printf("{\"splash_ms\": %.2f, \"home_ms\": %.2f}\n", watch.splashMs, watch.homeMs);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 startNs = qEnvironmentVariableIsSet("KORVALEN_BENCH_T0")
        ? qEnvironmentVariable("KORVALEN_BENCH_T0").toLongLong()
        : QDateTime::currentMSecsSinceEpoch() * 1000000;
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (!TestBackend::get().isValid() || arguments.size() != 3) {
        std::fprintf(stderr, "usage: KORVALEN_BACKEND_ENV=... %s --prepare|--measure KEYCHAIN-NAME\n", argv[0]);
        return 2;
    }
    if (arguments.at(1) == QLatin1String("--prepare"))
        return prepare(arguments.at(2));
    return measure(arguments.at(2), startNs);
}
