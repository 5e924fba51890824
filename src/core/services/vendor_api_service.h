#pragma once

#include "core/models/prompt_reply.h"

#include <QCoro/QCoroTask>
#include <QString>

// The AI model call. The application never talks to a model vendor itself: the prompt
// goes to the backend, which relays it to the vendor the agent names.
class VendorApiService {
public:
    virtual ~VendorApiService() = default;

    // `vendor` is a ModelVendor value name and must not be empty; `model` may be "".
    // A refusal by the backend throws VendorApiException with its HTTP status.
    virtual QCoro::Task<PromptReply> sendPrompt(QString model, QString prompt, QString vendor) = 0;
};
