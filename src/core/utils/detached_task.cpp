#include "core/utils/detached_task.h"

#include <exception>

namespace {

QCoro::Task<> awaitAndLog(QCoro::Task<> task, QString what, Logger logger)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        logger.error(what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logger.error(what + QStringLiteral(": unknown error"));
    }
}

} // namespace

void startDetached(QCoro::Task<> &&task, const QString &what, const Logger &logger)
{
    // The wrapper's frame outlives its Task object and frees itself when it ends.
    awaitAndLog(std::move(task), what, logger);
}
