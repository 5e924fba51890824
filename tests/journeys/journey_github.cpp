/*
 * Scripts a fake GitHub on a local HTTP server for the journeys. A fixed route serves the
 * authorize page. Every other request goes to answer(), which issues tokens and then serves the
 * API by matching the path. Logins travel through the flow: the code the page returns becomes the
 * token "gho-" + code, and loginOf turns that token back into the login for every API call.
 * unanswered() sends the recorded requests through answer() again to list what had no script.
 */
#include "journey_github.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace {

QByteArray json(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object, so a non-array value goes through
    // toObject(). A scalar would come out as "{}".
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The provider's page after the user approved: back to the application with the login it was
// asked for as the code, and the state it was given.
const QByteArray approvePage =
    "<!doctype html><html><body>Authorizing...<script>\n"
    "const asked = new URLSearchParams(window.location.search);\n"
    "window.location.href = 'korvalen://callback?code=' + encodeURIComponent(asked.get('login') || 'octocat')"
    " + '&state=' + encodeURIComponent(asked.get('state'));\n"
    "</script></body></html>";

// Served by the contents endpoint for the first commit. Any other ref gets secondContent. The two
// match the patches in fileJson.
const QString firstContent =
    QStringLiteral("#include <string>\n\nstd::string greeting()\n{\n    return \"Hello\";\n}\n");
const QString secondContent = QStringLiteral(
    "#include <string>\n\nstd::string greeting(const std::string &name)\n{\n    return \"Hello, \" + name;\n}\n");

QJsonObject commitJson(const QString &sha, const QString &message, const QString &parent)
{
    // The root commit gets an empty "parents" array. The second commit lists the first as its one
    // parent.
    QJsonObject commit{
        {QStringLiteral("sha"), sha},
        {QStringLiteral("html_url"), QStringLiteral("https://github.com/octo/app/commit/") + sha},
        {QStringLiteral("commit"),
         QJsonObject{{QStringLiteral("message"), message},
                     {QStringLiteral("author"),
                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                                  {QStringLiteral("email"), QStringLiteral("ada@octo.test")},
                                  {QStringLiteral("date"),
                                   sha == JourneyGithub::firstSha ? QStringLiteral("2026-12-01T10:00:00Z")
                                                                  : QStringLiteral("2026-12-02T10:00:00Z")}}}}},
        {QStringLiteral("author"), QJsonObject{{QStringLiteral("login"), QStringLiteral("ada")}}},
        {QStringLiteral("parents"),
         parent.isEmpty() ? QJsonArray() : QJsonArray{QJsonObject{{QStringLiteral("sha"), parent}}}}};
    return commit;
}

QJsonObject fileJson(const QString &sha)
{
    const bool first = sha == JourneyGithub::firstSha;
    // The first commit adds six lines (additions 6, deletions 0, changes 6). The second replaces
    // two lines with two others (2 + 2 = 4 changes).
    const QString patch = first ? QStringLiteral("@@ -0,0 +1,6 @@\n+#include <string>\n+\n+std::string greeting()\n+{\n"
                                                 "+    return \"Hello\";\n+}")
                                : QStringLiteral("@@ -1,6 +1,6 @@\n #include <string>\n \n-std::string greeting()\n"
                                                 "+std::string greeting(const std::string &name)\n {\n"
                                                 "-    return \"Hello\";\n+    return \"Hello, \" + name;\n }");
    // The file's blob sha comes from the commit sha with digits swapped: "1111…" becomes "aaaa…"
    // and "2222…" becomes "bbbb…", so it never equals the commit sha.
    return {{QStringLiteral("sha"), QString(sha).replace(u'1', u'a').replace(u'2', u'b')},
            {QStringLiteral("filename"), JourneyGithub::filePath},
            {QStringLiteral("status"), first ? QStringLiteral("added") : QStringLiteral("modified")},
            {QStringLiteral("additions"), first ? 6 : 2},
            {QStringLiteral("deletions"), first ? 0 : 2},
            {QStringLiteral("changes"), first ? 6 : 4},
            {QStringLiteral("patch"), patch}};
}

QString loginOf(const RecordedRequest &request)
{
    const QByteArray authorization = request.header("Authorization");
    // For "Bearer gho-ada" the part after the first space is "gho-ada", giving the login "ada".
    // With no space, indexOf is -1 and the whole header is taken. A token without the prefix gives
    // an empty login.
    const QByteArray token = authorization.mid(authorization.indexOf(' ') + 1);
    return token.startsWith("gho-") ? QString::fromUtf8(token.mid(4)) : QString();
}

} // namespace

JourneyGithub::JourneyGithub()
{
    // The authorize page is a fixed route. answer() never handles that path, which is why
    // unanswered() leaves it out.
    m_server.route("/login/oauth/authorize", FakeResponse::text(approvePage, 200, "text/html; charset=utf-8"));
    m_server.setResponder([this](const RecordedRequest &request) { return answer(request); });
}

JourneyGithub::~JourneyGithub()
{
    // The unanswered list is logged only when the current test failed and the list is not empty.
    if (QTest::currentTestFailed() && !unanswered().isEmpty())
        qWarning("journey: GitHub requests left unanswered: %s", qPrintable(unanswered().join(u' ')));
}

