/*
 * Qt Test suite that checks how the host model types are built from the JSON of three code hosts
 * and, for Account and CommitFile, written back and read again. Each X_data slot fills a table of
 * rows, and the matching X slot fetches one row. It parses the row's fixture through object(),
 * picks a host-specific constructor through factory<T>() and compares the result with the expected
 * columns. The last pair of slots expects the host factories to throw ModelTypeError on each
 * malformed row. The helpers in the anonymous namespace hold no state, so rows do not depend on
 * each other.
 */
#include "core/errors/exception.h"
#include "core/models/account.h"
#include "core/models/api_auth_exception.h"
#include "core/models/comment.h"
#include "core/models/commit.h"
#include "core/models/commit_file.h"
#include "core/models/json_fields.h"
#include "core/models/open_tab.h"
#include "core/models/pull_request.h"
#include "core/models/recent_repository.h"
#include "core/models/repository.h"
#include "core/services/http_error.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Parses a fixture into a QJsonObject. A parse error ends the whole run through qFatal, so a
// broken fixture is never read as an empty object. A valid document whose top level is an array
// still yields an empty object from document.object().
QJsonObject object(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The check is needed because fromJson returns a null document on failure; its object() would
    // be empty and every row would silently turn into a test of default values.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return document.object();
}

// Reads ISO-8601 text with optional milliseconds. A trailing Z or offset sets the zone, so
// utc("2024-03-04T05:06:07.123+02:00") and utc("2024-03-04T03:06:07.123Z") compare equal as the
// same instant.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Holds a static model constructor that takes one JSON object, so a test row can choose the host
// as a string and every row calls it the same way.
template <typename T>
using Factory = std::function<T(const QJsonObject &)>;

template <typename T>
Factory<T> factory(const QString &host)
{
    // Maps the host column of a row to T's static constructor for that host. Any text other than
    // github or gitlab falls through to fromBitbucketJson, so a misspelt host silently tests the
    // Bitbucket parser. T must provide all three static functions.
    if (host == "github"_L1)
        return &T::fromGithubJson;
    if (host == "gitlab"_L1)
        return &T::fromGitlabJson;
    return &T::fromBitbucketJson;
}

} // namespace

// QTest runs each private slot as one test. A slot named X_data runs first and fills the rows that
// X then reads with QFETCH.
class HostModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Account
    void accountRoundTrip_data();
    void accountRoundTrip();
    void accountStoredText();
    void accountDefaults_data();
    void accountDefaults();
    // Rows in which username or token is missing, of the wrong type or null.
    void accountRequiresUsernameAndToken_data();
    void accountRequiresUsernameAndToken();
    void accountName_data();
    void accountName();

    // ApiAuthException
    void apiAuthExceptionFromHttpError_data();
    // Maps HTTP outcomes to the status code and user-facing message of ApiAuthException.
    void apiAuthExceptionFromHttpError();

    // Repository
    void repositoryFromHosts_data();
    // Compares repositories parsed from each host's JSON.
    void repositoryFromHosts();
    void repositoryFromUrl_data();
    // Builds repositories from clone or web URLs alone.
    void repositoryFromUrl();
    void recentRepositoryPlatform_data();
    void recentRepositoryPlatform();
    // Checks tab identity and copying.
    void openTabs();

    // Commit, CommitFile, PullRequest, Comment
    void commitFromHosts_data();
    void commitFromHosts();
    void commitFileFromGitlab_data();
    void commitFileFromGitlab();
    void commitFileFromBitbucket_data();
    void commitFileFromBitbucket();
    void commitFileStoredForm();
    void pullRequestFromHosts_data();
    void pullRequestFromHosts();
    void commentFromHosts();
    void bitbucketInlinePosition_data();
    // Checks where a Bitbucket inline comment sits.
    void bitbucketInlinePosition();

    // Type failures of every factory
    void factoriesRejectWrongTypes_data();
    // Every row here must throw ModelTypeError.
    void factoriesRejectWrongTypes();
};

// ---- Account ---------------------------------------------------------------------------

void HostModelsTest::accountRoundTrip_data()
{
    // which selects one of three account setups in accountRoundTrip, in the order of the rows
    // below.
    QTest::addColumn<int>("which");
    QTest::newRow("github oauth with refresh token and avatar") << 0;
    QTest::newRow("bitbucket basic without optional values") << 1;
    QTest::newRow("gitlab token before the sign-in") << 2;
}

// Builds an account through a create* factory, then reads it back twice: once from serialized text
// and once from the QJsonObject form. Both reads must equal the original under Account's
// operator==.
void HostModelsTest::accountRoundTrip()
{
    QFETCH(int, which);
    // Default-constructed so that each branch can assign a factory result to it.
    Account account;
    if (which == 0) {
        account = Account::createGithubAccount(QStringLiteral("octocat"));
        // The GitHub factory takes only the user name. Token, refresh token and avatar are set
        // afterwards so the round trip covers the optional fields with values.
        account.token = QStringLiteral("gho_x");
        account.refreshToken = QStringLiteral("ghr_y");
        account.avatarUrl = QStringLiteral("https://avatars.example/u/1");
    } else if (which == 1) {
        // The Bitbucket factory takes the token first and the email second, as the stored text in
        // accountStoredText shows. It leaves username empty, so username is set here.
        account = Account::createBitbucketAccount(QStringLiteral("ATBB"), QStringLiteral("me@example.com"));
        account.username = QStringLiteral("me");
    } else {
        // The GitLab account keeps its empty username and unset optional fields, covering an
        // account that holds only a token.
        account = Account::createGitlabAccount(QStringLiteral("glpat-1"));
    }
    // object() parses the bytes again, so this path also checks that toJsonText emits valid JSON.
    const Account read = Account::fromJson(object(account.toJsonText()));
    QCOMPARE(read, account);
    // toJson() skips the text step, and both paths must give the same account.
    QCOMPARE(Account::fromJson(account.toJson()), account);
}

// Pins the exact bytes written for a Bitbucket account. Keys come in a fixed order, and the enums
// are written as Platform.x and Authentication.x strings. Unset optionals are written as null
// instead of being left out, and the form is compact with no spaces. Changing any of these changes
// the stored text and fails this comparison.
void HostModelsTest::accountStoredText()
{
    const Account account = Account::createBitbucketAccount(QStringLiteral("tok"), QStringLiteral("a@b.c"));
    QCOMPARE(account.toJsonText(),
             QByteArray(R"({"platform":"Platform.bitbucket","authentication":"Authentication.basic",)"
                        R"("username":"","token":"tok","refreshToken":null,"avatarUrl":null,"email":"a@b.c"})"));
}

