// The repository records of ParseService.
#include "core/services/parse_service.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace {

// The backend error code that createRepository reads as "another client already saved a row with
// this url"; any other failure code gives null there.
constexpr int DuplicateValue = 137;
// The most rows getRecentUserRepositories asks for in its one query.
constexpr int RecentRepositoryCount = 10;

// Drops at most one trailing ".git" and does not trim, so "a.git.git" becomes "a.git"; only the
// earlier form relies on this single pass.
QString withoutGitSuffix(QString text)
{
    if (text.endsWith(QLatin1String(".git")))
        text.chop(4);
    return text;
}

// The form rows were written in before URLs were trimmed and reduced to a fixed point: one
// ".git" tested before one "/", so ".../b.git/" kept its ".git" and ".../b//" one "/".
QString earlierSanitizedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Input that is not an http or https address with a host keeps its text, blanks included,
    // minus one ".git"; this is why storedUrlForms tries both the raw and the trimmed input.
    if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || parsed.host().isEmpty())
        return withoutGitSuffix(url);
    // Order matters for reproducing old rows: path "/b.git/" does not end in ".git", so only the
    // "/" goes and "/b.git" remains.
    QString path = withoutGitSuffix(parsed.path(QUrl::FullyEncoded));
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl canonical;
    canonical.setScheme(QStringLiteral("https"));
    canonical.setHost(parsed.host());
    canonical.setPath(path, QUrl::TolerantMode);
    return canonical.toString(QUrl::FullyEncoded);
}

} // namespace

QString ParseService::sanitizeUrl(const QString &url)
{
    // Blanks around a pasted address are no part of it.
    QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || parsed.host().isEmpty()) {
        // Every ".git" at the end goes, so that sanitising the result again changes nothing.
        while (text.endsWith(QLatin1String(".git")))
            text = text.chopped(4).trimmed();
        return text;
    }

    // Every final ".git" and "/" goes, in any order, so that the result is its own canonical
    // form: ".../b.git/" and ".../b//" are ".../b" as well.
    QString path = parsed.path(QUrl::FullyEncoded);
    // Repeats until neither suffix is left, e.g. "/b.git/" loses "/" then ".git", and "/b//" loses
    // both slashes, giving "/b" each time; a path of only "/" becomes empty.
    for (;;) {
        if (path.endsWith(QLatin1String(".git")))
            path.chop(4);
        else if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        else
            break;
    }

    QUrl canonical;
    canonical.setScheme(QStringLiteral("https"));
    canonical.setHost(parsed.host());
    canonical.setPath(path, QUrl::TolerantMode);
    return canonical.toString(QUrl::FullyEncoded);
}

QStringList ParseService::storedUrlForms(const QString &url)
{
    // The canonical form always comes first; each earlier form is added only when it differs from
    // those already listed, so the list holds one to three entries.
    QStringList forms{sanitizeUrl(url)};
    for (const QString &earlier : {earlierSanitizedUrl(url), earlierSanitizedUrl(url.trimmed())}) {
        if (!forms.contains(earlier))
            forms.append(earlier);
    }
    return forms;
}

// Null when there is no client, the request fails, no row matches, or the row is not a
// ParseRepository.
QCoro::Task<ParseRepositoryPtr> ParseService::findRepositoryByUrl(QString url)
{
    if (!m_client)
        co_return {};
    parse::ParseQuery query(ParseRepository::ClassName);
    query.whereEqualTo(QStringLiteral("url"), url);
    const auto result = co_await m_client->first(query);
    if (!result.ok())
        co_return {};
    co_return std::dynamic_pointer_cast<ParseRepository>(result.value());
}

QCoro::Task<ParseRepositoryPtr> ParseService::findRepositoryByAnyUrlForm(QString url)
{
    // One exact lookup per form, the canonical one first: the backend lets anyone find a
    // repository by its exact url, not by a list of them.
    const QStringList forms = storedUrlForms(url);
    for (const QString &form : forms) {
        // The forms are tried one after another, up to three requests, stopping at the first
        // match.
        ParseRepositoryPtr found = co_await findRepositoryByUrl(form);
        if (found)
            co_return found;
    }
    co_return ParseRepositoryPtr();
}

