/*
 * Answers a client's REST reads from fixed data, in the JSON shapes of a Parse server, so the
 * review screens can be drawn without a real backend. The constructor hands answer() to a fake
 * HTTP server as its responder, and answer() picks a reply by the request path. Rows that belong
 * to one review are also chosen by the review pointer in the body's "where". The helpers build the
 * JSON pieces the replies share: pointers, embedded users, rows with objectId and timestamps, and
 * the {"results": [...]} wrapper. The repository URL, commit hashes and commented file given to
 * the constructor are echoed into the rows, and settings() points a client at the server.
 */
#include "sample_review_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Object id of the signed-in sample user. It is used for the login reply, for her embedded user
// objects and for the pointers in her own ReviewUser rows, so these must agree.
const QString adaId = QStringLiteral("uAda");

// A Parse pointer refers to a row by class and id only, with no columns. user() below instead
// embeds a whole object with "__type" "Object".
QJsonObject pointer(const QString &className, const QString &objectId)
{
    return {{QStringLiteral("__type"), QStringLiteral("Pointer")},
            {QStringLiteral("className"), className},
            {QStringLiteral("objectId"), objectId}};
}

QJsonObject user(const QString &objectId, const QString &displayName)
{
    return {{QStringLiteral("__type"), QStringLiteral("Object")},
            {QStringLiteral("className"), QStringLiteral("_User")},
            {QStringLiteral("objectId"), objectId},
            {QStringLiteral("username"),
             displayName.section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.com")},
            {QStringLiteral("displayName"), displayName}};
}

// A row as the backend answers it: its own columns and the times it was made and changed.
QJsonObject row(const QString &objectId, int minute, QJsonObject columns)
{
    // The minute is zero-padded to two digits, so 4 becomes "04" and 30 stays "30". Callers keep
    // it within 0–59 so that the timestamp stays a valid time of day.
    const QString at = QStringLiteral("2026-03-05T14:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
    // insert() overwrites a same-named key in columns, so the id and the timestamps always come
    // from here. createdAt and updatedAt are always equal.
    columns.insert(QStringLiteral("objectId"), objectId);
    columns.insert(QStringLiteral("createdAt"), at);
    columns.insert(QStringLiteral("updatedAt"), at);
    return columns;
}

FakeResponse results(const QJsonArray &rows)
{
    // Compact JSON of {"results": rows}, the shape of a reply to a class query. An empty array
    // stands for a query that matched nothing.
    return FakeResponse::json(
        QJsonDocument(QJsonObject{{QStringLiteral("results"), rows}}).toJson(QJsonDocument::Compact));
}

// The review a query of rows of one review asks for, from its "where".
QString reviewAskedFor(const QJsonObject &query)
{
    // Each value().toObject() step yields an empty object when a level is missing, so a body
    // without where.review.objectId, or one that is not JSON at all, gives an empty string.
    // Callers read the empty string as "no single review asked for".
    return query.value(QStringLiteral("where"))
        .toObject()
        .value(QStringLiteral("review"))
        .toObject()
        .value(QStringLiteral("objectId"))
        .toString();
}

} // namespace

SampleReviewBackend::SampleReviewBackend(QString repositoryUrl, QStringList commitHashes, QString commentedFile)
    : m_repositoryUrl(std::move(repositoryUrl))
    , m_commitHashes(std::move(commitHashes))
    , m_commentedFile(std::move(commentedFile))
{
    // The responder captures this. m_server is the last member, so it is destroyed before the
    // fields that answer() reads.
    m_server.setResponder([this](const RecordedRequest &request) { return answer(request); });
    // The server's default reply is an empty results list, which is what a class query with no
    // matches looks like.
    m_server.setDefaultResponse(results({}));
}

parse::ClientSettings SampleReviewBackend::settings() const
{
    parse::ClientSettings settings;
    settings.applicationId = QStringLiteral("korvalen-samples");
    // The client's REST base is the fake server's URL with "/parse/" appended. Every path tested
    // in answer() starts with that prefix.
    settings.serverUrl = QUrl(m_server.url() + QStringLiteral("/parse/"));
    QUrl live = settings.serverUrl;
    live.setScheme(QStringLiteral("ws"));
    settings.liveQueryUrl = live;
    return settings;
}

std::optional<FakeResponse> SampleReviewBackend::answer(const RecordedRequest &request) const
{
    const QByteArray path = request.path();
    // A body that is empty or not JSON gives an empty object here, which reviewAskedFor() turns
    // into an empty review id.
    const QJsonObject query = QJsonDocument::fromJson(request.body).object();
    const QJsonObject ada = user(adaId, QStringLiteral("Ada Lovelace"));
    // Sign-in and the current-user read get the same reply. No password is checked, so any
    // credentials sign in as the sample user.
    if (path == "/parse/login" || path == "/parse/users/me") {
        QJsonObject signedIn = ada;
        // A login reply is a plain user object, so the embedded-object markers are removed and the
        // email and a session token are added.
        signedIn.remove(QStringLiteral("__type"));
        signedIn.remove(QStringLiteral("className"));
        signedIn.insert(QStringLiteral("email"), email);
        signedIn.insert(QStringLiteral("sessionToken"), QStringLiteral("r:sample"));
        return FakeResponse::json(QJsonDocument(signedIn).toJson(QJsonDocument::Compact));
    }
    const QJsonObject repo = pointer(QStringLiteral("Repository"), QStringLiteral("repoSample"));
    // One repository row, whose url is the string given to the constructor. The Review rows point
    // to it through the pointer built above.
    if (path == "/parse/classes/Repository")
        return results({row(QStringLiteral("repoSample"), 0, {{QStringLiteral("url"), m_repositoryUrl}})});

    struct Review {
        QString id;
        QString title;
        QString state;
        std::optional<double> rating;
    };
    // The first review uses the public reviewId, and only that one has participants, commits,
    // agent runs and annotations below. Only the second review carries a rating.
    const QList<Review> reviews{
        {reviewId, QStringLiteral("Parse hunks without counts"), QStringLiteral("reviewing"), {}},
        {QStringLiteral("rvDark"), QStringLiteral("Polish the dark appearance"), QStringLiteral("approved"), 4.5},
        {QStringLiteral("rvMatrix"), QStringLiteral("Draw the matrix lazily"), QStringLiteral("draft"), {}}};
    if (path == "/parse/classes/Review") {
        QJsonArray rows;
        // The minute counts down from 30, so the three rows get minutes 30, 29 and 28. The first
        // review therefore has the latest creation time.
        int minute = 30;
        for (const Review &review : reviews) {
            QJsonObject columns{{QStringLiteral("title"), review.title},
                                {QStringLiteral("state"), review.state},
                                {QStringLiteral("user"), ada},
                                {QStringLiteral("repo"), repo}};
            // With no rating, the column is left out entirely instead of being sent as null.
            if (review.rating)
                columns.insert(QStringLiteral("rating"), *review.rating);
            rows.append(row(review.id, minute--, columns));
        }
        return results(rows);
    }
    // The Review and Repository queries above are answered whatever their "where" says. From here
    // on, the review named in the body decides the reply.
    const QString asked = reviewAskedFor(query);
    if (path == "/parse/classes/ReviewUser") {
        // Ada's own rows, one a review, when the list is read; the people of one review else.
        QJsonArray rows;
        // With no review named, the query is read as the list of the user's own memberships. She
        // gets one author row per review, with id "ru" plus the review id, for example "rurvDark".
        if (asked.isEmpty()) {
            for (const Review &review : reviews)
                rows.append(row(QStringLiteral("ru") + review.id, 1,
                                {{QStringLiteral("review"), pointer(QStringLiteral("Review"), review.id)},
                                 {QStringLiteral("user"), pointer(QStringLiteral("_User"), adaId)},
                                 {QStringLiteral("repo"), repo},
                                 {QStringLiteral("role"), QStringLiteral("author")},
                                 {QStringLiteral("status"), QStringLiteral("observing")}}));
            return results(rows);
        }
        // Any other named review has no participants.
        if (asked != reviewId)
            return results({});
        const QJsonObject review = pointer(QStringLiteral("Review"), reviewId);
        // The three participants of the sample review: the author, an approved reviewer with
        // rating 4, and a reviewer still in progress. Their users are embedded, not pointers.
        rows.append(row(QStringLiteral("ru1"), 1,
                        {{QStringLiteral("review"), review},
                         {QStringLiteral("user"), ada},
                         {QStringLiteral("role"), QStringLiteral("author")},
                         {QStringLiteral("status"), QStringLiteral("observing")}}));
        rows.append(row(QStringLiteral("ru2"), 2,
                        {{QStringLiteral("review"), review},
                         {QStringLiteral("user"), user(QStringLiteral("uGrace"), QStringLiteral("Grace Hopper"))},
                         {QStringLiteral("role"), QStringLiteral("reviewer")},
                         {QStringLiteral("status"), QStringLiteral("approved")},
                         {QStringLiteral("rating"), 4}}));
        rows.append(row(QStringLiteral("ru3"), 3,
                        {{QStringLiteral("review"), review},
                         {QStringLiteral("user"), user(QStringLiteral("uAlan"), QStringLiteral("Alan Turing"))},
                         {QStringLiteral("role"), QStringLiteral("reviewer")},
                         {QStringLiteral("status"), QStringLiteral("inProgress")}}));
        return results(rows);
    }
    // The remaining classes are answered only for the sample review. Anything else gets nullopt.
    if (asked != reviewId)
        return std::nullopt;
    const QJsonObject review = pointer(QStringLiteral("Review"), reviewId);
    const QJsonObject agent{{QStringLiteral("__type"), QStringLiteral("Object")},
                            {QStringLiteral("className"), QStringLiteral("Agent")},
                            {QStringLiteral("objectId"), QStringLiteral("agCareful")},
                            {QStringLiteral("name"), QStringLiteral("Careful Reviewer")},
                            {QStringLiteral("model"), QStringLiteral("claude-sonnet")}};
    if (path == "/parse/classes/ReviewCommit") {
        QJsonArray rows;
        // One ReviewCommit row per given hash, with ids rc0, rc1 and so on and minutes from 4
        // upward. For three hashes the minutes are 4, 5 and 6. An empty hash list gives an empty
        // results list.
        for (int i = 0; i < m_commitHashes.size(); ++i)
            rows.append(row(QStringLiteral("rc%1").arg(i), 4 + i,
                            {{QStringLiteral("review"), review}, {QStringLiteral("hash"), m_commitHashes.at(i)}}));
        return results(rows);
    }
    // A single completed agent run with rating 3. Its agent object is embedded, not a pointer.
    if (path == "/parse/classes/ReviewAgent")
        return results({row(QStringLiteral("ra1"), 8,
                            {{QStringLiteral("review"), review},
                             {QStringLiteral("agent"), agent},
                             {QStringLiteral("status"), QStringLiteral("completed")},
                             {QStringLiteral("rating"), 3}})});
    if (path == "/parse/classes/ReviewAnnotation") {
        // QStringList::value() gives an empty string when there are no hashes, so both annotations
        // then carry an empty hash instead of failing.
        const QString hash = m_commitHashes.value(0);
        return results(
            {row(QStringLiteral("an1"), 10,
                 {{QStringLiteral("review"), review},
                  {QStringLiteral("user"), user(QStringLiteral("uGrace"), QStringLiteral("Grace Hopper"))},
                  {QStringLiteral("body"), QStringLiteral("Should the page number go back when the request fails?")},
                  {QStringLiteral("hash"), hash},
                  {QStringLiteral("filePath"), m_commentedFile},
                  {QStringLiteral("lineNumber"), 14},
                  {QStringLiteral("type"), QStringLiteral("comment")}}),
             row(QStringLiteral("an2"), 12,
                 {{QStringLiteral("review"), review},
                  {QStringLiteral("agent"), agent},
                  {QStringLiteral("body"),
                   QStringLiteral("`fetch(page)` is awaited after the ticket was taken: a "
                                  "failed page leaves the ticket held.")},
                  {QStringLiteral("hash"), hash},
                  {QStringLiteral("filePath"), m_commentedFile},
                  {QStringLiteral("lineNumber"), 16},
                  {QStringLiteral("type"), QStringLiteral("defect")}})});
    }
    // Paths not matched above get nullopt.
    return std::nullopt;
}
