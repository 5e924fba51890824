#pragma once

#include "core/services/platform_api_service.h"
#include "support/fake_http_server.h"

#include <QString>
#include <QTest>
#include <functional>
#include <optional>

// The arguments the client tables call every operation with.
struct PlatformCall {
    std::optional<Account> account;
    QString owner = QStringLiteral("octo");
    QString name = QStringLiteral("hello");
    QString hash = QStringLiteral("6dcb09b5b57875f334f61aebed695e2e4193db5e");
    QString path = QStringLiteral("src/main.c");
    QString ref = QStringLiteral("main");
    std::optional<QString> commitsRef;
    qint64 number = 7;
    int page = 2;
    int pageSize = 30;
};

// Runs one operation by name and gives the number of values it produced (1 or 0 for
// getCommit and getFileContent). Throws what the operation throws.
qsizetype callPlatformOperation(PlatformApiService &service, const QString &operation, const PlatformCall &call);

// A reply fixture from tests/hosts/fixtures, such as "github/repo.json", without the
// leading "//" lines that cite the host's documentation.
QByteArray hostFixture(const QString &name);
// A JSON list of `count` copies of one item.
QByteArray jsonList(const QByteArray &item, int count = 1);

// Every operation's name, for the tables.
const QStringList &platformOperations();

// One row of a client's request table: the reply it gets, the raw targets (path and
// query) of the requests it makes and how many values it gives.
struct OperationCase {
    const char *operation;
    bool withRef; // getRepositoryCommits with the ref "feature/x"
    QByteArray reply;
    QByteArrayList targets;
    qsizetype count;
};
// The columns operation, withAccount, withRef, reply, targets and count, and each case
// anonymous and with an account (getUserRepositories only with one).
void addOperationRows(const QList<OperationCase> &cases);

// The body of a request-table row: answers every request with the row's reply (routes
// the test set still win), runs the operation with `account` when the row asks for one
// and checks the targets, the count and the authorization header `authName`, which
// must be `authValue` exactly with the account and absent without.
void verifyOperationRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, const Account &account,
                        const QByteArray &authName, const QByteArray &authValue);

// One row of a client's paging table: the operation, the reply of each page in turn (with
// "{base}" standing for the server's address), each page's next-page mark (a path and
// query under the base, "" for the last page), the raw targets the client asks for and
// the number of values it gives.
struct PagingCase {
    const char *name;
    const char *operation;
    QByteArrayList replies;
    QByteArrayList next;
    QByteArrayList targets;
    qsizetype count;
};
void addPagingRows(const QList<PagingCase> &cases);
// The body of a paging row, read from page 1 in pages of 100. With `linkHeader` the marks go in a Link header (GitHub,
// GitLab); without, the replies carry them themselves (Bitbucket's "next"). Raw text
// requests (Bitbucket's diffs, which the test routes) are left out of the targets.
void verifyPagingRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, bool linkHeader);

// The columns withAccount, status and apiAuth: anonymous 401/403/404 raise
// ApiAuthException, anonymous 500 and every refusal with an account the HTTP error.
void addRefusalRows();

// Runs a getFileContent call and checks its outcome: `expected` is the text, "none" or
// "ApiAuthException"; `logged` expects the "Failed to fetch file content: " log line.
void checkFileContent(const std::function<std::optional<QString>()> &fetch, const QString &expected, bool logged);

// The body of a refusal row: every operation answered with the row's status fails with
// ApiAuthException or the HTTP error.
void verifyRefusalRow(PlatformApiService &service, FakeHttpServer &server, PlatformCall call, const Account &account);

// Every operation but getFileContent (which catches) fails with E; getUserRepositories
// is left out without an account.
template <typename E>
void verifyEveryOperationThrows(PlatformApiService &service, const PlatformCall &call)
{
    for (const QString &operation : platformOperations()) {
        if (operation == QLatin1String("getFileContent")
            || (operation == QLatin1String("getUserRepositories") && !call.account))
            continue;
        QVERIFY_THROWS_EXCEPTION(E, callPlatformOperation(service, operation, call));
    }
}