// Rows with missing or unknown fields, each giving the platform, authentication and email that
// fromJson must fall back to.
void HostModelsTest::accountDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("platform");
    QTest::addColumn<int>("authentication");
    QTest::addColumn<QString>("email");

    // An unrecognised Platform.* string falls back to github instead of throwing, while the other
    // fields are read normally.
    QTest::newRow("unknown platform reads github") << QByteArray(
        R"({"platform":"Platform.sourceforge","authentication":"Authentication.basic","username":"u","token":"t","email":"e"})")
                                                   << int(Platform::github) << int(Authentication::basic)
                                                   << QStringLiteral("e");
    // Without an authentication key the account reads as oauth2, and a missing email becomes a
    // null QString.
    QTest::newRow("no authentication reads oauth2, no email reads empty")
        << QByteArray(R"({"platform":"Platform.gitlab","username":"u","token":"t"})") << int(Platform::gitlab)
        << int(Authentication::oauth2) << QString();
    // Only username and token are required. An explicit null refreshToken reads the same as a
    // missing one.
    QTest::newRow("nothing but the required keys") << QByteArray(R"({"username":"u","token":"t","refreshToken":null})")
                                                   << int(Platform::github) << int(Authentication::oauth2) << QString();
}

// Enums are compared as int because the columns are declared int, so Platform and Authentication
// need no metatype registration for the table.
void HostModelsTest::accountDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(int, platform);
    QFETCH(int, authentication);
    QFETCH(QString, email);
    const Account account = Account::fromJson(object(json));
    QCOMPARE(int(account.platform), platform);
    QCOMPARE(int(account.authentication), authentication);
    QCOMPARE(account.email, email);
    // No row has an avatarUrl, and refreshToken is missing or null in each one, so both optionals
    // must stay empty.
    QVERIFY(!account.refreshToken);
    QVERIFY(!account.avatarUrl);
}

// Each row breaks one required field in a different way: missing, a number instead of a string, or
// null.
void HostModelsTest::accountRequiresUsernameAndToken_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no token") << QByteArray(R"({"platform":"Platform.github","username":"u"})");
    QTest::newRow("token is a number") << QByteArray(R"({"username":"u","token":5})");
    QTest::newRow("username is null") << QByteArray(R"({"username":null,"token":"t"})");
}

// Unlike the optional fields in accountDefaults, a bad required field must throw ModelTypeError
// and must not fall back to an empty string.
void HostModelsTest::accountRequiresUsernameAndToken()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(ModelTypeError, Account::fromJson(object(json)));
}

// Expected names have the form username@web host. A GitLab account with no username yet yields a
// name that starts with @.
void HostModelsTest::accountName_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("name");
    QTest::newRow("github") << 0 << QStringLiteral("octocat@github.com");
    QTest::newRow("gitlab before its user name is known") << 1 << QStringLiteral("@gitlab.com");
    QTest::newRow("bitbucket") << 2 << QStringLiteral("me@bitbucket.org");
}

void HostModelsTest::accountName()
{
    QFETCH(int, which);
    QFETCH(QString, name);
    // which picks the factory in the same order as the rows of accountName_data: 0 github, 1
    // gitlab, 2 bitbucket.
    Account account = which == 0 ? Account::createGithubAccount(QStringLiteral("octocat"))
        : which == 1             ? Account::createGitlabAccount(QStringLiteral("glpat"))
                     : Account::createBitbucketAccount(QStringLiteral("tok"), QStringLiteral("me@example.com"));
    if (which == 2)
        account.username = QStringLiteral("me");
    // A default PlatformWebHosts must supply github.com, gitlab.com and bitbucket.org as the hosts
    // in these expectations.
    QCOMPARE(account.getAccountName(PlatformWebHosts{}), name);
}

// ---- ApiAuthException ------------------------------------------------------------------

void HostModelsTest::apiAuthExceptionFromHttpError_data()
{
    QTest::addColumn<int>("status"); // -1: no reply
    // Value of an X-RateLimit-Remaining header; an empty value means the header is not sent at
    // all.
    QTest::addColumn<QByteArray>("remaining");
    QTest::addColumn<QByteArray>("body");
    // A transport failure with no HTTP reply reports status 0.
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("message");

    // Message for any response that counts as a rate limit: a 403 with zero remaining, a 403 whose
    // message mentions rate limit in any letter case, or a 429.
    const QString rateLimited = QStringLiteral("API rate limit exceeded \u2014 sign in for higher limits");
    const QString forbidden = QStringLiteral("Access forbidden \u2014 this may be a private repository");
    // A 401 gives a fixed authentication message, and the body's own message text is not shown.
    QTest::newRow("401") << 401 << QByteArray() << QByteArray(R"({"message":"Bad credentials"})") << 401
                         << QStringLiteral("Authentication required to access this resource");
    // A 403 with remaining 12 and no rate-limit words is read as access forbidden.
    QTest::newRow("403 plain") << 403 << QByteArray("12") << QByteArray(R"({"message":"Resource not accessible"})")
                               << 403 << forbidden;
    // Remaining 0 alone makes a 403 a rate limit, even with an empty JSON body.
    QTest::newRow("403 remaining 0") << 403 << QByteArray("0") << QByteArray("{}") << 403 << rateLimited;
    // Matching on the message ignores letter case, so API RATE LIMIT counts.
    QTest::newRow("403 message in capitals")
        << 403 << QByteArray() << QByteArray(R"({"message":"API RATE LIMIT exceeded for 1.2.3.4"})") << 403
        << rateLimited;
    // A body that is not JSON is searched as plain text, so Rate Limit anywhere in it counts.
    QTest::newRow("403 text body") << 403 << QByteArray() << QByteArray("You have hit a Rate Limit.") << 403
                                   << rateLimited;
    // In a JSON body only the message field is searched. A rate limit under another key is
    // ignored, so this row stays forbidden.
    QTest::newRow("403 rate limit outside message")
        << 403 << QByteArray() << QByteArray(R"({"message":"no","doc":"rate limit"})") << 403 << forbidden;
    // A 429 counts as a rate limit without any header or body check.
    QTest::newRow("429 is a rate limit") << 429 << QByteArray() << QByteArray("{}") << 429 << rateLimited;
    // A 404 has its own fixed not-found message, even with an empty body.
    QTest::newRow("404") << 404 << QByteArray() << QByteArray() << 404
                         << QStringLiteral("Repository not found \u2014 it may be private or require authentication");
    // Any other status falls back to a generic message that includes the code, here 500.
    QTest::newRow("500") << 500 << QByteArray() << QByteArray("oops") << 500
                         << QStringLiteral("Request failed (HTTP 500)");
    // No reply gives status 0 and the same generic form, Request failed (HTTP 0).
    QTest::newRow("no reply") << -1 << QByteArray() << QByteArray() << 0 << QStringLiteral("Request failed (HTTP 0)");
}

