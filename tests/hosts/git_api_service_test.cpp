/*
 * Checks that GitApiService turns an account, a repository and paging arguments into exact request
 * targets for GitHub, GitLab and Bitbucket, using a FakeHttpServer that serves the three base
 * paths "/gh", "/gl/api/v4" and "/bb/2.0", one per host. init clears the server before every row,
 * so requests() and lastRequest() hold only what the current row sent. The data-driven tests
 * compare whole targets, query order included. Other tests check that malformed full names throw
 * before any request is sent and that error statuses surface as ApiAuthException or HttpError
 * depending on whether an account was given.
 */
#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/services/git_api_service.h"
#include "core/services/http_error.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"

#include <QTest>

using testsupport::waitForTask;

namespace {

// Only platform, fullName and name are set; name is whatever follows the last slash, so
// "octo/hello" gives "hello" and "group/app/" gives an empty name.
Repository repository(Platform platform, const QString &fullName = QStringLiteral("octo/hello"))
{
    Repository repository;
    repository.platform = platform;
    repository.fullName = fullName;
    repository.name = fullName.section(u'/', -1);
    return repository;
}

Account account(Platform platform)
{
    // Bitbucket needs an e-mail beside the token, so it gets its own factory; GitHub rows also go
    // through the GitLab factory and get their platform overwritten on the next line.
    Account account = platform == Platform::bitbucket
        ? Account::createBitbucketAccount(QStringLiteral("tok"), QStringLiteral("a@b.c"))
        : Account::createGitlabAccount(QStringLiteral("tok"));
    account.platform = platform;
    account.username = QStringLiteral("me");
    return account;
}

} // namespace

class GitApiServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row: clears recorded requests and routes, and answers every unrouted path
    // with an empty JSON list.
    void init()
    {
        m_server.reset();
        m_server.setDefaultResponse(FakeResponse::json("[]"));
    }

    void dispatches_data();
    void dispatches();
    void fixesPagesAndState_data();
    void fixesPagesAndState();
    void rejectsOtherFullNames_data();
    void rejectsOtherFullNames();
    void gitlabSubgroups();
    void passesFailuresOn_data();
    void passesFailuresOn();

private:
    // Each host gets a distinct base path on the same server, so the recorded target shows which
    // host branch the service took.
    GitApiService service()
    {
        return GitApiService(m_server.url() + QStringLiteral("/gh"), m_server.url() + QStringLiteral("/gl/api/v4"),
                             m_server.url() + QStringLiteral("/bb/2.0"));
    }

    FakeHttpServer m_server;
};

// Expected targets for the default arguments. GitLab sends the project path as one segment with
// the slash encoded as %2F, while GitHub and Bitbucket keep owner and name as separate segments;
// Bitbucket pages with pagelen rather than per_page.
void GitApiServiceTest::dispatches_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QByteArray>("repositories");
    QTest::addColumn<QByteArray>("commits");
    QTest::newRow("github") << int(Platform::github) << QByteArray("/gh/user/repos?page=1&per_page=30&sort=updated")
                            << QByteArray("/gh/repos/octo/hello/commits?page=1&per_page=30");
    QTest::newRow("gitlab") << int(Platform::gitlab)
                            << QByteArray(
                                   "/gl/api/v4/projects?membership=true&order_by=last_activity_at&page=1&per_page=30")
                            << QByteArray("/gl/api/v4/projects/octo%2Fhello/repository/commits?page=1&per_page=30");
    QTest::newRow("bitbucket") << int(Platform::bitbucket)
                               << QByteArray("/bb/2.0/repositories?role=member&page=1&pagelen=30&sort=-updated_on")
                               << QByteArray("/bb/2.0/repositories/octo/hello/commits?page=1&pagelen=30");
}

void GitApiServiceTest::dispatches()
{
    QFETCH(int, platform);
    QFETCH(QByteArray, repositories);
    QFETCH(QByteArray, commits);
    // Bitbucket rows get an empty {"values":[]} page instead of the bare list default, the shape
    // every Bitbucket list reply has in these tests.
    if (Platform(platform) == Platform::bitbucket)
        m_server.setDefaultResponse(FakeResponse::json(R"({"values":[]})"));
    GitApiService front = service();

    QVERIFY(waitForTask(front.getRepositories(account(Platform(platform)))).isEmpty());
    QCOMPARE(m_server.lastRequest().target, repositories);
    // No named arguments: page 1 of 30 and no ref.
    QVERIFY(waitForTask(front.getCommits(std::nullopt, repository(Platform(platform)))).isEmpty());
    QCOMPARE(m_server.lastRequest().target, commits);
    // With std::nullopt as the account, the request must go out without credentials.
    QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
}

