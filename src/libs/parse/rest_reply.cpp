/*
 * Turns the raw pieces of a finished REST call into the client's Result. restUrl joins a path onto
 * the server URL, transferFailure maps a reply that did not end whole to a ParseError, and
 * decodeRestReply reads the status and body of one that did. The functions share no state; the
 * caller picks between the last two by how the reply ended.
 */
#include "parse/rest_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace parse {

namespace {

// Builds a ConnectionFailed error with 0 in the field that decodeRestReply fills with the HTTP
// status.
ParseError connectionError(QString message)
{
    return ParseError{ParseError::ConnectionFailed, std::move(message), 0};
}

} // namespace

QUrl restUrl(const QUrl &serverUrl, const QString &path)
{
    QUrl url = serverUrl;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QLatin1Char('/') + path);
    return url;
}

ParseError transferFailure(BoundedReply::Ending ending, bool timedOut, const QString &errorString, qint64 limit)
{
    switch (ending) {
    case BoundedReply::Ending::tooLarge:
        // The limit is shown in megabytes with up to four significant digits: 10485760 bytes reads
        // as 10 MB and 1572864 bytes as 1.5 MB.
        return ParseError{ParseError::ReplyTooLarge,
                          QStringLiteral("The server's answer is larger than %1 MB; it was not read.")
                              .arg(double(limit) / (1024 * 1024), 0, 'g', 4),
                          0};
    case BoundedReply::Ending::redirectedElsewhere:
        return connectionError(QStringLiteral("The server redirected the request to another address."));
    case BoundedReply::Ending::cutOff:
        return connectionError(timedOut ? QStringLiteral("The server stopped answering before the end of its answer.")
                                        : QStringLiteral("The server's answer was cut off: %1").arg(errorString));
    // Both cases fall through to the generic messages below, where timedOut picks the wording.
    case BoundedReply::Ending::noAnswer:
    case BoundedReply::Ending::whole: // not a failure; no caller asks
        break;
    }
    if (timedOut)
        return connectionError(QStringLiteral("The server did not answer in time."));
    return connectionError(QStringLiteral("Could not reach the server: %1").arg(errorString));
}

Result<QJsonValue> decodeRestReply(int httpStatus, const QByteArray &body)
{
    // A whitespace-only body counts as empty and is never given to the JSON parser; validJson is
    // then true through its first term.
    const bool empty = body.trimmed().isEmpty();
    QJsonParseError parseError{};
    const QJsonDocument document = empty ? QJsonDocument() : QJsonDocument::fromJson(body, &parseError);
    const bool validJson = empty || parseError.error == QJsonParseError::NoError;

    // Error statuses are checked before the empty and invalid cases, so a 404 with no body gives
    // OtherCause with the generic text, not InvalidJson. A body that is a list or is not JSON
    // reads as an empty object here, which keeps the generic message and the HTTP status as the
    // code; a numeric "code" replaces the status.
    if (httpStatus >= 400) {
        const QJsonObject object = document.object();
        ParseError error{ParseError::OtherCause,
                         QStringLiteral("The server answered with HTTP status %1.").arg(httpStatus), httpStatus};
        if (validJson && object.value(QStringLiteral("code")).isDouble())
            error.code = object.value(QStringLiteral("code")).toInt();
        if (validJson && object.value(QStringLiteral("error")).isString())
            error.message = object.value(QStringLiteral("error")).toString();
        return error;
    }
    // Every answer of the backend is a JSON object or list; an empty one is a lost answer.
    if (empty)
        return ParseError{ParseError::InvalidJson, QStringLiteral("The server's answer is empty."), httpStatus};
    if (!validJson)
        return ParseError{ParseError::InvalidJson, QStringLiteral("The server's answer is not valid JSON."),
                          httpStatus};
    // Anything that is not an object is returned through document.array().
    if (document.isObject())
        return QJsonValue(document.object());
    return QJsonValue(document.array());
}

} // namespace parse
