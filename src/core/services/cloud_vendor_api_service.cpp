/*
 * Sends one AI prompt to the backend's "sendAiPrompt" cloud function. It uses an HttpClient built
 * from the backend client's server URL, application id and client key, with those ids as fixed
 * headers. sendPrompt refuses an insecure server URL before sending, adds the current user's
 * session token when there is one, and posts a JSON body. readReply then takes the "text" field of
 * the reply's "result" object.
 */
#include "core/services/cloud_vendor_api_service.h"

#include "core/models/json_fields.h"
#include "core/services/http_error.h"
#include "core/services/parse_service.h"
#include "core/services/vendor_api_exception.h"

#include <parse/rest_transport.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString functionPath = QStringLiteral("/functions/sendAiPrompt");
// A model's answer is a few kilobytes; far more means a misbehaving server.
constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

HttpHeaders defaultHeaders(const parse::ClientSettings &settings)
{
    return {
        {"Content-Type", "application/json"},
        {"X-Parse-Application-Id", settings.applicationId.toUtf8()},
        {"X-Parse-Client-Key", settings.clientKey.toUtf8()},
    };
}

PromptReply readReply(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Both a parse failure and valid JSON that is not an object, such as an array, throw the same
    // Exception.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("The reply of sendAiPrompt is not a JSON object"));
    const QJsonObject result = json::requiredObject(document.object(), "result"_L1);
    // An absent "text" becomes an empty answer instead of an error.
    return PromptReply{json::optionalString(result, "text"_L1).value_or(QString())};
}

} // namespace

CloudVendorApiService::CloudVendorApiService(ParseService &parse, const parse::ClientSettings &settings,
                                             std::chrono::milliseconds timeout)
    : m_parse(parse)
    , m_serverUrl(settings.serverUrl)
    , m_http(settings.serverUrl.toString(QUrl::FullyEncoded), defaultHeaders(settings), timeout)
{}

QCoro::Task<PromptReply> CloudVendorApiService::sendPrompt(QString model, QString prompt, QString vendor)
{
    // Checked before the URL and the network are touched, so an empty vendor never causes a
    // request.
    if (vendor.isEmpty())
        throw std::invalid_argument("vendor is required for CloudVendorApiService");
    // The prompt is the users' code and the session token goes with it: the same rule as
    // the backend client, no plain http to another machine.
    if (const auto refused = parse::refuseInsecureUrl(m_serverUrl))
        throw Exception(refused->message);

    HttpHeaders headers;
    // With no current user, or a user with an empty session token, the request goes without the
    // session header.
    if (const KorvalenUserPtr user = m_parse.currentUser(); user && !user->sessionToken().isEmpty())
        headers.append({"X-Parse-Session-Token", user->sessionToken().toUtf8()});
    const QJsonObject parameters{{"prompt"_L1, prompt}, {"model"_L1, model}, {"vendor"_L1, vendor}};
    // The keys are written in the fixed order prompt, model, vendor.
    QByteArray body = json::orderedObjectText(parameters, {"prompt", "model", "vendor"});
    const QString path = functionPath;

    HttpResponse response;
    try {
        response = co_await m_http.post(path, std::move(body), std::move(headers), maxReplyBytes);
    } catch (const HttpError &error) {
        // No response at all, such as a network failure or a time-out, rethrows the HttpError
        // unchanged.
        if (!error.hasResponse())
            throw;
        // For example, a 429 reply becomes VendorApiException(429, body), keeping the server's
        // body for the caller.
        if (error.statusCode() >= 400)
            throw VendorApiException(error.statusCode(), error.response()->body);
        // Any other status below 400 carries the answer as well.
        response = *error.response();
    }
    co_return readReply(response.body);
}
