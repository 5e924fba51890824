// The real web-authentication window (the sign-in process with its browser engine, offscreen)
// against a fake OAuth host on loopback: the GitHub sign-in end to end, a server redirect to
// the callback, a window the user closes, and a sign-in process that cannot run.
#include "core/errors/exception.h"
#include "core/services/github_auth_service.h"
#include "mac/services/web_auth_window.h"
#include "support/fake_http_server.h"
#include "support/github_fixture.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using testsupport::waitForTask;
namespace {

// The provider's page after the user approved: it sends the browser to the callback with
// the state it was given, as the provider does.
const QByteArray approvePage =
    "<!doctype html><html><body>Approving...<script>\n"
    "const asked = new URLSearchParams(window.location.search);\n"
    "window.location.href = 'korvalen://callback?code=web-code&state=' + encodeURIComponent(asked.get('state'));\n"
    "</script></body></html>";

} // namespace

class WebAuthWindowTest : public QObject {
    Q_OBJECT

private:
    FakeHttpServer m_server;

private Q_SLOTS:
    void init() { m_server.reset(); }

    void githubSignInThroughTheBrowser()
    {
        m_server.route("/login/oauth/authorize", FakeResponse::text(approvePage, 200, "text/html; charset=utf-8"));
        m_server.route("/login/oauth/access_token", FakeResponse::json("{\"access_token\":\"gho_web\"}"));
        m_server.route("/api/user", FakeResponse::json("{\"login\":\"octocat\"}"));
        WebAuthWindow window;
        GithubAuthService service(githubOAuthSettings(m_server), window);
        const std::optional<Account> account =
            waitForTask(service.authenticateAccount(Account::createGithubAccount(QStringLiteral("octocat"))),
                        std::chrono::seconds(90));
        QVERIFY(account);
        QCOMPARE(account->username, QStringLiteral("octocat"));
        QCOMPARE(account->token, QStringLiteral("gho_web"));
        QVERIFY(!window.isOpen());
        // The exchange carried the code the page handed over.
        bool exchanged = false;
        for (const RecordedRequest &request : m_server.requests())
            exchanged |= request.path() == "/login/oauth/access_token" && request.body.contains("web-code");
        QVERIFY(exchanged);
    }