// Builds an HttpResponse from the row, turns it into an HttpError and checks the ApiAuthException
// derived from that error.
void HostModelsTest::apiAuthExceptionFromHttpError()
{
    QFETCH(int, status);
    QFETCH(QByteArray, remaining);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedStatus);
    QFETCH(QString, message);

    HttpResponse response;
    response.statusCode = status;
    // The header is added only for a non-empty value, so rows without it test an absent header
    // rather than an empty one.
    if (!remaining.isEmpty())
        response.headers.append({"X-RateLimit-Remaining", remaining});
    response.body = body;
    // A negative status chooses a transport error, and the response built above is not passed on
    // in that case.
    const HttpError error = status < 0
        ? HttpError::transport(QStringLiteral("GET"), QStringLiteral("/x"), QStringLiteral("refused"))
        : HttpError::fromResponse(QStringLiteral("GET"), QStringLiteral("/x"), response);
    const ApiAuthException exception = toApiAuthException(error);
    QCOMPARE(exception.statusCode(), expectedStatus);
    QCOMPARE(exception.message(), message);
    // For the 404 row, toString must read ApiAuthException(404): followed by the not-found
    // message.
    QCOMPARE(exception.toString(), QStringLiteral("ApiAuthException(%1): %2").arg(expectedStatus).arg(message));
    // what() must return the same text as toString in UTF-8, which matters because several
    // messages contain an em dash.
    QCOMPARE(QString::fromUtf8(exception.what()), exception.toString());
}

// ---- Repository ------------------------------------------------------------------------

void HostModelsTest::repositoryFromHosts_data()
{
    // Each row pairs a host name with a repository fixture and the fields the matching factory
    // must produce. A null QDateTime means updatedAt must stay unset.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<bool>("isPrivate");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QDateTime>("updatedAt");

    // A GitHub id above the signed 32-bit range must be read without failing, and a null
    // forks_count must be accepted. private maps to isPrivate.
    QTest::newRow("github private") << QStringLiteral(
        "github") << QByteArray(R"({"id":3000000001,"name":"hello","full_name":"octo/hello","private":true,
            "html_url":"https://github.com/octo/hello","description":null,"stargazers_count":3,
            "forks_count":null,"language":"C++","updated_at":"2024-01-02T03:04:05Z"})")
                                    << int(Platform::github) << QStringLiteral("hello") << QStringLiteral("octo/hello")
                                    << true << QStringLiteral("https://github.com/octo/hello")
                                    << utc("2024-01-02T03:04:05Z");
    // A missing private key reads as public, and a missing updated_at leaves updatedAt unset.
    QTest::newRow("github without private is public")
        << QStringLiteral("github") << QByteArray(R"({"id":1,"name":"a","full_name":"o/a","html_url":"h"})")
        << int(Platform::github) << QStringLiteral("a") << QStringLiteral("o/a") << false << QStringLiteral("h")
        << QDateTime();
    // GitLab fields are read as follows: fullName from path_with_namespace, privacy from
    // visibility equal to private, url from web_url, and the date from last_activity_at. The
    // +02:00 time equals 03:06:07.123Z.
    QTest::newRow("gitlab private") << QStringLiteral(
        "gitlab") << QByteArray(R"({"id":9,"name":"app","path_with_namespace":"group/app","visibility":"private",
            "web_url":"https://gitlab.com/group/app","star_count":0,"forks_count":1,
            "last_activity_at":"2024-03-04T05:06:07.123+02:00"})")
                                    << int(Platform::gitlab) << QStringLiteral("app") << QStringLiteral("group/app")
                                    << true << QStringLiteral("https://gitlab.com/group/app")
                                    << utc("2024-03-04T03:06:07.123Z");
    // Only the private visibility counts, so internal reads as not private. Without web_url the
    // url is empty.
    QTest::newRow("gitlab internal is not private")
        << QStringLiteral("gitlab")
        << QByteArray(R"({"id":9,"name":"app","path_with_namespace":"g/app","visibility":"internal"})")
        << int(Platform::gitlab) << QStringLiteral("app") << QStringLiteral("g/app") << false << QString()
        << QDateTime();
    // Bitbucket times carry six fractional digits. The expected value keeps milliseconds only, so
    // .123456 must read as .123.
    QTest::newRow("bitbucket six fraction digits")
        << QStringLiteral("bitbucket")
        << QByteArray(R"({"uuid":"{1}","name":"Repo","full_name":"team/repo","is_private":true,
            "links":{"html":{"href":"https://bitbucket.org/team/repo"}},
            "updated_on":"2024-05-06T07:08:09.123456+00:00"})")
        << int(Platform::bitbucket) << QStringLiteral("Repo") << QStringLiteral("team/repo") << true
        << QStringLiteral("https://bitbucket.org/team/repo") << utc("2024-05-06T07:08:09.123Z");
    // Without a links object the url is empty, and an is_private of null reads as false.
    QTest::newRow("bitbucket without links has no url")
        << QStringLiteral("bitbucket") << QByteArray(R"({"name":"r","full_name":"t/r","is_private":null})")
        << int(Platform::bitbucket) << QStringLiteral("r") << QStringLiteral("t/r") << false << QString()
        << QDateTime();
}

void HostModelsTest::repositoryFromHosts()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, json);
    QFETCH(int, platform);
    QFETCH(QString, name);
    QFETCH(QString, fullName);
    QFETCH(bool, isPrivate);
    QFETCH(QString, url);
    QFETCH(QDateTime, updatedAt);

    // factory<Repository> picks fromGithubJson, fromGitlabJson or fromBitbucketJson by the host
    // column.
    const Repository repository = factory<Repository>(host)(object(json));
    QCOMPARE(int(repository.platform), platform);
    QCOMPARE(repository.name, name);
    QCOMPARE(repository.fullName, fullName);
    QCOMPARE(repository.isPrivate, isPrivate);
    QCOMPARE(repository.url, url);
    // value_or maps an unset updatedAt to a null QDateTime, so it compares equal with rows that
    // expect no date.
    QCOMPARE(repository.updatedAt.value_or(QDateTime()), updatedAt);
}

