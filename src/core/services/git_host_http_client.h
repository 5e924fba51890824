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

    GitHostHttpClient(QString baseUrl, HttpHeaders defaultHeaders, AuthHeader authHeader);

    const QString &baseUrl() const { return m_http.baseUrl(); }

    // `extraHeaders` come after the authorization and replace headers of the same name.
    QCoro::Task<HttpResponse> get(QString path, std::optional<Account> account, QueryParameters query = {},
                                  HttpHeaders extraHeaders = {});
    // The same, with the reply decoded as JSON; an empty body reads as null. A body that
    // is no JSON throws GeneralException.
    QCoro::Task<QJsonValue> getJson(QString path, std::optional<Account> account, QueryParameters query = {});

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
    // The text "name" of every item: branch lists.
    static QStringList names(const QJsonArray &list);

    // Strict UTF-8: malformed bytes throw GeneralException.
    static QString decodeUtf8(const QByteArray &bytes);

private:
    static QJsonObject itemObject(const QJsonValue &item);

    HttpClient m_http;
    AuthHeader m_authHeader;
};
