// The first GitHub sign-in of a process as a user meets it: the real sign-in window against an
// OAuth host on loopback whose authorize page approves at once. Prints one JSON line: the
// longest event-loop stall of the application from the click to the signed-in account, the
// stalls of 50 ms or more, and how long the whole sign-in took.
#include "core/services/github_auth_service.h"
#include "mac/services/web_auth_window.h"
#include "support/event_loop_stall_monitor.h"
#include "support/fake_http_server.h"
#include "support/github_fixture.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

const QByteArray approvePage =
    "<!doctype html><html><body>Authorizing...<script>\n"
    "const asked = new URLSearchParams(window.location.search);\n"
    "window.location.href = 'korvalen://callback?code=bench&state=' + encodeURIComponent(asked.get('state'));\n"
    "</script></body></html>";

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FakeHttpServer host;
    host.route("/login/oauth/authorize", FakeResponse::text(approvePage, 200, "text/html; charset=utf-8"));
    host.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho-bench"})"));
    host.route("/api/user", FakeResponse::json(R"({"login":"bench"})"));

    WebAuthWindow window;
    GithubAuthService service(githubOAuthSettings(host), window);

    EventLoopStallMonitor stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    const std::optional<Account> account = testsupport::waitForTask(
        service.authenticateAccount(Account::createGithubAccount(QStringLiteral("bench"))), std::chrono::seconds(90));
    const qint64 signedInMs = clock.elapsed();
    stalls.stop();
    if (!account || account->username != QStringLiteral("bench")) {
        std::fprintf(stderr, "sign-in bench: the sign-in did not end with the account\n");
        return 1;
    }
    const QJsonObject line{{QStringLiteral("longest_stall_ms"), std::round(stalls.longestStallMs() * 10) / 10},
                           {QStringLiteral("stalls_over_50ms"), stalls.stallsOver(50)},
                           {QStringLiteral("signed_in_ms"), signedInMs}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return 0;
}
