#pragma once

#include "parse/bounded_reply.h"
#include "parse/parse_error.h"
#include "parse/result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace parse {

// The address of a REST path below the server URL, whatever slashes the URL ends in.
QUrl restUrl(const QUrl &serverUrl, const QString &path);

// The error of a reply that did not end whole (any ending but `whole`): a network failure,
// an answer cut off after its status and a redirect to another origin are ConnectionFailed;
// an answer longer than `limit` is ReplyTooLarge. `timedOut` tells that Qt gave up waiting;
// `errorString` is Qt's own text of the failure.
ParseError transferFailure(BoundedReply::Ending ending, bool timedOut, const QString &errorString, qint64 limit);

// The answer of a reply that ended whole: its JSON object or list; for an HTTP status of 400
// or more the server's {code, error} (a generic message and OtherCause when it sent none); an
// empty or unreadable answer is InvalidJson.
Result<QJsonValue> decodeRestReply(int httpStatus, const QByteArray &body);

} // namespace parse
