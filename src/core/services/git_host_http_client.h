#pragma once

#include "core/models/account.h"
#include "core/services/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <chrono>
#include <functional>
#include <optional>

// What a Git host may make the app hold: the largest reply of each kind, far above real
// repositories, and the time one request may take, body included. Tests pass small ones.
struct GitHostLimits {
    qint64 listPageBytes = 64ll * 1024 * 1024; // a page of a list, or one commit with its files
    qint64 fileBytes = 128ll * 1024 * 1024;    // one file's content (hosts serve up to 100 MB)
    qint64 patchBytes = 256ll * 1024 * 1024;   // a raw diff of a commit or a pull request
    std::chrono::milliseconds deadline = std::chrono::minutes(2);
    // Pages read for a list that is taken whole; a list still going on after them is
    // reported, not cut.
    int maxPages = 100;
};

// The request rules that the GitHub, GitLab and Bitbucket clients share: the host's
// authorization header only with an account, and a refusal (401, 403, 404) or a rate
// limit (429) of a request without one raised as ApiAuthException; a rate limit with an
// account says so; every other failure passes unchanged.
class GitHostHttpClient {
public:
    using AuthHeader = std::function<std::pair<QByteArray, QByteArray>(const Account &)>;
    // How the host sends a list: a JSON array (an empty or null body meaning an empty
    // list where arrayOrNull) with a Link header to the next page, or a page object whose
    // "values" hold the items and whose "next" is the next page's address.
    enum class ListForm { array, arrayOrNull, pageValues };
    // What a reply holds, for its size bound.
    enum class ReplyKind { listPage, file, patch };

    // `pageSizeKey` is the host's query key of the page size ("per_page", "pagelen").
    GitHostHttpClient(QString baseUrl, HttpHeaders defaultHeaders, AuthHeader authHeader, ListForm listForm,
                      QString pageSizeKey, GitHostLimits limits = {});

    const QString &baseUrl() const { return m_http.baseUrl(); }
    const GitHostLimits &limits() const { return m_limits; }

    // `extraHeaders` come after the authorization and replace headers of the same name.
    QCoro::Task<HttpResponse> get(QString path, std::optional<Account> account, QueryParameters query = {},
                                  HttpHeaders extraHeaders = {}, ReplyKind kind = ReplyKind::listPage);
    // The same, with the reply decoded as JSON; an empty body reads as null. A body that
    // is no JSON throws Exception.
    QCoro::Task<QJsonValue> getJson(QString path, std::optional<Account> account, QueryParameters query = {});

    // "page" and the page size, in that order.
    QueryParameters paging(int page, int pageSize) const;

    // One list request: each item turned into a model, in the reply's order.
    template <typename T>
    QCoro::Task<QList<T>> getList(QString path, std::optional<Account> account, QueryParameters query,
                                  T (*factory)(const QJsonObject &))
    {
        const QJsonValue reply = co_await getJson(std::move(path), std::move(account), std::move(query));
        co_return items(list(reply), factory);
    }
    // Every item of a list from the page that `query` asks for to the last one, following
    // the host's own next-page marks. `pageItems` takes a page's items out of its reply
    // (list() when not given). The next page is always asked of the base URL: a mark that
    // names another address (a host reached by another name than its own) lends only its
    // path and query, or GitLab's X-Next-Page its number. A failure of the first page
    // throws; a later page that fails, a mark that cannot be followed or a list that goes
    // past maxPages ends the list with the items read so far and `incomplete` saying why.
    using PageItems = std::function<QJsonArray(const QJsonValue &)>;
    struct Pages {
        QJsonArray items;
        std::optional<QString> incomplete;
    };
    QCoro::Task<Pages> getPages(QString path, std::optional<Account> account, QueryParameters query,
                                PageItems pageItems = {});
    // The same for callers that show no notice: an incomplete list is logged.
    QCoro::Task<QJsonArray> getAllItems(QString path, std::optional<Account> account, QueryParameters query,
                                        PageItems pageItems = {});
    template <typename T>
    QCoro::Task<QList<T>> getAll(QString path, std::optional<Account> account, QueryParameters query,
                                 T (*factory)(const QJsonObject &))
    {
        const QJsonArray all = co_await getAllItems(std::move(path), std::move(account), std::move(query));
        co_return items(all, factory);
    }
    // The text "name" of every item of every page: branch lists.
    QCoro::Task<QStringList> getNames(QString path, std::optional<Account> account, QueryParameters query);
    // The items of a list reply in the host's form.
    QJsonArray list(const QJsonValue &reply) const;

    // Reading a decoded reply. Each throws ModelTypeError when the reply has another shape;
    // with nullIsEmpty a null or missing value reads as an empty list.
    static QJsonArray array(const QJsonValue &reply, bool nullIsEmpty = false);
    static QJsonObject object(const QJsonValue &reply);
    // Each item of a list turned into a model, in the list's order.
    template <typename T>
    static QList<T> items(const QJsonArray &list, T (*factory)(const QJsonObject &))
    {
        QList<T> result;
        result.reserve(list.size());
        for (const QJsonValue &item : list)
            result.append(factory(itemObject(item)));
        return result;
    }
    // The same, leaving out the items whose boolean `flag` is true.
    template <typename T>
    static QList<T> itemsWithout(const QJsonArray &list, QLatin1StringView flag, T (*factory)(const QJsonObject &))
    {
        QList<T> result;
        for (const QJsonValue &item : list) {
            const QJsonObject object = itemObject(item);
            if (!isSet(object, flag))
                result.append(factory(object));
        }
        return result;
    }
    static QJsonObject itemObject(const QJsonValue &item);
    // Strict UTF-8: malformed bytes throw Exception.
    static QString decodeUtf8(const QByteArray &bytes);

    // A 404 of the host, with an account (HttpError) or without (ApiAuthException).
    static bool isNotFound(const std::exception_ptr &error);

    // `value` split at "/" when it has no empty, "." or ".." part (also written
    // percent-encoded, "%2E%2E"), which would move the request out of the repository;
    // otherwise Exception "Invalid <what>: <value>", before any request is made.
    static QStringList checkedSegments(const QString &value, const QString &what);
    // The same check, giving the value back.
    static const QString &checked(const QString &value, const QString &what);

private:
    // A boolean or null value (null: false); another type throws ModelTypeError.
    static bool isSet(const QJsonObject &object, QLatin1StringView flag);
    // An empty body reads as null; a body that is no JSON throws Exception.
    static QJsonValue decodeJson(const QString &path, const QByteArray &body);
    // The path and query of the host's next page under the base URL, when the reply names
    // one; throws Exception when it names one that cannot be asked of the base URL.
    using PageRequest = std::pair<QString, QueryParameters>;
    std::optional<PageRequest> nextPage(const HttpResponse &response, const QJsonValue &reply,
                                        const PageRequest &current) const;
    std::optional<PageRequest> underBase(const QString &url) const;

    HttpClient m_http;
    AuthHeader m_authHeader;
    ListForm m_listForm;
    QString m_pageSizeKey;
    GitHostLimits m_limits;
};