// Rows that build a repository from a clone or web URL alone. The host picks the platform, the
// path gives owner and full name, and a trailing .git is dropped.
void HostModelsTest::repositoryFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");

    // .git is stripped from the last segment, and a host such as gitlab.example.com also gives
    // gitlab.
    QTest::newRow("gitlab with .git") << QStringLiteral("https://gitlab.example.com/group/project.git") << QString()
                                      << int(Platform::gitlab) << QStringLiteral("group/project")
                                      << QStringLiteral("project") << QStringLiteral("group");
    // A non-empty displayName becomes the name, while fullName and owner still come from the URL.
    QTest::newRow("display name wins") << QStringLiteral("https://github.com/octo/hello") << QStringLiteral("My Hello")
                                       << int(Platform::github) << QStringLiteral("octo/hello")
                                       << QStringLiteral("My Hello") << QStringLiteral("octo");
    // Only the first two path segments form the Bitbucket full name, so src/main is dropped.
    QTest::newRow("further segments ignored")
        << QStringLiteral("https://bitbucket.org/team/repo/src/main") << QString() << int(Platform::bitbucket)
        << QStringLiteral("team/repo") << QStringLiteral("repo") << QStringLiteral("team");
    // A single path segment yields no full name, name or owner, but the platform is still taken
    // from the host.
    QTest::newRow("one segment") << QStringLiteral("https://github.com/octo") << QString() << int(Platform::github)
                                 << QString() << QString() << QString();
    // An unknown host defaults to github, and its path is still parsed.
    QTest::newRow("unknown host is github")
        << QStringLiteral("https://git.example.org/a/b") << QString() << int(Platform::github) << QStringLiteral("a/b")
        << QStringLiteral("b") << QStringLiteral("a");
    // The scp-like form user@host:path is accepted and split like a URL.
    QTest::newRow("scp form") << QStringLiteral("git@gitlab.com:group/app.git") << QString() << int(Platform::gitlab)
                              << QStringLiteral("group/app") << QStringLiteral("app") << QStringLiteral("group");
    // The user part is optional in that form.
    QTest::newRow("scp form without user")
        << QStringLiteral("bitbucket.org:team/repo") << QString() << int(Platform::bitbucket)
        << QStringLiteral("team/repo") << QStringLiteral("repo") << QStringLiteral("team");
    // In an ssh URL the user and port are skipped, and only the path gives the names.
    QTest::newRow("ssh url with port") << QStringLiteral("ssh://git@github.com:22/octo/hello.git") << QString()
                                       << int(Platform::github) << QStringLiteral("octo/hello")
                                       << QStringLiteral("hello") << QStringLiteral("octo");
    // Host matching ignores letter case, so BitBucket.org gives bitbucket.
    QTest::newRow("ssh url upper-case host")
        << QStringLiteral("ssh://git@BitBucket.org/team/repo.git") << QString() << int(Platform::bitbucket)
        << QStringLiteral("team/repo") << QStringLiteral("repo") << QStringLiteral("team");
    // An empty URL does not throw; it gives github and empty names.
    QTest::newRow("no url") << QString() << QString() << int(Platform::github) << QString() << QString() << QString();
    // For GitLab, every nested group stays in fullName, while owner is only the first segment.
    QTest::newRow("gitlab subgroups") << QStringLiteral("https://gitlab.com/group/sub/app.git") << QString()
                                      << int(Platform::gitlab) << QStringLiteral("group/sub/app")
                                      << QStringLiteral("app") << QStringLiteral("group");
    // On a GitLab web page the project path stops before the /-/ marker, so merge_requests/7 is
    // not part of it.
    QTest::newRow("gitlab page of a project in a subgroup")
        << QStringLiteral("https://gitlab.example.com/group/sub/app/-/merge_requests/7") << QString()
        << int(Platform::gitlab) << QStringLiteral("group/sub/app") << QStringLiteral("app") << QStringLiteral("group");
    // The scp form keeps GitLab subgroups the same way.
    QTest::newRow("gitlab scp form in a subgroup")
        << QStringLiteral("git@gitlab.com:group/sub/app.git") << QString() << int(Platform::gitlab)
        << QStringLiteral("group/sub/app") << QStringLiteral("app") << QStringLiteral("group");
}

void HostModelsTest::repositoryFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, displayName);
    QFETCH(int, platform);
    QFETCH(QString, fullName);
    QFETCH(QString, name);
    QFETCH(QString, owner);

    const Repository repository = Repository::fromRepositoryUrl(url, displayName);
    QCOMPARE(int(repository.platform), platform);
    QCOMPARE(repository.fullName, fullName);
    QCOMPARE(repository.name, name);
    QCOMPARE(repository.owner(), owner);
    // url keeps the input text unchanged, including .git and any extra segments.
    QCOMPARE(repository.url, url);
    // In every row the result is not private and has no update time.
    QVERIFY(!repository.isPrivate);
    QVERIFY(!repository.updatedAt);
}

// The platform of a recent repository follows the same host rules, with github for an empty or
// unparsable url.
void HostModelsTest::recentRepositoryPlatform_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("platform");
    QTest::newRow("gitlab host") << QStringLiteral("https://gitlab.example.com/g/p") << int(Platform::gitlab);
    QTest::newRow("no repository") << QString() << int(Platform::github);
    QTest::newRow("scp bitbucket") << QStringLiteral("git@bitbucket.org:team/repo.git") << int(Platform::bitbucket);
    // A URL with an unclosed IPv6 bracket cannot be parsed. Here it gives github instead of
    // throwing, unlike Repository::fromRepositoryUrl at the end of openTabs.
    QTest::newRow("unreadable") << QStringLiteral("http://[::1") << int(Platform::github);
}

void HostModelsTest::recentRepositoryPlatform()
{
    QFETCH(QString, url);
    QFETCH(int, platform);
    const QDateTime opened = utc("2024-01-01T00:00:00Z");
    // accountName is stored as given and does not pick the platform: the scp bitbucket row still
    // reads bitbucket next to a gitlab account name.
    const RecentRepository recent = RecentRepository::fromUserRepositoryFields(
        QStringLiteral("abc"), QStringLiteral("Name"), url, opened, QStringLiteral("me@gitlab.com"));
    QCOMPARE(int(recent.platform), platform);
    QCOMPARE(recent.url, url);
    QCOMPARE(recent.id, QStringLiteral("abc"));
    QCOMPARE(recent.displayName, QStringLiteral("Name"));
    // lastOpenedAt is optional and must hold the given time.
    QCOMPARE(recent.lastOpenedAt, std::optional<QDateTime>(opened));
    QCOMPARE(recent.accountName, QStringLiteral("me@gitlab.com"));
}

// Tabs built from a user repository are keyed by its url, so two tabs for the same url share an id
// whatever their name or account.
void HostModelsTest::openTabs()
{
    const QString url = QStringLiteral("https://github.com/octo/hello");
    const OpenTab first = OpenTab::fromUserRepository(url, QStringLiteral("One"), nullptr, std::nullopt);
    const OpenTab second = OpenTab::fromUserRepository(url, QStringLiteral("Two"), nullptr,
                                                       Account::createGithubAccount(QStringLiteral("o")));
    QCOMPARE(first.id, second.id);
    QCOMPARE(first.id, url);
    // The display name becomes the repository name, as in repositoryFromUrl.
    QCOMPARE(second.repository.name, QStringLiteral("Two"));

    // A tab built straight from a repository has no user repository, and its id is the full name
    // octo/hello instead of the url.
    const OpenTab plain = OpenTab::fromRepository(first.repository, std::nullopt);
    QCOMPARE(plain.id, QStringLiteral("octo/hello"));
    QVERIFY(!plain.userRepository);

    // copyWithAccount returns a new tab that drops the account but keeps the id and repository.
    const OpenTab moved = second.copyWithAccount(std::nullopt);
    QVERIFY(!moved.account);
    QCOMPARE(moved.id, second.id);
    QCOMPARE(moved.repository, second.repository);
    QVERIFY(second.account); // the original tab is unchanged

    // fromRepositoryUrl throws the base Exception for text it cannot parse, while RecentRepository
    // accepts the same text.
    QVERIFY_THROWS_EXCEPTION(Exception, Repository::fromRepositoryUrl(QStringLiteral("http://[::1"), QString()));
}