    void serverRedirectToTheCallbackIsCaught()
    {
        m_server.route("/login/oauth/authorize",
                       FakeResponse{302, {{"Location", "korvalen://callback?code=redirected&state=s1"}}, {}, false});
        WebAuthWindow window;
        const QUrl callback =
            waitForTask(window.authenticate(QUrl(m_server.url() + QStringLiteral("/login/oauth/authorize?state=s1")),
                                            QUrl(GithubAuthService::redirectUri)),
                        std::chrono::seconds(90));
        QCOMPARE(callback.scheme(), QStringLiteral("korvalen"));
        QCOMPARE(QUrlQuery(callback).queryItemValue(QStringLiteral("code")), QStringLiteral("redirected"));
        QCOMPARE(QUrlQuery(callback).queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
    }

    // A page that sends the browser to another address of the scheme first does not end the
    // sign-in with it: only the configured callback answers.
    void onlyTheConfiguredCallbackAnswers()
    {
        const QByteArray detourPage =
            "<!doctype html><html><body>Approving...<script>\n"
            "window.location.href = 'korvalen://elsewhere?code=script&state=s1';\n"
            "setTimeout(() => { window.location.href = 'korvalen://callback?code=good&state=s1'; }, 50);\n"
            "</script></body></html>";
        m_server.route("/login/oauth/authorize", FakeResponse::text(detourPage, 200, "text/html; charset=utf-8"));
        WebAuthWindow window;
        const QUrl callback =
            waitForTask(window.authenticate(QUrl(m_server.url() + QStringLiteral("/login/oauth/authorize?state=s1")),
                                            QUrl(GithubAuthService::redirectUri)),
                        std::chrono::seconds(90));
        QCOMPARE(callback.host(), QStringLiteral("callback"));
        QCOMPARE(QUrlQuery(callback).queryItemValue(QStringLiteral("code")), QStringLiteral("good"));
    }

    // A server redirect to another path of the callback loads nothing and answers nothing:
    // the window stays until the user closes it.
    void serverRedirectElsewhereIsNoAnswer()
    {
        m_server.route(
            "/login/oauth/authorize",
            FakeResponse{302, {{"Location", "korvalen://callback/other?code=redirected&state=s1"}}, {}, false});
        WebAuthWindow window;
        connect(&window, &WebAuthWindow::pageLoaded, &window, &WebAuthWindow::close);
        const QString message = testsupport::thrownMessage<Exception>(
            window.authenticate(QUrl(m_server.url() + QStringLiteral("/login/oauth/authorize?state=s1")),
                                QUrl(GithubAuthService::redirectUri)));
        QCOMPARE(message, WebAuthWindow::cancelledText);
    }

    void closedWindowFailsTheSignIn()
    {
        m_server.route("/login/oauth/authorize",
                       FakeResponse::text("<html><body>Sign in</body></html>", 200, "text/html; charset=utf-8"));
        // While the window is open the application's own windows take no clicks, as under a
        // modal dialog; afterwards they do again.
        QPushButton behind(QStringLiteral("Cancel"));
        behind.show();
        WebAuthWindow window([&behind] { return &behind; });
        int clicks = 0;
        connect(&behind, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        connect(&window, &WebAuthWindow::opened, this, [&] {
            QTest::mouseClick(&behind, Qt::LeftButton);
            QTest::keyClick(&behind, Qt::Key_Space);
            window.close();
        });
        const QString message = testsupport::thrownMessage<Exception>(window.authenticate(
            QUrl(m_server.url() + QStringLiteral("/login/oauth/authorize")), QUrl(GithubAuthService::redirectUri)));
        QCOMPARE(message, WebAuthWindow::cancelledText);
        QCOMPARE(clicks, 0);
        QVERIFY(!window.isOpen());
        QTest::mouseClick(&behind, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // A second sign-in closes the window of the first, which ends as closed.
    void secondSignInClosesTheFirst()
    {
        m_server.route("/login/oauth/authorize",
                       FakeResponse::text("<html><body>Sign in</body></html>", 200, "text/html; charset=utf-8"));
        m_server.route("/second", FakeResponse::text(approvePage, 200, "text/html; charset=utf-8"));
        WebAuthWindow window;
        const QUrl page(m_server.url() + QStringLiteral("/login/oauth/authorize"));
        QSignalSpy opened(&window, &WebAuthWindow::opened);
        QCoro::Task<QUrl> first = window.authenticate(page, QUrl(GithubAuthService::redirectUri));
        QVERIFY(opened.wait(60000));
        const QUrl second = waitForTask(window.authenticate(QUrl(m_server.url() + QStringLiteral("/second?state=s2")),
                                                            QUrl(GithubAuthService::redirectUri)),
                                        std::chrono::seconds(90));
        QCOMPARE(QUrlQuery(second).queryItemValue(QStringLiteral("state")), QStringLiteral("s2"));
        QCOMPARE(testsupport::thrownMessage<Exception>(std::move(first)), WebAuthWindow::cancelledText);
    }

    void signInProcessThatFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("error");
        QTest::newRow("not there") << QDir::temp().filePath(QStringLiteral("no-such-korvalen-web-auth"))
                                   << WebAuthWindow::notStartedText;
        QTest::newRow("ends with a failure") << QStringLiteral("/bin/false") << WebAuthWindow::stoppedText;
    }

    // A sign-in process that cannot run or fails fails the sign-in with a clear error and
    // leaves the application's windows usable.
    void signInProcessThatFails()
    {
        QFETCH(QString, program);
        QFETCH(QString, error);
        WebAuthWindow window({}, program);
        const QString message = testsupport::thrownMessage<Exception>(window.authenticate(
            QUrl(m_server.url() + QStringLiteral("/login/oauth/authorize")), QUrl(GithubAuthService::redirectUri)));
        QCOMPARE(message, error);
        QVERIFY(!window.isOpen());
        QPushButton after(QStringLiteral("Add Account"));
        after.show();
        QSignalSpy clicked(&after, &QPushButton::clicked);
        QTest::mouseClick(&after, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    WebAuthWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_auth_window_test.moc"
