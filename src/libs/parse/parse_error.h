#pragma once

#include <QString>

namespace parse {

// A refusal of the server, or a failure to reach it. Transport failures use the
// Parse code ConnectionFailed (100), so callers handle both alike.
struct ParseError {
    enum Code {
        OtherCause = -1,
        InternalServerError = 1,
        ConnectionFailed = 100,
        ObjectNotFound = 101,
        InvalidQuery = 102,
        InvalidJson = 107,
        ScriptFailed = 141,
        ValidationError = 142,
        UsernameMissing = 200,
        PasswordMissing = 201,
        UsernameTaken = 202,
        EmailTaken = 203,
        ObjectNotFoundForLogin = 101,
        InvalidSessionToken = 209,
    };

    int code = OtherCause;
    QString message;
    int httpStatus = 0;

    QString toString() const;
};

} // namespace parse
