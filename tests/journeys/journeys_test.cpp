// The application as a user meets it: started as main.cpp starts it, against the local
// backend, and driven only through clicks and key presses on what is on screen. A second user
// works in a process of their own (journey_peer.h), against the same backend and Git host.
#include "journey_app.h"
#include "journey_github.h"
#include "journey_peer.h"
#include "journey_steps.h"

#include "core/services/app_routes.h"
#include "mac/app/main_window.h"
#include "support/backend_admin.h"
#include "support/event_loop_stall_monitor.h"
#include "support/session_bus.h"
#include "support/test_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QUuid>

using journeySteps::Password;
using journeySteps::uniqueEmail;

namespace {

QString uniqueTitle(const QString &what)
{
    return what + u' ' + QUuid::createUuid().toString(QUuid::Id128).left(6);
}

QStringList settingsArgs(const QHash<QString, QString> &settings)
{
    QStringList args;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        args << it.key() << it.value();
    return args;
}

// Waits until the peer's answer to `step` satisfies `done`.
template <typename Done>
bool peerWaits(JourneyPeer &peer, const QString &step, Done done, int timeoutMs = 30000)
{
    const QByteArray what = QStringLiteral("the peer's ").toUtf8() + step.toUtf8();
    return journeySteps::readsSoon([&] { return peer.run(step).value_or(QString()); }, done, what.constData(),
                                   timeoutMs);
}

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