// ---- Commit ----------------------------------------------------------------------------

void HostModelsTest::commitFromHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("avatarUrl"); // "" for none
    QTest::addColumn<QDateTime>("date");

    // GitHub takes the author name from commit.author.name and the avatar from the top-level
    // author. The full message, body included, is kept.
    QTest::newRow("github")
        << QStringLiteral("github")
        << QByteArray(
               R"({"sha":"0123456789abcdef0123456789abcdef01234567","html_url":"https://github.com/o/r/commit/0123",
            "commit":{"message":"Fix it\n\nBody","author":{"name":"Mona","email":"m@x","date":"2024-01-02T03:04:05Z"}},
            "author":{"login":"mona","avatar_url":"https://a/1"}})")
        << QStringLiteral("0123456789abcdef0123456789abcdef01234567") << QStringLiteral("Fix it\n\nBody")
        << QStringLiteral("Mona") << QStringLiteral("https://a/1") << utc("2024-01-02T03:04:05Z");
    // With null author objects the author reads Unknown, and the avatar and date stay unset.
    QTest::newRow("github without user") << QStringLiteral(
        "github") << QByteArray(R"({"sha":"abc","html_url":"h","commit":{"message":"m","author":null},"author":null})")
                                         << QStringLiteral("abc") << QStringLiteral("m") << QStringLiteral("Unknown")
                                         << QString() << QDateTime();
    // GitLab takes the sha from id. A null message reads empty, a missing author_name reads
    // Unknown, and the +01:00 time equals 03:05:06Z.
    QTest::newRow("gitlab without author_name")
        << QStringLiteral("gitlab")
        << QByteArray(R"({"id":"fedcba","message":null,"committed_date":"2024-02-03T04:05:06.000+01:00"})")
        << QStringLiteral("fedcba") << QString() << QStringLiteral("Unknown") << QString()
        << utc("2024-02-03T03:05:06Z");
    // Bitbucket prefers the raw author text over display_name and reads the avatar from
    // user.links.avatar.href.
    QTest::newRow("bitbucket raw author")
        << QStringLiteral("bitbucket")
        << QByteArray(R"({"hash":"aa11","message":"msg","date":"2024-05-06T07:08:09+00:00",
            "author":{"raw":"Ann Lee <ann@example.com>","user":{"display_name":"Ann","links":{"avatar":{"href":"https://b/a"}}}}})")
        << QStringLiteral("aa11") << QStringLiteral("msg") << QStringLiteral("Ann Lee <ann@example.com>")
        << QStringLiteral("https://b/a") << utc("2024-05-06T07:08:09Z");
    // Without raw, the user's display_name becomes the author, and a missing message reads empty.
    QTest::newRow("bitbucket display name")
        << QStringLiteral("bitbucket") << QByteArray(R"({"hash":"bb","author":{"user":{"display_name":"Bo"}}})")
        << QStringLiteral("bb") << QString() << QStringLiteral("Bo") << QString() << QDateTime();
}

void HostModelsTest::commitFromHosts()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, json);
    QFETCH(QString, sha);
    QFETCH(QString, message);
    QFETCH(QString, author);
    QFETCH(QString, avatarUrl);
    QFETCH(QDateTime, date);

    const Commit commit = factory<Commit>(host)(object(json));
    QCOMPARE(commit.sha, sha);
    // shortSha is the first seven characters. left(7) keeps shorter shas such as abc whole, so
    // they must stay whole too.
    QCOMPARE(commit.shortSha(), sha.left(7));
    QCOMPARE(commit.message, message);
    QCOMPARE(commit.author, author);
    QCOMPARE(commit.avatarUrl.value_or(QString()), avatarUrl);
    // When no avatar is expected it must be unset, not an empty string.
    QCOMPARE(commit.avatarUrl.has_value(), !avatarUrl.isEmpty());
    QCOMPARE(commit.date.value_or(QDateTime()), date);
}

// ---- CommitFile ------------------------------------------------------------------------

void HostModelsTest::commitFileFromGitlab_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("additions");
    QTest::addColumn<qint64>("deletions");

    // Counts come from the diff text, from lines starting with + or - inside a hunk: +new and
    // +more add 2, and -old removes 1. Equal old and new paths give modified.
    QTest::newRow("modified with counts")
        << QByteArray(R"({"old_path":"a.c","new_path":"a.c","diff":"@@ -1,2 +1,3 @@\n-old\n+new\n+more\n ctx\n"})")
        << QStringLiteral("a.c") << QStringLiteral("modified") << qint64(2) << qint64(1);
    // new_file gives added. +++i; and +--j; sit after the @@ line, so they count as additions and
    // are not taken for file headers.
    QTest::newRow("added line ++i; counts inside a hunk")
        << QByteArray(R"({"new_path":"b.c","new_file":true,"diff":"@@ -0,0 +1,2 @@\n+++i;\n+--j;\n"})")
        << QStringLiteral("b.c") << QStringLiteral("added") << qint64(2) << qint64(0);
    // --- a comment after the hunk header is a removed line and counts as one deletion, while the
    // context line keep counts for neither. Without old_path the status is still modified.
    QTest::newRow("removed line --x counts inside a hunk")
        << QByteArray(R"({"new_path":"c.sql","diff":"@@ -1,2 +1 @@\n--- a comment\n keep"})") << QStringLiteral("c.sql")
        << QStringLiteral("modified") << qint64(0) << qint64(1);
    // --- a/d and +++ b/d before the first @@ are headers and are skipped, leaving one addition
    // and one deletion.
    QTest::newRow("file headers before the hunk are not counted")
        << QByteArray(R"({"new_path":"d","diff":"--- a/d\n+++ b/d\n@@ -1 +1 @@\n-a\n+b"})") << QStringLiteral("d")
        << QStringLiteral("modified") << qint64(1) << qint64(1);
    // deleted_file wins over new_file, and with an empty new_path the filename falls back to
    // old_path.
    QTest::newRow("deleted and new is removed")
        << QByteArray(R"({"old_path":"gone.txt","new_path":"","deleted_file":true,"new_file":true})")
        << QStringLiteral("gone.txt") << QStringLiteral("removed") << qint64(0) << qint64(0);
    // renamed_file gives renamed, and the filename is new_path. A null diff gives zero counts, and
    // a null new_file is accepted.
    QTest::newRow("renamed, no diff") << QByteArray(
        R"({"old_path":"x","new_path":"y","renamed_file":true,"diff":null,"new_file":null})")
                                      << QStringLiteral("y") << QStringLiteral("renamed") << qint64(0) << qint64(0);
    // An empty object gives an empty filename, modified status and zero counts.
    QTest::newRow("no paths") << QByteArray("{}") << QString() << QStringLiteral("modified") << qint64(0) << qint64(0);
}

