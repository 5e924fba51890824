/*
 * Carries out the request rules shared by the host clients. Every request goes through get(),
 * which adds the account's authorization header, picks the size bound for the reply kind and turns
 * refusals of requests without an account into ApiAuthException. getJson() and getPages() build on
 * get(). getPages() loops over pages, takes each page's items through pageItems or list(), and
 * asks nextPage() for the following request, which underBase() keeps on the base URL's path. The
 * static readers check the shape of decoded replies and throw ModelTypeError or Exception, so a
 * malformed reply fails instead of building a model.
 */
#include "core/services/git_host_http_client.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/http_error.h"
#include "core/utils/logger.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger &logger()
{
    // A function-local static is built on the first call, so the logger exists before anything
    // logs through it, whatever order globals are initialized in.
    static const Logger instance("korvalen.git.host");
    return instance;
}

// Goes in front of the host's own message when a request made with an account is rate limited; see
// get().
const QString rateLimitedMessage = QStringLiteral("API rate limit exceeded \u2014 try again later");

} // namespace

// The HttpClient receives only the deadline; the byte bounds stay in m_limits and are passed with
// each request by get().
GitHostHttpClient::GitHostHttpClient(QString baseUrl, HttpHeaders defaultHeaders, AuthHeader authHeader,
                                     ListForm listForm, QString pageSizeKey, GitHostLimits limits)
    : m_http(std::move(baseUrl), std::move(defaultHeaders), limits.deadline)
    , m_authHeader(std::move(authHeader))
    , m_listForm(listForm)
    , m_pageSizeKey(std::move(pageSizeKey))
    , m_limits(limits)
{}

QStringList GitHostHttpClient::checkedSegments(const QString &value, const QString &what)
{
    // Splitting at "/" keeps empty parts, so "a//b" and a leading or trailing slash each yield an
    // empty segment that fails below; "owner/.." splits into "owner" and "..", and the second
    // throws.
    QStringList segments = value.split(u'/');
    for (const QString &segment : segments) {
        // Each segment is also compared decoded, so "%2E%2E" is caught like ".."; the returned
        // segments stay as given, still encoded.
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (segment.isEmpty() || decoded == "."_L1 || decoded == ".."_L1)
            throw Exception(QStringLiteral("Invalid %1: %2").arg(what, value));
    }
    return segments;
}