QHash<QString, QString> JourneyGithub::settings() const
{
    return {{QStringLiteral("KORVALEN_GITHUB_CLIENT_ID"), QStringLiteral("journey-client")},
            {QStringLiteral("KORVALEN_GITHUB_CLIENT_SECRET"), QStringLiteral("journey-secret")},
            {QStringLiteral("KORVALEN_GITHUB_OAUTH_URL"), m_server.url()},
            {QStringLiteral("KORVALEN_GITHUB_API_URL"), m_server.url() + QStringLiteral("/api")}};
}

std::optional<FakeResponse> JourneyGithub::answer(const RecordedRequest &request) const
{
    const QString path = QString::fromUtf8(request.path());
    if (path == QStringLiteral("/login/oauth/access_token")) {
        // The code is the login the authorize page was asked for.
        const QString code = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("code")).toString();
        return FakeResponse::json(json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("gho-") + code},
                                                   {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                                   {QStringLiteral("scope"), QStringLiteral("repo,read:user")}}));
    }
    if (!path.startsWith(QStringLiteral("/api/")))
        return std::nullopt;
    const QString login = loginOf(request);
    if (login.isEmpty())
        return FakeResponse::json(R"({"message":"Requires authentication"})", 401);
    // Drops the four characters of "/api" but keeps the slash: "/api/user" becomes "/user".
    const QString api = path.mid(4);
    if (api == QStringLiteral("/user"))
        return FakeResponse::json(json(QJsonObject{{QStringLiteral("login"), login},
                                                   {QStringLiteral("id"), 1000 + login.size()},
                                                   {QStringLiteral("email"), login + QStringLiteral("@octo.test")}}));
    if (api == QStringLiteral("/user/repos"))
        return FakeResponse::json(json(
            QJsonArray{QJsonObject{{QStringLiteral("id"), 4242},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("full_name"), fullName()},
                                   {QStringLiteral("private"), false},
                                   {QStringLiteral("html_url"), QStringLiteral("https://github.com/") + fullName()},
                                   {QStringLiteral("updated_at"), QStringLiteral("2026-12-02T10:00:00Z")}}}));
    const QString repo = QStringLiteral("/repos/") + fullName();
    // Repositories other than the scripted one get no answer.
    if (!api.startsWith(repo))
        return std::nullopt;
    // For a path such as "/repos/octo/application", rest is "lication", which matches nothing
    // below and ends in std::nullopt.
    const QString rest = api.mid(repo.size());
    if (rest.isEmpty())
        return FakeResponse::json(json(QJsonObject{{QStringLiteral("id"), 4242},
                                                   {QStringLiteral("name"), name},
                                                   {QStringLiteral("full_name"), fullName()},
                                                   {QStringLiteral("private"), false},
                                                   {QStringLiteral("default_branch"), QStringLiteral("main")}}));
    if (rest == QStringLiteral("/commits")) // newest first, as GitHub lists them
        return FakeResponse::json(json(
            QJsonArray{commitJson(secondSha, secondMessage, firstSha), commitJson(firstSha, firstMessage, QString())}));
    if (rest == QStringLiteral("/branches"))
        return FakeResponse::json(
            json(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("main")},
                                        {QStringLiteral("commit"), QJsonObject{{QStringLiteral("sha"), secondSha}}}}}));
    if (rest == QStringLiteral("/pulls"))
        return FakeResponse::json("[]");
    // A single commit is served with its one changed file. Its comment list is always empty.
    for (const QString &sha : {firstSha, secondSha}) {
        const QString commit = QStringLiteral("/commits/") + sha;
        if (rest == commit) {
            QJsonObject body =
                commitJson(sha, sha == firstSha ? firstMessage : secondMessage, sha == firstSha ? QString() : firstSha);
            body.insert(QStringLiteral("files"), QJsonArray{fileJson(sha)});
            return FakeResponse::json(json(body));
        }
        if (rest == commit + QStringLiteral("/comments"))
            return FakeResponse::json("[]");
    }
    if (rest == QStringLiteral("/contents/") + filePath) {
        // The ref comes from the query string. Anything other than the first sha, including no
        // ref, gets the second version. The content is base64-encoded as the contents API returns
        // it.
        const QString ref = QUrlQuery(QString::fromUtf8(request.query())).queryItemValue(QStringLiteral("ref"));
        const QString content = ref == firstSha ? firstContent : secondContent;
        return FakeResponse::json(
            json(QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                             {QStringLiteral("path"), filePath},
                             {QStringLiteral("encoding"), QStringLiteral("base64")},
                             {QStringLiteral("content"), QString::fromLatin1(content.toUtf8().toBase64())}}));
    }
    return std::nullopt;
}

QStringList JourneyGithub::unanswered() const
{
    QStringList asked;
    for (const RecordedRequest &request : m_server.requests()) {
        // Each recorded request goes through answer() again, and those without an answer are
        // listed as "METHOD target".
        if (!answer(request) && request.path() != "/login/oauth/authorize")
            asked.append(QString::fromUtf8(request.method + ' ' + request.target));
    }
    return asked;
}
