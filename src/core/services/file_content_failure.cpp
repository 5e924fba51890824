/*
 * Turns one failed file read into a logged none, or rethrows the error when it says nothing about
 * the file itself.
 */
#include "core/services/file_content_failure.h"

#include "core/models/api_auth_exception.h"
#include "core/services/http_error.h"
#include "core/utils/logger.h"

std::optional<QString> fileContentFailure(const std::exception_ptr &error, const Logger &logger)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiAuthException &) {
        throw;
    } catch (const HttpError &httpError) {
        // A passing failure or a rate limit may succeed on a later try, so it must never be
        // reported as a missing file.
        if (httpError.isPassing() || isRateLimited(httpError))
            throw;
        logger.error(QStringLiteral("Failed to fetch file content: ") + QString::fromUtf8(httpError.what()));
    } catch (const std::exception &other) {
        logger.error(QStringLiteral("Failed to fetch file content: ") + QString::fromUtf8(other.what()));
    }
    return std::nullopt;
}
