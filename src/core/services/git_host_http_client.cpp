#include "core/services/git_host_http_client.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/http_error.h"

#include <QJsonDocument>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

GitHostHttpClient::GitHostHttpClient(QString baseUrl, HttpHeaders defaultHeaders, AuthHeader authHeader,
                                     ListForm listForm, QString pageSizeKey)
    : m_http(std::move(baseUrl), std::move(defaultHeaders))
    , m_authHeader(std::move(authHeader))
    , m_listForm(listForm)
    , m_pageSizeKey(std::move(pageSizeKey))
{
}

QueryParameters GitHostHttpClient::paging(int page, int pageSize) const
{
    return {{u"page"_s, QString::number(page)}, {m_pageSizeKey, QString::number(pageSize)}};
}

QJsonArray GitHostHttpClient::list(const QJsonValue &reply) const
{
    switch (m_listForm) {
    case ListForm::array: return array(reply);
    case ListForm::arrayOrNull: return array(reply, true);
    case ListForm::pageValues: return array(object(reply).value("values"_L1), true);
    }
    return {};
}

QCoro::Task<QStringList> GitHostHttpClient::getNames(QString path, std::optional<Account> account,
                                                     QueryParameters query)
{
    const QJsonValue reply = co_await getJson(std::move(path), std::move(account), std::move(query));
    QStringList result;
    for (const QJsonValue &item : list(reply))
        result.append(json::requiredString(itemObject(item), "name"_L1));
    co_return result;
}

QCoro::Task<HttpResponse> GitHostHttpClient::get(QString path, std::optional<Account> account, QueryParameters query,
                                                 HttpHeaders extraHeaders)
{
    HttpHeaders headers;
    if (account)
        headers.append(m_authHeader(*account));
    headers.append(extraHeaders);
    try {
        co_return co_await m_http.get(path, std::move(query), std::move(headers));
    } catch (const HttpError &error) {
        const int status = error.statusCode();
        if (!account && error.hasResponse() && (status == 401 || status == 403 || status == 404))
            throw toApiAuthException(error);
        throw;
    }
}

QCoro::Task<QJsonValue> GitHostHttpClient::getJson(QString path, std::optional<Account> account, QueryParameters query)
{
    const HttpResponse response = co_await get(path, std::move(account), std::move(query));
    if (response.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    // Wrapped in a list so that a bare null, text or number reads too.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + response.body + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw Exception(u"The reply of GET %1 is not JSON"_s.arg(path));
    co_return document.array().first();
}

QJsonArray GitHostHttpClient::array(const QJsonValue &reply, bool nullIsEmpty)
{
    if (nullIsEmpty && (reply.isNull() || reply.isUndefined()))
        return {};
    if (!reply.isArray())
        throw ModelTypeError(u"the reply is not a list"_s);
    return reply.toArray();
}

QJsonObject GitHostHttpClient::object(const QJsonValue &reply)
{
    if (!reply.isObject())
        throw ModelTypeError(u"the reply is not an object"_s);
    return reply.toObject();
}

QJsonObject GitHostHttpClient::itemObject(const QJsonValue &item)
{
    if (!item.isObject())
        throw ModelTypeError(u"an item of the reply is not an object"_s);
    return item.toObject();
}

QString GitHostHttpClient::decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw Exception(u"The text is not valid UTF-8"_s);
    return text;
}
