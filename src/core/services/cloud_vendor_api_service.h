#pragma once

#include "core/services/http_client.h"
#include "core/services/vendor_api_service.h"

#include <parse/client_settings.h>

#include <QUrl>
#include <chrono>

class ParseService;

// The AI call through the backend's cloud function "sendAiPrompt", signed in as the
// backend client's current user. One request per call; it never retries (the agent run
// decides that).
class CloudVendorApiService : public VendorApiService {
public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(120);

    // The server URL, application id and client key are the backend client's settings.
    CloudVendorApiService(ParseService &parse, const parse::ClientSettings &settings,
                          std::chrono::milliseconds timeout = defaultTimeout);

    // Throws std::invalid_argument for an empty vendor (nothing is sent), VendorApiException
    // for a status of 400 or more, HttpError for no reply (also after the time-out), and
    // Exception or ModelTypeError for a reply it cannot read.
    QCoro::Task<PromptReply> sendPrompt(QString model, QString prompt, QString vendor) override;

private:
    ParseService &m_parse;
    QUrl m_serverUrl;
    HttpClient m_http;
};