void HostModelsTest::commitFileFromGitlab()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, filename);
    QFETCH(QString, status);
    QFETCH(qint64, additions);
    QFETCH(qint64, deletions);

    const CommitFile file = CommitFile::fromGitlabJson(object(json));
    QCOMPARE(file.filename, filename);
    QCOMPARE(file.status, status);
    QCOMPARE(file.additions, additions);
    QCOMPARE(file.deletions, deletions);
    // changes must equal additions plus deletions in every row.
    QCOMPARE(file.changes, additions + deletions);
    // patch must equal what json::optionalString reads from the diff field of the same fixture.
    QCOMPARE(file.patch, json::optionalString(object(json), "diff"_L1));
}

// The status comes from which of new and old are present and whether their paths differ. The
// filename is the new path, or else the old one.
void HostModelsTest::commitFileFromBitbucket_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("status");

    QTest::newRow("added") << QByteArray(R"({"new":{"path":"n.txt"},"old":null,"lines_added":3})")
                           << QStringLiteral("n.txt") << QStringLiteral("added");
    // Only an old side gives removed, and the filename comes from old.
    QTest::newRow("removed") << QByteArray(R"({"old":{"path":"o.txt"},"lines_removed":2})") << QStringLiteral("o.txt")
                             << QStringLiteral("removed");
    QTest::newRow("same path is modified") << QByteArray(R"({"new":{"path":"m"},"old":{"path":"m"}})")
                                           << QStringLiteral("m") << QStringLiteral("modified");
    QTest::newRow("other path is renamed") << QByteArray(R"({"new":{"path":"to"},"old":{"path":"from"}})")
                                           << QStringLiteral("to") << QStringLiteral("renamed");
    // Null on both sides gives an empty filename and modified.
    QTest::newRow("neither side") << QByteArray(R"({"new":null,"old":null})") << QString()
                                  << QStringLiteral("modified");
}

void HostModelsTest::commitFileFromBitbucket()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, filename);
    QFETCH(QString, status);
    const QJsonObject o = object(json);
    const CommitFile file = CommitFile::fromBitbucketJson(o);
    QCOMPARE(file.filename, filename);
    QCOMPARE(file.status, status);
    // Counts are taken from lines_added and lines_removed as they stand; a missing key reads as 0
    // through toInteger.
    QCOMPARE(file.additions, o.value("lines_added"_L1).toInteger());
    QCOMPARE(file.deletions, o.value("lines_removed"_L1).toInteger());
    QCOMPARE(file.changes, file.additions + file.deletions);
    // Bitbucket files never get a patch in these rows.
    QVERIFY(!file.patch);
}

// Checks that toJson and fromJson round-trip a file both without and with a patch.
void HostModelsTest::commitFileStoredForm()
{
    CommitFile file;
    file.filename = QStringLiteral("src/a.cpp");
    file.status = QStringLiteral("added");
    file.additions = 4;
    QJsonObject json = file.toJson();
    // An unset patch is left out of the stored object rather than stored as null.
    QVERIFY(!json.contains("patch"_L1));
    QCOMPARE(CommitFile::fromJson(json), file);

    // The patch ends in a context line holding one space, and that line must survive the round
    // trip too.
    file.patch = QStringLiteral("@@ -0,0 +1 @@\n+x\n ");
    QCOMPARE(CommitFile::fromJson(file.toJson()), file);

    // GitHub files need only filename and status. Counts default to 0, and status renamed makes
    // isRenamed true.
    const CommitFile minimal = CommitFile::fromGithubJson(object(R"({"filename":"f","status":"renamed"})"));
    QCOMPARE(minimal.additions, 0);
    QVERIFY(minimal.isRenamed());
    QVERIFY(!minimal.patch);
}

// ---- PullRequest -----------------------------------------------------------------------

void HostModelsTest::pullRequestFromHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("author");
    QTest::addColumn<bool>("draft");

    // id 2147483659 is above the signed 32-bit range and must keep its value through the qint64
    // column.
    QTest::newRow("github draft, id above 2^31")
        << QStringLiteral("github")
        << QByteArray(R"({"id":2147483659,"number":12,"title":"T","state":"closed","html_url":"h","draft":true,
            "user":{"login":"mona","avatar_url":"a"},"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-02T00:00:00Z"})")
        << qint64(2147483659) << qint64(12) << QStringLiteral("closed") << QStringLiteral("mona") << true;
    // A closed GitHub pull with merged_at set reads as merged.
    QTest::newRow("github closed with merged_at is merged")
        << QStringLiteral("github")
        << QByteArray(
               R"({"id":9,"number":4,"title":"T","state":"closed","html_url":"h","merged_at":"2024-01-03T00:00:00Z",
            "closed_at":"2024-01-03T00:00:00Z","user":{"login":"mona"}})")
        << qint64(9) << qint64(4) << QStringLiteral("merged") << QStringLiteral("mona") << false;
    // merged true alone also reads as merged.
    QTest::newRow("github single pull with merged true is merged")
        << QStringLiteral("github")
        << QByteArray(R"({"id":9,"number":4,"title":"T","state":"closed","html_url":"h","merged":true,
            "user":{"login":"mona"}})")
        << qint64(9) << qint64(4) << QStringLiteral("merged") << QStringLiteral("mona") << false;
    // With merged_at null and merged false, a closed pull stays closed.
    QTest::newRow("github closed without merging stays closed")
        << QStringLiteral("github")
        << QByteArray(R"({"id":9,"number":4,"title":"T","state":"closed","html_url":"h","merged_at":null,
            "merged":false,"user":{"login":"mona"}})")
        << qint64(9) << qint64(4) << QStringLiteral("closed") << QStringLiteral("mona") << false;
    // The GitLab number is iid, not id. opened maps to open, and the author comes from
    // author.username.
    QTest::newRow("gitlab opened") << QStringLiteral(
        "gitlab") << QByteArray(R"({"id":77,"iid":3,"title":"T","state":"opened","author":{"username":"gl"}})")
                                   << qint64(77) << qint64(3) << QStringLiteral("open") << QStringLiteral("gl")
                                   << false;
    // A GitLab state outside the mapping, such as locked, is kept, and a missing author reads
    // Unknown.
    QTest::newRow("gitlab locked stays") << QStringLiteral("gitlab")
                                         << QByteArray(R"({"id":77,"iid":3,"title":"T","state":"locked"})")
                                         << qint64(77) << qint64(3) << QStringLiteral("locked")
                                         << QStringLiteral("Unknown") << false;
    // A Bitbucket number repeats the id, and state is matched ignoring letter case, so MERGED
    // reads as merged. The author comes from nickname.
    QTest::newRow("bitbucket merged") << QStringLiteral(
        "bitbucket") << QByteArray(R"({"id":5,"title":"T","state":"MERGED","author":{"nickname":"nick"}})")
                                      << qint64(5) << qint64(5) << QStringLiteral("merged") << QStringLiteral("nick")
                                      << false;
    // SUPERSEDED maps to closed, and without nickname the author falls back to username.
    QTest::newRow("bitbucket superseded is closed")
        << QStringLiteral("bitbucket")
        << QByteArray(R"({"id":6,"title":"T","state":"SUPERSEDED","author":{"username":"u"}})") << qint64(6)
        << qint64(6) << QStringLiteral("closed") << QStringLiteral("u") << false;
    // declined in lower case also maps to closed.
    QTest::newRow("bitbucket declined is closed")
        << QStringLiteral("bitbucket") << QByteArray(R"({"id":6,"title":"T","state":"declined"})") << qint64(6)
        << qint64(6) << QStringLiteral("closed") << QStringLiteral("Unknown") << false;
    // A state outside the mapping is kept but lower-cased, as in IN_REVIEW to in_review.
    QTest::newRow("bitbucket unknown kept lower case")
        << QStringLiteral("bitbucket") << QByteArray(R"({"id":7,"title":"T","state":"IN_REVIEW"})") << qint64(7)
        << qint64(7) << QStringLiteral("in_review") << QStringLiteral("Unknown") << false;
}