    // Ada asks Bob and an agent to review two commits; each sees the other's work arrive live.
    void reviewBetweenTwoPeopleAndAnAgent()
    {
        using namespace journeySteps;
        JourneyGithub github;

        // Bob, at another machine, has the repository open. Earlier runs left other people of
        // the same repository behind, so his name is his own.
        const QString bobName = uniqueTitle(QStringLiteral("Bob"));
        JourneyPeer bob;
        QVERIFY(bob.step(QStringLiteral("start"), settingsArgs(github.settings())));
        QVERIFY(bob.step(QStringLiteral("signUp"), {bobName, uniqueEmail(QStringLiteral("bob")), Password}));
        QVERIFY(bob.step(QStringLiteral("connectGithub"), {QStringLiteral("bob-gh")}));
        QVERIFY(bob.step(QStringLiteral("openRepository"), {JourneyGithub::name}));
        // ...and is busy in another application when the review comes.
        QVERIFY(bob.step(QStringLiteral("switchAway")));

        // Ada connects GitHub, opens the repository and creates the review.
        JourneyApp ada(github.settings());
        ada.start();
        // How long Ada's screens ever keep her waiting, from here to the end (bench/run reads it).
        EventLoopStallMonitor stalls;
        QElapsedTimer journeyClock;
        journeyClock.start();
        stalls.setObserver(
            50, [&](double ms) { qInfo("journey: a %.0f ms stall at %lld ms", ms, journeyClock.elapsed()); });
        stalls.start();
        QVERIFY(signUp(ada, QStringLiteral("Ada"), uniqueEmail(QStringLiteral("ada")), Password));
        // The first GitHub sign-in window of the process, on its own too.
        EventLoopStallMonitor signInStalls;
        signInStalls.start();
        QVERIFY(connectGithub(ada, QStringLiteral("ada-gh")));
        signInStalls.stop();
        QVERIFY(openRepository(ada, JourneyGithub::name));
        QVERIFY(showPane(ada, QStringLiteral("Reviews")));
        const QString title = uniqueTitle(QStringLiteral("Greeting review"));
        QVERIFY(createReview(ada, title, {JourneyGithub::firstMessage, JourneyGithub::secondMessage}, bobName, Agent));
        QVERIFY(openReview(ada, title));
        QVERIFY(reviewAction(ada, QStringLiteral("Start Review")));

        // Bob is told, on the bell and on the desktop, and opens the review from the bell.
        QVERIFY(peerWaits(bob, QStringLiteral("bellBadge"), [](const QString &badge) { return !badge.isEmpty(); }));
        QVERIFY(peerWaits(bob, QStringLiteral("desktopNotifications"),
                          [&](const QString &shown) { return shown.contains(title); }));
        QVERIFY(bob.step(QStringLiteral("switchBack")));
        QVERIFY(bob.step(QStringLiteral("openNotification"), {title}));
        QVERIFY(bob.step(QStringLiteral("reviewAction"), {QStringLiteral("Start Reviewing")}));

        // Bob comments on a diff line; Ada, on her comments tab, sees it without reloading.
        QVERIFY(showReviewTab(ada, QStringLiteral("Comments & Defects")));
        const QString comment = QStringLiteral("Should an empty name still greet?");
        QVERIFY(bob.step(
            QStringLiteral("commentOnDiffLine"),
            {JourneyGithub::secondSha, JourneyGithub::filePath, QStringLiteral("\"Hello, \" + name"), comment}));
        QVERIFY(journey::waitForText(ada, comment, 15000));

        // The backend goes away in the middle of the review: Ada's reply fails, says so, and
        // stays in the box.
        QVERIFY(bob.step(QStringLiteral("showReviewTab"), {QStringLiteral("Comments & Defects")}));
        QVERIFY2(BackendAdmin::stopServer(), qPrintable(BackendAdmin::lastError()));
        const QString reply = QStringLiteral("An empty name greets the world, as before.");
        QVERIFY(postComment(ada, reply));
        QVERIFY(QTest::qWaitFor([&] { return ada.find<QLabel>(QStringLiteral("postError")); }, 60000));
        QCOMPARE(commentDraft(ada), reply);
        qInfo("journey: with the backend away the comment box says: %s",
              qPrintable(ada.find<QLabel>(QStringLiteral("postError"))->text()));
        QVERIFY2(BackendAdmin::startServer(), qPrintable(BackendAdmin::lastError()));
        QElapsedTimer sinceRestart;
        sinceRestart.start();

        // Live updates resume by themselves: what Bob saves now reaches Ada, and her reply,
        // sent again, reaches Bob.
        const QString afterRestart = QStringLiteral("Back again: the greeting still reads well.");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return bob.step(QStringLiteral("postComment"), {afterRestart})
                    && bob.run(QStringLiteral("commentDraft")) == QString();
            },
            30000));
        QVERIFY(journey::waitForText(ada, afterRestart, 30000));
        qInfo("journey: live again %lld ms after the backend was back", sinceRestart.elapsed());
        QVERIFY(postComment(ada, QString()));
        QVERIFY(QTest::qWaitFor([&] { return commentDraft(ada).isEmpty(); }, 30000));
        QVERIFY(bob.step(QStringLiteral("waitForText"), {reply, QStringLiteral("30000")}));

        // Ada runs the agent; its findings land on the file's lines.
        QVERIFY(showReviewTab(ada, QStringLiteral("Reviewers & Agents")));
        QVERIFY(journey::click(ada, QStringLiteral("runAgentsButton")));
        QVERIFY(showReviewTab(ada, QStringLiteral("Comments & Defects")));
        QVERIFY(journey::waitForText(ada, QStringLiteral("Fake review note on ") + JourneyGithub::filePath, 120000));

        // Bob approves with a rating; Ada sees the state and the rating change.
        QVERIFY(bob.step(QStringLiteral("reviewAction"), {QStringLiteral("Approve")}));
        QVERIFY(bob.step(QStringLiteral("rate"), {QStringLiteral("4")}));
        QVERIFY(showReviewTab(ada, QStringLiteral("Reviewers & Agents")));
        QString shown;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shown = participant(ada, bobName);
                         return shown.contains(QStringLiteral("Approved"))
                             && shown.contains(QStringLiteral("4.0 stars"));
                     },
                     15000),
                 qPrintable(shown));
        stalls.stop();
        qInfo("journey: longest event-loop stall in Ada's application %.1f ms (%d of 50 ms or more), "
              "in the first GitHub sign-in %.1f ms",
              stalls.longestStallMs(), stalls.stallsOver(50), signInStalls.longestStallMs());
        stalls.appendReport(QStringLiteral("review journey"));
        signInStalls.appendReport(QStringLiteral("review journey: the first GitHub sign-in"));
    }
};

int main(int argc, char *argv[])
{
    ensurePrivateSessionBus(argc, argv);
    QApplication application(argc, argv);
    if (JourneyPeer::isPeerInvocation(argc, argv))
        return JourneyPeer::serve();
    JourneysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "journeys_test.moc"