QCoro::Task<ParseRepositoryPtr> ParseService::createRepository(QString url)
{
    if (!m_client)
        co_return {};
    auto repository = std::make_shared<ParseRepository>();
    repository->setUrl(url);
    const auto result = co_await m_client->save(repository);
    // On success the object built here is returned, not a fetched copy.
    if (result.ok())
        co_return repository;
    // Each URL has one row; when another client made it first, that row is the answer.
    if (result.error().code != DuplicateValue)
        co_return {};
    // Looked up by the exact url given, not by its other forms; null if that lookup fails too.
    ParseRepositoryPtr existing = co_await findRepositoryByUrl(url);
    co_return existing;
}

QCoro::Task<ParseUserRepositoryPtr> ParseService::createUserRepository(QString accountName, QString displayName,
                                                                       QString localPath, ParseRepositoryPtr repository)
{
    // No client check is needed: save() returns false without one.
    if (!m_currentUser || !repository)
        co_return {};
    auto row = std::make_shared<ParseUserRepository>();
    row->setRepository(*repository);
    row->setUser(*m_currentUser);
    row->setDisplayName(displayName);
    row->setAccountName(accountName);
    // The local folder is stored only in the Mac path column.
    row->setLocalPathMac(localPath);
    const bool succeeded = co_await save(row);
    if (!succeeded)
        co_return {};
    co_return row;
}

QCoro::Task<ParseUserRepositoryPtr> ParseService::addRepository(QString accountName, QString displayName, QString url,
                                                                QString localPath)
{
    // Existing rows are found under any stored form, but a new row is always created under the
    // canonical one, so earlier forms are never written again.
    const QString canonical = sanitizeUrl(url);
    ParseRepositoryPtr repository = co_await findRepositoryByAnyUrlForm(url);
    if (!repository)
        repository = co_await createRepository(canonical);
    if (!repository)
        co_return {};
    auto result = co_await createUserRepository(accountName, displayName, localPath, repository);
    co_return result;
}

