#pragma once

#include <QString>
#include <exception>
#include <optional>

class Logger;

// How every Git host client ends a failed read of one file's content. The host's answer
// about the file (missing with an account, a folder, not text, a token it refuses) gives
// none, logged as "Failed to fetch file content: <error>". What says nothing about the file
// is raised again, so it is never taken for "no file": an anonymous read the host refused
// (ApiAuthException, the sign-in prompt), a rate limit, a server error, a time-out and no
// reply at all.
std::optional<QString> fileContentFailure(const std::exception_ptr &error, const Logger &logger);
