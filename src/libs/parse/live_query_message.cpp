/*
 * Turns one text frame of the LiveQuery server into a LiveQueryMessage. The "op" string of the
 * JSON object is mapped to an Op through a fixed table, and the other fields are read only for the
 * kinds of op that use them. Error ops get their code, text and reconnect flag, and event ops get
 * their row and its class name. A text that does not parse as a JSON object yields an empty
 * object, so its op comes out as unknown.
 */
#include "parse/live_query_message.h"

#include <QJsonDocument>

#include <array>
#include <utility>

namespace parse {

namespace {

using Op = LiveQueryMessage::Op;

// Linear search over the nine wire names, exact and case-sensitive. An empty or unlisted name
// gives Op::unknown, and the wire name "delete" maps to Op::deleted.
Op opNamed(const QString &name)
{
    static const std::array<std::pair<QLatin1String, Op>, 9> kOps{{
        {QLatin1String("connected"), Op::connected},
        {QLatin1String("subscribed"), Op::subscribed},
        {QLatin1String("unsubscribed"), Op::unsubscribed},
        {QLatin1String("error"), Op::error},
        {QLatin1String("create"), Op::create},
        {QLatin1String("update"), Op::update},
        {QLatin1String("enter"), Op::enter},
        {QLatin1String("leave"), Op::leave},
        {QLatin1String("delete"), Op::deleted},
    }};
    for (const auto &[opName, op] : kOps) {
        if (name == opName)
            return op;
    }
    return Op::unknown;
}

bool isEvent(Op op)
{
    return op == Op::create || op == Op::update || op == Op::enter || op == Op::leave || op == Op::deleted;
}

} // namespace

LiveQueryMessage decodeLiveQueryMessage(const QString &text)
{
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    LiveQueryMessage message;
    message.op = opNamed(json.value(QStringLiteral("op")).toString());
    // A missing or non-numeric requestId stays -1.
    message.requestId = json.value(QStringLiteral("requestId")).toInt(-1);
    if (message.op == Op::error) {
        // A missing code falls back to OtherCause and a missing reconnect flag to true.
        message.error = ParseError{json.value(QStringLiteral("code")).toInt(ParseError::OtherCause),
                                   json.value(QStringLiteral("error")).toString(), 0};
        message.reconnect = json.value(QStringLiteral("reconnect")).toBool(true);
    }
    if (isEvent(message.op)) {
        message.object = json.value(QStringLiteral("object")).toObject();
        // An event without a row is downgraded to unknown, and the className read next from the
        // empty object is then empty.
        if (message.object.isEmpty())
            message.op = Op::unknown;
        message.className = message.object.value(QStringLiteral("className")).toString();
    }
    return message;
}

} // namespace parse
