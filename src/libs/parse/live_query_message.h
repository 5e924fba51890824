#pragma once

#include "parse/parse_error.h"

#include <QJsonObject>
#include <QString>

namespace parse {

// One message of the LiveQuery server, read from its JSON text. Anything it cannot place (a
// text that is not a JSON object, an operation it does not know, an event without its row)
// is `unknown`, which the client ignores.
struct LiveQueryMessage {
    enum class Op { unknown, connected, subscribed, unsubscribed, error, create, update, enter, leave, deleted };

    Op op = Op::unknown;
    int requestId = -1; // -1 when the message names no subscription
    // An error message's code and text; OtherCause when it carries no code.
    ParseError error;
    // An error message's "reconnect": false when the server says trying again cannot help.
    bool reconnect = true;
    // An event's row, and its class (empty when the server named none).
    QJsonObject object;
    QString className;
};

LiveQueryMessage decodeLiveQueryMessage(const QString &text);

} // namespace parse