// Each list is the full request sequence of the five calls, in order. GitHub sends six because the
// comments call fetches both issue comments and review comments; Bitbucket sends six because the
// files call fetches the diffstat and then the raw diff. Its commits request carries only pagelen,
// and GitLab's commits query puts per_page before page.
void GitApiServiceTest::fixesPagesAndState_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::newRow("github") << int(Platform::github)
                            << QByteArrayList{"/gh/repos/octo/hello/commits?page=3&per_page=100&sha=dev",
                                              "/gh/repos/octo/hello/pulls?page=2&per_page=50&state=all",
                                              "/gh/repos/octo/hello/pulls/9/files?page=1&per_page=100",
                                              "/gh/repos/octo/hello/pulls/9/commits?page=1&per_page=100",
                                              "/gh/repos/octo/hello/issues/9/comments?page=1&per_page=100",
                                              "/gh/repos/octo/hello/pulls/9/comments?page=1&per_page=100"};
    QTest::newRow("gitlab")
        << int(Platform::gitlab)
        << QByteArrayList{"/gl/api/v4/projects/octo%2Fhello/repository/commits?ref_name=dev&page=3&per_page=100",
                          "/gl/api/v4/projects/octo%2Fhello/merge_requests?state=all&page=2&per_page=50",
                          "/gl/api/v4/projects/octo%2Fhello/merge_requests/9/diffs?page=1&per_page=100",
                          "/gl/api/v4/projects/octo%2Fhello/merge_requests/9/commits?per_page=100&page=1",
                          "/gl/api/v4/projects/octo%2Fhello/merge_requests/9/notes?page=1&per_page=100"};
    // Bitbucket lists the four states one by one where the others pass a single "all".
    QTest::newRow("bitbucket asks for every state")
        << int(Platform::bitbucket)
        << QByteArrayList{"/bb/2.0/repositories/octo/hello/commits?page=3&pagelen=100&include=dev",
                          "/bb/2.0/repositories/octo/hello/"
                          "pullrequests?page=2&pagelen=50&state=OPEN&state=MERGED&state=DECLINED&state=SUPERSEDED",
                          "/bb/2.0/repositories/octo/hello/pullrequests/9/diffstat?page=1&pagelen=100",
                          "/bb/2.0/repositories/octo/hello/pullrequests/9/diff",
                          "/bb/2.0/repositories/octo/hello/pullrequests/9/commits?pagelen=100",
                          "/bb/2.0/repositories/octo/hello/pullrequests/9/comments?page=1&pagelen=100"};
}

void GitApiServiceTest::fixesPagesAndState()
{
    QFETCH(int, platform);
    QFETCH(QByteArrayList, targets);
    const Platform p = Platform(platform);
    if (p == Platform::bitbucket)
        m_server.setDefaultResponse(FakeResponse::json(R"({"values":[]})"));
    // Only the recorded targets are compared, not the parsed results.
    if (p == Platform::gitlab)
        m_server.setDefaultResponse(FakeResponse::json("null"));
    // The raw diff is plain text rather than JSON; only the Bitbucket row reaches this route.
    m_server.route("/bb/2.0/repositories/octo/hello/pullrequests/9/diff", FakeResponse::text(""));
    GitApiService front = service();
    const Repository repo = repository(p);

    // Page 3 with 100 per page and ref "dev" become sha=dev on GitHub, ref_name=dev on GitLab and
    // include=dev on Bitbucket.
    waitForTask(front.getCommits(std::nullopt, repo, 3, 100, QStringLiteral("dev")));
    // The order here is per page then page: 50 and 2 give page=2 with per_page=50, the opposite of
    // getCommits' page-first order.
    waitForTask(front.getPullRequests(std::nullopt, repo, 50, 2));
    waitForTask(front.getPullRequestFiles(std::nullopt, repo, 9));
    waitForTask(front.getPullRequestCommits(std::nullopt, repo, 9));
    waitForTask(front.getPullRequestComments(std::nullopt, repo, 9));
    QByteArrayList got;
    // requests() keeps the order of sending, so the comparison checks order as well as content.
    for (const RecordedRequest &request : m_server.requests())
        got.append(request.target);
    QCOMPARE(got, targets);
}

// GitHub and Bitbucket need exactly owner/name. GitLab accepts deeper paths (see gitlabSubgroups)
// but no empty segment, trailing slash, missing slash or empty name.
void GitApiServiceTest::rejectsOtherFullNames_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("fullName");
    QTest::newRow("github with three parts") << int(Platform::github) << QStringLiteral("group/subgroup/app");
    QTest::newRow("bitbucket with three parts") << int(Platform::bitbucket) << QStringLiteral("team/sub/app");
    QTest::newRow("gitlab empty group") << int(Platform::gitlab) << QStringLiteral("group//app");
    QTest::newRow("gitlab trailing slash") << int(Platform::gitlab) << QStringLiteral("group/app/");
    QTest::newRow("no slash") << int(Platform::gitlab) << QStringLiteral("hello");
    QTest::newRow("empty") << int(Platform::gitlab) << QString();
}

