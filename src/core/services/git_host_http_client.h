#pragma once

#include "core/models/account.h"
#include "core/services/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <optional>

// The request rules that the GitHub, GitLab and Bitbucket clients share: the host's
// authorization header only with an account, and a refusal (401, 403, 404) of a request
// without one raised as ApiAuthException; every other failure passes unchanged.
class GitHostHttpClient {
public:
    using AuthHeader = std::function<std::pair<QByteArray, QByteArray>(const Account &)>;
    // How the host sends a list: a JSON array (an empty or null body meaning an empty
    // list where arrayOrNull), or a page object whose "values" hold the items.
    enum class ListForm { array, arrayOrNull, pageValues };

    // `pageSizeKey` is the host's query key of the page size ("per_page", "pagelen").
    GitHostHttpClient(QString baseUrl, HttpHeaders defaultHeaders, AuthHeader authHeader, ListForm listForm,
                      QString pageSizeKey);

    const QString &baseUrl() const { return m_http.baseUrl(); }

    // `extraHeaders` come after the authorization and replace headers of the same name.
    QCoro::Task<HttpResponse> get(QString path, std::optional<Account> account, QueryParameters query = {},
                                  HttpHeaders extraHeaders = {});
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
    // The text "name" of every item of a list reply: branch lists.
    QCoro::Task<QStringList> getNames(QString path, std::optional<Account> account, QueryParameters query);
    // The items of a list reply in the host's form.
    QJsonArray list(const QJsonValue &reply) const;

    // Reading a decoded reply. Each throws ModelTypeError when the reply has another shape;
    // with nullIsEmpty a null or missing value reads as an empty list.
    static QJsonArray array(const QJsonValue &reply, bool nullIsEmpty = false);
    static QJsonObject object(const QJsonValue &reply);
    // Each item of a list turned into a model, in the list's order.
    template <typename T> static QList<T> items(const QJsonArray &list, T (*factory)(const QJsonObject &))
    {
        QList<T> result;
        result.reserve(list.size());
        for (const QJsonValue &item : list)
            result.append(factory(itemObject(item)));
        return result;
    }
    // Strict UTF-8: malformed bytes throw Exception.
    static QString decodeUtf8(const QByteArray &bytes);

private:
    static QJsonObject itemObject(const QJsonValue &item);

    HttpClient m_http;
    AuthHeader m_authHeader;
    ListForm m_listForm;
    QString m_pageSizeKey;
};