void HostModelsTest::pullRequestFromHosts()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    QFETCH(qint64, number);
    QFETCH(QString, state);
    QFETCH(QString, author);
    QFETCH(bool, draft);

    const PullRequest pr = factory<PullRequest>(host)(object(json));
    QCOMPARE(pr.id, id);
    QCOMPARE(pr.number, number);
    QCOMPARE(pr.title, QStringLiteral("T"));
    QCOMPARE(pr.state, state);
    QCOMPARE(pr.author, author);
    QCOMPARE(pr.draft, draft);
    // isOpen and isMerged must follow the normalised state string.
    QCOMPARE(pr.isOpen(), state == "open"_L1);
    QCOMPARE(pr.isMerged(), state == "merged"_L1);
}

// ---- Comment ---------------------------------------------------------------------------

void HostModelsTest::commentFromHosts()
{
    // The GitHub fixture has an id above 32 bits, a login with a full name, an inline path, line
    // and position, and reactions where +1 maps to thumbsUp. A null count and the non-count url
    // key must be accepted.
    const Comment github = Comment::fromGithubJson(object(R"({"id":4000000000,"body":"Looks good",
        "user":{"login":"mona","name":"Mona Lisa","avatar_url":"https://a/m"},"created_at":"2024-01-01T10:00:00Z",
        "updated_at":"2024-01-01T11:00:00Z","path":"src/a.c","line":7,"position":3,
        "reactions":{"+1":2,"-1":0,"eyes":1,"heart":null,"url":"ignored"}})"));
    QCOMPARE(github.body, QStringLiteral("Looks good"));
    QCOMPARE(github.author, QStringLiteral("mona"));
    QCOMPARE(github.authorName, std::optional<QString>(QStringLiteral("Mona Lisa")));
    QCOMPARE(github.path, std::optional<QString>(QStringLiteral("src/a.c")));
    QCOMPARE(github.line, std::optional<qint64>(7));
    QCOMPARE(github.position, std::optional<qint64>(3));
    QCOMPARE(github.reactions.thumbsUp, 2);
    QCOMPARE(github.reactions.eyes, 1);
    QVERIFY(github.reactions.hasReactions());
    // No field of this fixture places the comment on the old side or marks it as a defect.
    QVERIFY(!github.onOldSide);
    QVERIFY(!github.isDefect);

    // A null body and a null user give an empty body and the Unknown author, and missing reactions
    // equal Reactions::empty().
    const Comment bare = Comment::fromGithubJson(object(R"({"id":1,"body":null,"user":null})"));
    QCOMPARE(bare.body, QString());
    QCOMPARE(bare.author, QStringLiteral("Unknown"));
    QCOMPARE(bare.reactions, Reactions::empty());
    QVERIFY(!bare.reactions.hasReactions());

    // GitLab notes read the author from author.username and carry no inline position and no
    // reactions.
    const Comment gitlab = Comment::fromGitlabJson(object(R"({"id":2,"body":"note","author":{"username":"gl",
        "name":"G L","avatar_url":"https://g/a"},"created_at":"2024-02-02T02:02:02.000Z"})"));
    QCOMPARE(gitlab.author, QStringLiteral("gl"));
    QCOMPARE(gitlab.authorName, std::optional<QString>(QStringLiteral("G L")));
    QCOMPARE(gitlab.createdAt, std::optional<QDateTime>(utc("2024-02-02T02:02:02Z")));
    QVERIFY(!gitlab.path && !gitlab.line && !gitlab.position);
    QCOMPARE(gitlab.reactions, Reactions::empty());

    // A Bitbucket body comes from content.raw, the author from user.nickname and the avatar from
    // user.links.avatar.href. Six fraction digits are cut to the milliseconds .654.
    const Comment bitbucket = Comment::fromBitbucketJson(object(R"({"id":3,"content":{"raw":"bb"},
        "user":{"nickname":"nick","display_name":"Nick N","links":{"avatar":{"href":"https://b/n"}}},
        "created_on":"2024-03-03T03:03:03.654321+00:00"})"));
    QCOMPARE(bitbucket.body, QStringLiteral("bb"));
    QCOMPARE(bitbucket.author, QStringLiteral("nick"));
    QCOMPARE(bitbucket.avatarUrl, std::optional<QString>(QStringLiteral("https://b/n")));
    QCOMPARE(bitbucket.createdAt, std::optional<QDateTime>(utc("2024-03-03T03:03:03.654Z")));
    QVERIFY(!bitbucket.line && !bitbucket.onOldSide);
}