void GitApiServiceTest::rejectsOtherFullNames()
{
    QFETCH(int, platform);
    QFETCH(QString, fullName);
    GitApiService front = service();
    const Repository repo = repository(Platform(platform), fullName);
    // For the "hello" row the message is "Invalid repository fullName format: hello"; for the
    // empty row it is the prefix alone.
    const QString expected = QStringLiteral("Invalid repository fullName format: ") + fullName;
    const QList<std::function<void()>> calls{
        [&] { waitForTask(front.getCommits(std::nullopt, repo)); },
        [&] { waitForTask(front.getPullRequests(std::nullopt, repo, 30)); },
        [&] { waitForTask(front.getCommit(std::nullopt, repo, QStringLiteral("a"))); },
        [&] { waitForTask(front.getCommitFiles(std::nullopt, repo, QStringLiteral("a"))); },
        [&] { waitForTask(front.getCommitComments(std::nullopt, repo, QStringLiteral("a"))); },
        [&] { waitForTask(front.getBranches(std::nullopt, repo)); },
        [&] { waitForTask(front.getFileContent(std::nullopt, repo, QStringLiteral("f"), QStringLiteral("main"))); },
        [&] { waitForTask(front.getPullRequestFiles(std::nullopt, repo, 1)); },
        [&] { waitForTask(front.getPullRequestCommits(std::nullopt, repo, 1)); },
        [&] { waitForTask(front.getPullRequestComments(std::nullopt, repo, 1)); },
    };
    for (const auto &call : calls) {
        try {
            call();
            // Reached only when the call returns instead of throwing.
            QFAIL("no error");
        } catch (const Exception &error) {
            QCOMPARE(error.message(), expected);
            // toString prefixes the message with "Exception: ".
            QCOMPARE(error.toString(), QStringLiteral("Exception: ") + expected);
        }
    }
    // Validation happens before the network, so none of the ten calls may have reached the server.
    QVERIFY(m_server.requests().isEmpty());
}

// A four-part GitLab name becomes one project id with every slash encoded, and branches are asked
// for with per_page=100 and no page.
void GitApiServiceTest::gitlabSubgroups()
{
    m_server.setDefaultResponse(FakeResponse::json("[]"));
    GitApiService front = service();
    waitForTask(front.getBranches(std::nullopt, repository(Platform::gitlab, QStringLiteral("group/sub/deeper/app"))));
    QCOMPARE(m_server.lastRequest().target,
             QByteArray("/gl/api/v4/projects/group%2Fsub%2Fdeeper%2Fapp/repository/branches?per_page=100"));
}

// Three rows per host: a 404 is an authorisation failure only when no account was sent; with an
// account, and for a 500 either way, it stays a plain HttpError.
void GitApiServiceTest::passesFailuresOn_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<bool>("apiAuth");
    for (Platform p : {Platform::github, Platform::gitlab, Platform::bitbucket}) {
        // The byte array keeps the Latin-1 name alive while addRow formats it through constData.
        const QByteArray name = platformName(p).toLatin1();
        QTest::addRow("%s anonymous 404", name.constData()) << int(p) << 404 << false << true;
        QTest::addRow("%s account 404", name.constData()) << int(p) << 404 << true << false;
        QTest::addRow("%s anonymous 500", name.constData()) << int(p) << 500 << false << false;
    }
}

void GitApiServiceTest::passesFailuresOn()
{
    QFETCH(int, platform);
    QFETCH(int, status);
    QFETCH(bool, withAccount);
    QFETCH(bool, apiAuth);
    // Every path answers "{}" with the row's status, whatever the service asks for.
    m_server.setDefaultResponse(FakeResponse::json("{}", status));
    GitApiService front = service();
    const std::optional<Account> acc = withAccount ? std::optional(account(Platform(platform))) : std::nullopt;
    auto call = [&] { waitForTask(front.getBranches(acc, repository(Platform(platform)))); };
    if (apiAuth) {
        try {
            call();
            QFAIL("no error");
        } catch (const ApiAuthException &error) {
            // The exception carries the HTTP status, here 404.
            QCOMPARE(error.statusCode(), status);
        }
    } else {
        QVERIFY_THROWS_EXCEPTION(HttpError, call());
    }
}

// Runs the tests under a QCoreApplication with no GUI; the moc include is required because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(GitApiServiceTest)
#include "git_api_service_test.moc"
