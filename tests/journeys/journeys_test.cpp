// The application as a user meets it: started as main.cpp starts it, against the local
// backend, and driven only through clicks and key presses on what is on screen.
#include "journey_app.h"

#include "core/services/app_routes.h"
#include "core/services/github_auth_service.h"
#include "mac/services/web_auth_window.h"
#include "mac/app/main_window.h"
#include "support/session_bus.h"
#include "support/test_backend.h"

#include <QApplication>
#include <QTest>
#include <QUuid>

namespace {

QString uniqueEmail(const QString &who)
{
    return QStringLiteral("%1-%2@journey.test").arg(who, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

const QString Password = QStringLiteral("Journey-Pass1");

} // namespace

class JourneysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }

    // A new user signs up, signs in, and after quitting and starting again is still signed in.
    void signsUpAndStaysSignedIn()
    {
        JourneyApp app;
        app.start();
        QVERIFY(journey::waitForRoute(app, QString(AppRoutes::login)));

        QVERIFY(journey::click(app, QStringLiteral("signUpLink")));
        QVERIFY(journey::waitForRoute(app, QString(AppRoutes::signup)));
        const QString email = uniqueEmail(QStringLiteral("ada"));
        QVERIFY(journey::type(app, QStringLiteral("displayNameField"), QStringLiteral("Ada")));
        QVERIFY(journey::type(app, QStringLiteral("emailField"), email));
        QVERIFY(journey::type(app, QStringLiteral("passwordField"), Password));
        QVERIFY(journey::type(app, QStringLiteral("confirmPasswordField"), Password));
        QVERIFY(journey::click(app, QStringLiteral("createAccountButton")));
        QVERIFY(journey::click(app, QStringLiteral("alertButton")));
        QVERIFY(journey::waitForRoute(app, QString(AppRoutes::login)));

        QVERIFY(journey::type(app, QStringLiteral("emailField"), email));
        QVERIFY(journey::type(app, QStringLiteral("passwordField"), QStringLiteral("wrong-Pass1")));
        QVERIFY(journey::click(app, QStringLiteral("signInButton")));
        QVERIFY(journey::waitForText(app, QStringLiteral("Invalid email or password")));
        QCOMPARE(app.currentRoute(), QString(AppRoutes::login));

        QVERIFY(journey::type(app, QStringLiteral("passwordField"), Password));
        QVERIFY(journey::click(app, QStringLiteral("signInButton")));
        QVERIFY(journey::waitForRoute(app, QString(AppRoutes::home)));

        // Quit and start again: the stored session opens the home window without a sign-in.
        app.stop();
        app.start();
        QVERIFY(journey::waitForRoute(app, QString(AppRoutes::home)));
    }
};

int main(int argc, char *argv[])
{
    ensurePrivateSessionBus(argc, argv);
    // As main.cpp does: the GitHub sign-in's browser engine needs its scheme first.
    WebAuthWindow::prepareProcess(GithubAuthService::callbackScheme);
    QApplication application(argc, argv);
    JourneysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "journeys_test.moc"
