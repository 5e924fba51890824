#pragma once

#include <QString>

namespace parse {

// A refusal of the server, or a failure to reach it. Transport failures use the
// Parse code ConnectionFailed (100), so callers handle both alike.
struct ParseError {
    enum Code {
        ReplyTooLarge = -2, // the answer passed the client's size bound and was not read
        OtherCause = -1,
        InternalServerError = 1,
        ConnectionFailed = 100,
        ObjectNotFound = 101,
        InvalidQuery = 102,
        InvalidClassName = 103,
        MissingObjectId = 104,
        InvalidKeyName = 105,
        InvalidPointer = 106,
        InvalidJson = 107,
        CommandUnavailable = 108,
        NotInitialized = 109,
        IncorrectType = 111,
        InvalidChannelName = 112,
        OperationForbidden = 119,
        InvalidFileName = 122,
        InvalidAcl = 123,
        Timeout = 124,
        InvalidEmailAddress = 125,
        FileSaveError = 130,
        ScriptFailed = 141,
        ValidationError = 142,
        UsernameMissing = 200,
        PasswordMissing = 201,
        UsernameTaken = 202,
        EmailTaken = 203,
        EmailMissing = 204,
        EmailNotFound = 205,
        SessionMissing = 206,
        InvalidSessionToken = 209,
    };

    int code = OtherCause;
    QString message;
    int httpStatus = 0; // 0 when no HTTP answer came back

    // The server could not be reached (no answer, time-out, refused connection).
    bool isConnectionFailure() const { return code == ConnectionFailed; }
    // The session token is no longer valid: the user has to sign in again.
    bool isInvalidSession() const { return code == InvalidSessionToken; }

    QString toString() const;
};

} // namespace parse
