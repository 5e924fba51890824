/*
 * Shared helpers for the platform client tests: they load reply fixtures, build JSON lists and run
 * any PlatformApiService operation by name, counting the values it produced. Each add*Rows
 * function declares QTest data columns and rows, and the matching verify*Row function reads those
 * same columns with QFETCH. So it must run inside the test function whose _data function added
 * them. A verify step first sets the fake server's replies, then runs the operation, then compares
 * the requests the server recorded. PlatformCall is passed by value, so a row can set an account
 * or ref without changing the caller's copy.
 */
#include "platform_calls.h"

#include "core/models/api_auth_exception.h"
#include "core/services/http_error.h"
#include "support/task_wait.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

using testsupport::waitForTask;

QByteArray hostFixture(const QString &name)
{
    // The path comes from the compile-time source directory, so fixtures are read from the source
    // tree; a missing file aborts the whole test binary rather than failing one row.
    QFile file(QStringLiteral(KORVALEN_SOURCE_DIR "/tests/hosts/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    // Leading "//" lines say where the reply's shape is documented.
    QByteArray text = file.readAll();
    // Only lines at the very start are dropped, each up to and including its newline, e.g. "//
    // a\n// b\n{}" becomes "{}".
    while (text.startsWith("//"))
        text = text.mid(text.indexOf('\n') + 1);
    return text;
}

QByteArray jsonList(const QByteArray &item, int count)
{
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items.append(item);
    // A count of 0 gives "[]", and item {"a":1} with count 2 gives [{"a":1},{"a":1}].
    return "[" + items.join(',') + "]";
}

const QStringList &platformOperations()
{
    // A function-local static is built once on first use; verifyEveryOperationThrows walks the
    // operations in this order.
    static const QStringList names{
        QStringLiteral("getUserRepositories"),
        QStringLiteral("getRepositoryCommits"),
        QStringLiteral("getRepositoryPullRequests"),
        QStringLiteral("getCommit"),
        QStringLiteral("getCommitFiles"),
        QStringLiteral("getCommitComments"),
        QStringLiteral("getBranches"),
        QStringLiteral("getFileContent"),
        QStringLiteral("getPullRequestFiles"),
        QStringLiteral("getPullRequestCommits"),
        QStringLiteral("getPullRequestComments"),
    };
    return names;
}

// Each branch blocks on the operation's task, so any exception it throws reaches the caller.
// getUserRepositories calls value() on the account, so callers must supply one; the row builders
// and verifyEveryOperationThrows skip it when anonymous.
qsizetype callPlatformOperation(PlatformApiService &service, const QString &operation, const PlatformCall &c)
{
    if (operation == QLatin1String("getUserRepositories"))
        return waitForTask(service.getUserRepositories(c.account.value(), c.page, c.pageSize)).size();
    if (operation == QLatin1String("getRepositoryCommits"))
        return waitForTask(service.getRepositoryCommits(c.account, c.owner, c.name, c.page, c.pageSize, c.commitsRef))
            .size();
    if (operation == QLatin1String("getRepositoryPullRequests"))
        return waitForTask(service.getRepositoryPullRequests(c.account, c.owner, c.name, c.page, c.pageSize,
                                                             QStringLiteral("all")))
            .size();
    if (operation == QLatin1String("getCommit")) {
        // getCommit yields one value, so a return counts as 1; failure surfaces as an exception
        // instead.
        waitForTask(service.getCommit(c.account, c.owner, c.name, c.hash));
        return 1;
    }
    if (operation == QLatin1String("getCommitFiles"))
        return waitForTask(service.getCommitFiles(c.account, c.owner, c.name, c.hash)).size();
    if (operation == QLatin1String("getCommitComments"))
        return waitForTask(service.getCommitComments(c.account, c.owner, c.name, c.hash)).size();
    if (operation == QLatin1String("getBranches"))
        return waitForTask(service.getBranches(c.account, c.owner, c.name)).size();
    if (operation == QLatin1String("getFileContent"))
        return waitForTask(service.getFileContent(c.account, c.owner, c.name, c.path, c.ref)).has_value() ? 1 : 0;
    if (operation == QLatin1String("getPullRequestFiles"))
        return waitForTask(service.getPullRequestFiles(c.account, c.owner, c.name, c.number, c.page, c.pageSize))
            .size();
    if (operation == QLatin1String("getPullRequestCommits"))
        return waitForTask(service.getPullRequestCommits(c.account, c.owner, c.name, c.number, c.page, c.pageSize))
            .size();
    if (operation == QLatin1String("getPullRequestComments"))
        return waitForTask(service.getPullRequestComments(c.account, c.owner, c.name, c.number, c.page, c.pageSize))
            .size();
    qFatal("unknown operation %s", qPrintable(operation));
}

void addOperationRows(const QList<OperationCase> &cases)
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<bool>("withRef");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::addColumn<qsizetype>("count");
    for (const OperationCase &c : cases) {
        // Each case yields an anonymous row and an account row, e.g. "getRepositoryCommits with
        // ref anonymous", except getUserRepositories, which only gets the account row.
        for (bool withAccount : {false, true}) {
            if (!withAccount && QByteArray(c.operation) == "getUserRepositories")
                continue;
            QTest::addRow("%s%s %s", c.operation, c.withRef ? " with ref" : "", withAccount ? "account" : "anonymous")
                << QString::fromLatin1(c.operation) << withAccount << c.withRef << c.reply << c.targets << c.count;
        }
    }
}

void addRefusalRows()
{
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("apiAuth");
    QTest::newRow("anonymous 401") << false << 401 << true;
    QTest::newRow("anonymous 403") << false << 403 << true;
    QTest::newRow("anonymous 404") << false << 404 << true;
    QTest::newRow("anonymous 500") << false << 500 << false;
    QTest::newRow("account 401") << true << 401 << false;
    QTest::newRow("account 404") << true << 404 << false;
}

void checkFileContent(const std::function<std::optional<QString>()> &fetch, const QString &expected, bool logged)
{
    // QTest fails the row if this expected critical message never appears, so logged must match
    // what the fetch actually logs.
    if (logged)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to fetch file content: ")));
    if (expected == QLatin1String("ApiAuthException")) {
        QVERIFY_THROWS_EXCEPTION(ApiAuthException, fetch());
        return;
    }
    // A passing failure (no reply, a server error, a rate limit) is no answer about the file.
    if (expected == QLatin1String("HttpError")) {
        QVERIFY_THROWS_EXCEPTION(HttpError, fetch());
        return;
    }
    // "none" expects an empty optional; any other string is the exact content expected.
    const std::optional<QString> content = fetch();
    if (expected == QLatin1String("none"))
        QVERIFY(!content);
    else
        QCOMPARE(content, std::optional<QString>(expected));
}

void verifyOperationRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, const Account &account,
                        const QByteArray &authName, const QByteArray &authValue)
{
    QFETCH(QString, operation);
    QFETCH(bool, withAccount);
    QFETCH(bool, withRef);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArrayList, targets);
    QFETCH(qsizetype, count);

    // One default reply answers every request the operation makes, including later pages.
    server.setDefaultResponse(FakeResponse::json(reply));
    if (withAccount)
        call.account = account;
    // Only commitsRef is set; getRepositoryCommits is the only operation that reads it, while
    // getFileContent uses ref.
    if (withRef)
        call.commitsRef = QStringLiteral("feature/x");
    QCOMPARE(callPlatformOperation(service, operation, call), count);
    // Comparing counts first means an extra or missing request fails before targets are matched
    // one by one.
    QCOMPARE(server.requests().size(), targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const RecordedRequest &request = server.requests().at(i);
        QCOMPARE(request.target, targets.at(i));
        // The auth header must be present exactly when an account is used.
        QCOMPARE(request.hasHeader(authName), withAccount);
        if (withAccount)
            QCOMPARE(request.header(authName), authValue);
    }
}

void verifyRefusalRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, const Account &account)
{
    QFETCH(bool, withAccount);
    QFETCH(int, status);
    QFETCH(bool, apiAuth);
    // Every request gets the same refused body with the row's status.
    server.setDefaultResponse(FakeResponse::json(R"({"message":"refused"})", status));
    if (withAccount)
        call.account = account;
    if (apiAuth)
        verifyEveryOperationThrows<ApiAuthException>(service, call);
    else
        verifyEveryOperationThrows<HttpError>(service, call);
}

void addPagingRows(const QList<PagingCase> &cases)
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QByteArrayList>("next");
    QTest::addColumn<QByteArrayList>("targets");
    QTest::addColumn<qsizetype>("count");
    for (const PagingCase &c : cases)
        QTest::newRow(c.name) << QString::fromLatin1(c.operation) << c.replies << c.next << c.targets << c.count;
}

void verifyPagingRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, bool linkHeader)
{
    // Paging rows always start at page 1 with pages of 100, overriding the caller's page 2 and
    // size 30.
    call.page = 1;
    call.pageSize = 100;
    QFETCH(QString, operation);
    QFETCH(QByteArrayList, replies);
    QFETCH(QByteArrayList, next);
    QFETCH(QByteArrayList, targets);
    QFETCH(qsizetype, count);

    const QByteArray base = server.url().toLatin1();
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // The reply is copied because replace works in place; "{base}" becomes the server address
        // so next links inside replies point back at the fake server.
        FakeResponse response = FakeResponse::json(QByteArray(replies.at(i)).replace("{base}", base));
        // next needs an entry for every reply; a base B and mark "/r?page=2" give the header
        // <B/r?page=2>; rel="next", <B/last>; rel="last".
        if (linkHeader && !next.at(i).isEmpty())
            response.headers.append(
                {"Link", "<" + base + next.at(i) + ">; rel=\"next\", <" + base + "/last>; rel=\"last\""});
        // Queued replies are served in order, one per request.
        server.enqueue(response);
    }
    QCOMPARE(callPlatformOperation(service, operation, call), count);
    QByteArrayList got;
    for (const RecordedRequest &request : server.requests()) {
        // Requests that ask for plain text are skipped, so targets list only the paged requests.
        if (request.header("Accept") != "text/plain")
            got.append(request.target);
    }
    QCOMPARE(got, targets);
}