QCoro::Task<QList<ParseUserRepositoryPtr>> ParseService::getRecentUserRepositories()
{
    // The same warning is logged when only the client is missing.
    if (!m_currentUser || !m_client) {
        m_log.warning(QStringLiteral("getRecentUserRepositories: currentUser is null"));
        co_return {};
    }
    parse::ParseQuery query(ParseUserRepository::ClassName);
    // Only rows that have a lastOpenedAt, so rows cleared by clearLastOpenedAt drop out; newest
    // first, at most RecentRepositoryCount, with the repository included.
    query.whereEqualTo(QStringLiteral("user"), *m_currentUser)
        .whereExists(QStringLiteral("lastOpenedAt"))
        .orderByDescending(QStringLiteral("lastOpenedAt"))
        .setLimit(RecentRepositoryCount)
        .include(QStringLiteral("repository"));
    const auto result = co_await m_client->find(query);
    // The outcome is logged at info level before a failure is also logged as an error.
    const qsizetype count = result.ok() ? result.value().size() : 0;
    m_log.info(QStringLiteral("getRecentUserRepositories: success=%1, results=%2")
                   .arg(result.ok() ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(count));
    if (!result.ok()) {
        m_log.error(QStringLiteral("getRecentUserRepositories failed: ") + result.error().message);
        co_return {};
    }
    co_return parse::objectsAs<ParseUserRepository>(result.value());
}

QCoro::Task<ParseUserRepositoryPtr> ParseService::getUserRepositoryById(QString objectId)
{
    if (!m_client)
        co_return {};
    parse::ParseQuery query(ParseUserRepository::ClassName);
    query.whereEqualTo(QStringLiteral("objectId"), objectId).include(QStringLiteral("repository"));
    const auto result = co_await m_client->first(query);
    if (!result.ok())
        co_return {};
    co_return std::dynamic_pointer_cast<ParseUserRepository>(result.value());
}

QCoro::Task<ParseUserRepositoryPtr> ParseService::findUserRepository(QString url)
{
    if (!m_currentUser || !m_client)
        co_return {};
    // The repository is resolved first because user rows point at it; no repository means no user
    // row.
    ParseRepositoryPtr repository = co_await findRepositoryByAnyUrlForm(url);
    if (!repository)
        co_return {};
    parse::ParseQuery query(ParseUserRepository::ClassName);
    query.whereEqualTo(QStringLiteral("user"), *m_currentUser)
        .whereEqualTo(QStringLiteral("repository"), *repository)
        .orderByDescending(QStringLiteral("lastOpenedAt"))
        .include(QStringLiteral("repository"));
    const auto result = co_await m_client->find(query);
    if (!result.ok() || result.value().isEmpty())
        co_return {};
    // Where rows without a time (closed ones) sort depends on the database; the newest
    // opened row wins, else the first.
    const QList<ParseUserRepositoryPtr> rows = parse::objectsAs<ParseUserRepository>(result.value());
    // Rows with and without lastOpenedAt may both be present: with [closed, opened at 09:00], the
    // opened row is returned rather than the first.
    for (const ParseUserRepositoryPtr &row : rows) {
        if (row->lastOpenedAt())
            co_return row;
    }
    co_return rows.first();
}

QCoro::Task<bool> ParseService::updateLastOpenedAt(ParseUserRepositoryPtr row)
{
    if (!row || !m_client)
        co_return false;
    // The time comes from this machine's clock, in UTC.
    row->setLastOpenedAt(QDateTime::currentDateTimeUtc());
    const bool saved = co_await save(row);
    if (saved)
        m_log.info(QStringLiteral("updateLastOpenedAt succeeded for ") + row->objectId());
    co_return saved;
}

QCoro::Task<bool> ParseService::clearLastOpenedAt(ParseUserRepositoryPtr row)
{
    if (!row)
        co_return false;
    // Clears the value on the row and saves it; no client check here because save() returns false
    // without one.
    row->setLastOpenedAt(std::nullopt);
    auto result = co_await save(row);
    co_return result;
}

QCoro::Task<bool> ParseService::closeUserRepository(ParseUserRepositoryPtr row)
{
    // Closing is only clearing lastOpenedAt; the row itself stays.
    auto result = co_await clearLastOpenedAt(row);
    co_return result;
}

QCoro::Task<bool> ParseService::updateUserRepository(ParseUserRepositoryPtr row)
{
    if (!row)
        co_return false;
    const bool saved = co_await save(row);
    co_return saved;
}

// Any object is accepted, whatever its class; the result is only whether the backend accepted the
// delete.
QCoro::Task<bool> ParseService::deleteUserRepository(parse::ObjectPtr object)
{
    if (!object || !m_client)
        co_return false;
    const auto result = co_await m_client->deleteObject(std::move(object));
    co_return result.ok();
}

QCoro::Task<QList<ParseUserRepositoryPtr>> ParseService::getRepositoryUsers(ParseRepositoryPtr repository)
{
    if (!m_currentUser || !repository)
        co_return {};
    parse::ParseQuery query(ParseUserRepository::ClassName);
    // The signed-in user's own rows are excluded by the query itself, so only other users come
    // back, with their user rows included.
    query.whereEqualTo(QStringLiteral("repository"), *repository)
        .whereNotEqualTo(QStringLiteral("user"), *m_currentUser)
        .include(QStringLiteral("user"));
    // findAllOf gives an empty list both on failure and when nothing matches.
    const auto rows = co_await findAllOf<ParseUserRepository>(query);
    QList<ParseUserRepositoryPtr> kept;
    QSet<QString> seen;
    // Keeps the first row for each user id; rows whose user is missing or has no objectId are
    // dropped, so a user who has the repository twice appears once.
    for (const auto &row : rows) {
        const auto user = row->user();
        if (!user || user->objectId().isEmpty() || seen.contains(user->objectId()))
            continue;
        seen.insert(user->objectId());
        kept.append(row);
    }
    co_return kept;
}