bool GitHostHttpClient::isNotFound(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the only way to see the type behind an exception_ptr; any other type, or
        // either type with another status, gives false.
        std::rethrow_exception(error);
    } catch (const HttpError &httpError) {
        return httpError.statusCode() == 404;
    } catch (const ApiAuthException &authError) {
        return authError.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

const QString &GitHostHttpClient::checked(const QString &value, const QString &what)
{
    // The split is discarded; only its throw matters.
    checkedSegments(value, what);
    return value;
}

QueryParameters GitHostHttpClient::paging(int page, int pageSize) const
{
    // paging(2, 50) with key "per_page" gives page=2 then per_page=50.
    return {{QStringLiteral("page"), QString::number(page)}, {m_pageSizeKey, QString::number(pageSize)}};
}

QJsonArray GitHostHttpClient::list(const QJsonValue &reply) const
{
    switch (m_listForm) {
    case ListForm::array:
        return array(reply);
    case ListForm::arrayOrNull:
        return array(reply, true);
    case ListForm::pageValues:
        // A page object's "values" may be missing or null, which reads as an empty list.
        return array(object(reply).value("values"_L1), true);
    }
    // Reached only with a value outside the enumeration.
    return {};
}

QCoro::Task<QStringList> GitHostHttpClient::getNames(QString path, std::optional<Account> account,
                                                     QueryParameters query)
{
    const QJsonArray all = co_await getAllItems(std::move(path), std::move(account), std::move(query));
    QStringList result;
    for (const QJsonValue &item : all)
        result.append(json::requiredString(itemObject(item), "name"_L1));
    co_return result;
}

std::optional<GitHostHttpClient::PageRequest> GitHostHttpClient::underBase(const QString &url) const
{
    // Only the path and query are taken: whatever address the host names, the request goes
    // to the base URL, so credentials never travel to another server.
    const QUrl next(url, QUrl::StrictMode);
    // Both paths are compared fully encoded, so an encoded slash or dot in the host's URL is not
    // read as a separator.
    const QString basePath = QUrl(baseUrl()).path(QUrl::FullyEncoded);
    const QString nextPath = next.path(QUrl::FullyEncoded);
    // The path must start with the base path and a slash, and must not change when "." and ".."
    // are resolved, so "/api/v4/../admin" is refused although it starts with "/api/v4".
    if (!next.isValid() || !nextPath.startsWith(basePath + u'/')
        || next.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != nextPath)
        return std::nullopt;
    QueryParameters query;
    // The query is stored as plain decoded key and value pairs, the same form as every other
    // QueryParameters.
    for (const auto &[key, value] : QUrlQuery(next).queryItems(QUrl::FullyDecoded))
        query.append({key, value});
    // The leading slash is kept: base path "/api/v4" and next path
    // "/api/v4/projects/1/repository/branches" give "/projects/1/repository/branches".
    return PageRequest(nextPath.mid(basePath.size()), query);
}

std::optional<GitHostHttpClient::PageRequest>
GitHostHttpClient::nextPage(const HttpResponse &response, const QJsonValue &reply, const PageRequest &current) const
{
    QString url;
    if (m_listForm == ListForm::pageValues) {
        // Bitbucket names the next page in the page object; its page marks may be opaque.
        const QJsonValue next = reply.toObject().value("next"_L1);
        // A null or missing "next" on the last page leaves url empty.
        if (next.isString())
            url = next.toString();
    } else {
        // GitHub and GitLab: Link: <url>; rel="next", <url>; rel="last"
        static const QRegularExpression link(QStringLiteral(R"(<([^>]*)>\s*;\s*rel="?next"?)"));
        // The header is read as Latin-1, and the pattern takes the first entry whose rel is next,
        // quoted or not.
        const auto match = link.match(QString::fromLatin1(response.header("Link")));
        if (match.hasMatch())
            url = match.captured(1);
    }
    if (!url.isEmpty()) {
        // A mark under the base URL wins; one that is not falls through to X-Next-Page before the
        // throw at the end.
        if (auto target = underBase(url))
            return target;
    }
    // GitLab also names the next page by its number (empty on the last page), which holds
    // whatever address its links are written with.
    if (m_listForm != ListForm::pageValues) {
        bool isNumber = false;
        // An empty header, a non-number or "0" yields no next page from this header.
        const int number = response.header("X-Next-Page").trimmed().toInt(&isNumber);
        if (isNumber && number > 0) {
            // The current request is copied so that its path and every other query item stay and
            // only "page" changes: page=2 and per_page=100 with X-Next-Page 3 become page=3 and
            // per_page=100.
            PageRequest next = current;
            QueryParameters &query = next.second;
            const auto page =
                std::find_if(query.begin(), query.end(), [](const auto &item) { return item.first == "page"_L1; });
            if (page != query.end())
                page->second = QString::number(number);
            else
                query.append({QStringLiteral("page"), QString::number(number)});
            return next;
        }
    }
    // No mark at all is the normal last page; a mark that cannot be followed throws, so getPages
    // reports the list as incomplete instead of silently short.
    if (url.isEmpty())
        return std::nullopt;
    throw Exception(QStringLiteral("the next page is not under %1").arg(baseUrl()));
}

QCoro::Task<GitHostHttpClient::Pages> GitHostHttpClient::getPages(QString path, std::optional<Account> account,
                                                                  QueryParameters query, PageItems pageItems)
{
    Pages result;
    PageRequest request(std::move(path), std::move(query));
    // pages is the number of the page being read, starting at 1.
    for (int pages = 1;; ++pages) {
        HttpResponse response;
        QJsonValue reply;
        QJsonArray items;
        try {
            // The first request carries the caller's query; later ones carry the query that
            // nextPage derived.
            response = co_await get(request.first, account, request.second);
            reply = decodeJson(request.first, response.body);
            items = pageItems ? pageItems(reply) : list(reply);
        } catch (const std::exception &error) {
            // The pages read so far stay; only the first page's failure fails the list.
            if (pages == 1)
                throw;
            // A failure reading page 3 keeps the items of pages 1 and 2 and records "page 3 could
            // not be read (...)".
            result.incomplete =
                QStringLiteral("page %1 could not be read (%2)").arg(pages).arg(QString::fromUtf8(error.what()));
            break;
        }
        for (const QJsonValue &item : std::as_const(items))
            result.items.append(item);
        // An empty page ends the list even when the host names a next one.
        if (items.isEmpty())
            break;
        std::optional<PageRequest> next;
        try {
            // A mark that cannot be followed is blamed on the next page, whose items are the ones
            // missing.
            next = nextPage(response, reply, request);
        } catch (const std::exception &error) {
            result.incomplete =
                QStringLiteral("page %1 could not be read (%2)").arg(pages + 1).arg(QString::fromUtf8(error.what()));
            break;
        }
        if (!next)
            break;
        // Checked only once a next page is known: with maxPages 100, a list of exactly 100 pages
        // is read whole, and only a 100th page that names a 101st is reported.
        if (pages >= m_limits.maxPages) {
            result.incomplete = QStringLiteral("the list goes on after %1 pages").arg(pages);
            break;
        }
        request = std::move(*next);
    }
    co_return result;
}

QCoro::Task<QJsonArray> GitHostHttpClient::getAllItems(QString path, std::optional<Account> account,
                                                       QueryParameters query, PageItems pageItems)
{
    // The path is copied before being moved into getPages so that the warning can name it.
    const QString first = path;
    Pages pages = co_await getPages(std::move(path), std::move(account), std::move(query), std::move(pageItems));
    if (pages.incomplete)
        logger().warning(
            QStringLiteral("GET %1: %2; kept the %3 items read").arg(first, *pages.incomplete).arg(pages.items.size()));
    co_return pages.items;
}

QCoro::Task<HttpResponse> GitHostHttpClient::get(QString path, std::optional<Account> account, QueryParameters query,
                                                 HttpHeaders extraHeaders, ReplyKind kind)
{
    HttpHeaders headers;
    // The authorization header comes first, so an extra header of the same name follows it in the
    // list.
    if (account)
        headers.append(m_authHeader(*account));
    headers.append(extraHeaders);
    // listPage, the default, takes the list bound; file and patch take their own.
    qint64 maxBytes = m_limits.listPageBytes;
    if (kind == ReplyKind::file)
        maxBytes = m_limits.fileBytes;
    else if (kind == ReplyKind::patch)
        maxBytes = m_limits.patchBytes;
    try {
        co_return co_await m_http.get(path, std::move(query), std::move(headers), maxBytes);
    } catch (const HttpError &error) {
        const int status = error.statusCode();
        const bool rateLimited = isRateLimited(error);
        // Only a request without an account whose error carries a response becomes
        // ApiAuthException; without a response the HttpError passes on even without an account.
        if (!account && error.hasResponse() && (rateLimited || status == 401 || status == 403 || status == 404))
            throw toApiAuthException(error);
        // With an account, a rate limit is rethrown through HttpError::withMessage, with
        // rateLimitedMessage in front of the host's message in parentheses.
        if (rateLimited)
            throw HttpError::withMessage(error, rateLimitedMessage + QStringLiteral(" (") + error.message() + u')');
        // Every other HttpError is rethrown unchanged; other exception types are not caught here.
        throw;
    }
}

QCoro::Task<QJsonValue> GitHostHttpClient::getJson(QString path, std::optional<Account> account, QueryParameters query)
{
    const HttpResponse response = co_await get(path, std::move(account), std::move(query));
    co_return decodeJson(path, response.body);
}

QJsonValue GitHostHttpClient::decodeJson(const QString &path, const QByteArray &body)
{
    // A body of only whitespace reads as null, which is what arrayOrNull and nullIsEmpty turn into
    // an empty list.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    // Wrapped in a list so that a bare null, text or number reads too.
    QJsonParseError error;
    // A body "text" parses as ["text"] and gives the string; a body "1,2" parses as a list of two
    // and is refused by the size check.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw Exception(QStringLiteral("The reply of GET %1 is not JSON").arg(path));
    return document.array().first();
}

QJsonArray GitHostHttpClient::array(const QJsonValue &reply, bool nullIsEmpty)
{
    // A missing value counts the same as null, so an absent field reads as no items.
    if (nullIsEmpty && (reply.isNull() || reply.isUndefined()))
        return {};
    if (!reply.isArray())
        throw ModelTypeError(QStringLiteral("the reply is not a list"));
    return reply.toArray();
}

QJsonObject GitHostHttpClient::object(const QJsonValue &reply)
{
    if (!reply.isObject())
        throw ModelTypeError(QStringLiteral("the reply is not an object"));
    return reply.toObject();
}

bool GitHostHttpClient::isSet(const QJsonObject &object, QLatin1StringView flag)
{
    // A missing or null flag counts as not set.
    return json::optionalBool(object, flag).value_or(false);
}

QJsonObject GitHostHttpClient::itemObject(const QJsonValue &item)
{
    if (!item.isObject())
        throw ModelTypeError(QStringLiteral("an item of the reply is not an object"));
    return item.toObject();
}

QString GitHostHttpClient::decodeUtf8(const QByteArray &bytes)
{
    // The decoder is built for this one call, so no state carries over from other text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw Exception(QStringLiteral("The text is not valid UTF-8"));
    return text;
}