// Rows for the inline object of a Bitbucket comment: to is a line on the new side and from a line
// on the old side.
void HostModelsTest::bitbucketInlinePosition_data()
{
    QTest::addColumn<QByteArray>("inlineJson");
    QTest::addColumn<qint64>("line"); // -1: none
    QTest::addColumn<bool>("onOldSide");
    // With only from, the line is 12 and the comment is on the old side.
    QTest::newRow("only from") << QByteArray(R"({"path":"a","from":12})") << qint64(12) << true;
    QTest::newRow("to and from") << QByteArray(R"({"path":"a","from":12,"to":14})") << qint64(14) << false;
    QTest::newRow("only to") << QByteArray(R"({"path":"a","to":14,"from":null})") << qint64(14) << false;
    // With neither, there is no line and onOldSide is false, while the path is still read.
    QTest::newRow("neither") << QByteArray(R"({"path":"a"})") << qint64(-1) << false;
}

void HostModelsTest::bitbucketInlinePosition()
{
    QFETCH(QByteArray, inlineJson);
    QFETCH(qint64, line);
    QFETCH(bool, onOldSide);
    // Each row's inline text is spliced into a minimal comment object, so a row only needs the
    // inline part.
    const Comment comment = Comment::fromBitbucketJson(object(R"({"id":1,"inline":)" + inlineJson + "}"));
    QCOMPARE(comment.path, std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(comment.line.value_or(-1), line);
    QCOMPARE(comment.onOldSide, onOldSide);
}

// ---- Type failures ---------------------------------------------------------------------

void HostModelsTest::factoriesRejectWrongTypes_data()
{
    // Each row names a model, a host and a fixture in which one required field is missing or one
    // field has the wrong JSON type.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("json");

    // A GitHub repository requires id.
    QTest::newRow("github repo id missing") << QStringLiteral("repository") << QStringLiteral("github")
                                            << QByteArray(R"({"name":"a","full_name":"o/a","html_url":"h"})");
    // Numbers given as text are not converted.
    QTest::newRow("github repo stars text")
        << QStringLiteral("repository") << QStringLiteral("github")
        << QByteArray(R"({"id":1,"name":"a","full_name":"o/a","html_url":"h","stargazers_count":"3"})");
    // A fractional id is rejected rather than truncated.
    QTest::newRow("github repo id fractional")
        << QStringLiteral("repository") << QStringLiteral("github")
        << QByteArray(R"({"id":1.5,"name":"a","full_name":"o/a","html_url":"h"})");
    // visibility must be a string, so true is rejected.
    QTest::newRow("gitlab repo private flag text")
        << QStringLiteral("repository") << QStringLiteral("gitlab")
        << QByteArray(R"({"id":1,"name":"a","path_with_namespace":"g/a","visibility":true})");
    // Date text that is not ISO-8601 throws instead of leaving the date unset.
    QTest::newRow("bitbucket repo malformed date")
        << QStringLiteral("repository") << QStringLiteral("bitbucket")
        << QByteArray(R"({"name":"a","full_name":"t/a","updated_on":"yesterday"})");
    // GitHub commits require both the nested commit object and html_url.
    QTest::newRow("github commit without commit object")
        << QStringLiteral("commit") << QStringLiteral("github") << QByteArray(R"({"sha":"a","html_url":"h"})");
    QTest::newRow("github commit without html_url") << QStringLiteral("commit") << QStringLiteral("github")
                                                    << QByteArray(R"({"sha":"a","commit":{"message":"m"}})");
    // A GitLab commit id must be a string.
    QTest::newRow("gitlab commit id number")
        << QStringLiteral("commit") << QStringLiteral("gitlab") << QByteArray(R"({"id":5})");
    // raw must be a string when present.
    QTest::newRow("bitbucket commit author raw number")
        << QStringLiteral("commit") << QStringLiteral("bitbucket") << QByteArray(R"({"hash":"a","author":{"raw":1}})");
    QTest::newRow("github pr number text")
        << QStringLiteral("pull") << QStringLiteral("github")
        << QByteArray(R"({"id":1,"number":"1","title":"t","state":"open","html_url":"h"})");
    // draft must be a bool, not text.
    QTest::newRow("gitlab pr draft text") << QStringLiteral("pull") << QStringLiteral("gitlab")
                                          << QByteArray(R"({"id":1,"iid":1,"title":"t","draft":"yes"})");
    // 2024-13-45 has the ISO shape but no valid month or day, and is rejected too.
    QTest::newRow("bitbucket pr bad updated_on") << QStringLiteral("pull") << QStringLiteral("bitbucket")
                                                 << QByteArray(R"({"id":1,"title":"t","updated_on":"2024-13-45"})");
    // Reaction counts must be numbers, and reactions must be an object, not an array.
    QTest::newRow("github comment reactions count text")
        << QStringLiteral("comment") << QStringLiteral("github") << QByteArray(R"({"id":1,"reactions":{"+1":"2"}})");
    QTest::newRow("github comment reactions list")
        << QStringLiteral("comment") << QStringLiteral("github") << QByteArray(R"({"id":1,"reactions":[]})");
    // GitLab comments require id.
    QTest::newRow("gitlab comment without id")
        << QStringLiteral("comment") << QStringLiteral("gitlab") << QByteArray(R"({"body":"x"})");
    // inline.to must be a number, not text.
    QTest::newRow("bitbucket comment line text")
        << QStringLiteral("comment") << QStringLiteral("bitbucket") << QByteArray(R"({"id":1,"inline":{"to":"3"}})");
    // GitHub files require status, while counts may be missing, as commitFileStoredForm shows.
    QTest::newRow("github file without status")
        << QStringLiteral("file") << QStringLiteral("github") << QByteArray(R"({"filename":"f"})");
    QTest::newRow("gitlab file diff number")
        << QStringLiteral("file") << QStringLiteral("gitlab") << QByteArray(R"({"new_path":"f","diff":1})");
    // A Bitbucket new side that is present without a path throws, unlike a null side, which gives
    // an empty filename.
    QTest::newRow("bitbucket added file without path")
        << QStringLiteral("file") << QStringLiteral("bitbucket") << QByteArray(R"({"new":{"type":"commit_file"}})");
    // old must be an object or null, so a string is rejected.
    QTest::newRow("bitbucket file old side text")
        << QStringLiteral("file") << QStringLiteral("bitbucket") << QByteArray(R"({"new":{"path":"a"},"old":"a"})");
}

// Dispatches on the model column; any value other than the four named models tests CommitFile.
void HostModelsTest::factoriesRejectWrongTypes()
{
    QFETCH(QString, model);
    QFETCH(QString, host);
    QFETCH(QByteArray, json);
    const QJsonObject o = object(json);
    if (model == "repository"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, factory<Repository>(host)(o));
    else if (model == "commit"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, factory<Commit>(host)(o));
    else if (model == "pull"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, factory<PullRequest>(host)(o));
    else if (model == "comment"_L1)
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, factory<Comment>(host)(o));
    else
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, factory<CommitFile>(host)(o));
}

// Runs the suite with a QCoreApplication and no GUI. The moc include supplies the meta-object for
// the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(HostModelsTest)
#include "host_models_test.moc"
