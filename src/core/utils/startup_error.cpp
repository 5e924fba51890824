/*
 * Prints start-up failures to standard output, and runs a start-up step so that its failure is
 * printed instead of passed on.
 */
#include "core/utils/startup_error.h"

#include "core/errors/exception.h"

#include <cstdio>

void printStartupError(const QString &text)
{
    const QByteArray line = QStringLiteral("Startup error: %1\n").arg(text).toUtf8();
    // Flushed at once, so the line is not held back in the stdout buffer.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void printStartupError(const std::exception &error)
{
    printStartupError(errorText(error));
}

QCoro::Task<> runStartupStep(std::function<QCoro::Task<>()> step)
{
    try {
        // Any exception, typed or not, is caught here, so the awaiting caller never sees it.
        co_await step();
    } catch (const std::exception &error) {
        printStartupError(error);
    } catch (...) {
        printStartupError(QStringLiteral("unknown error"));
    }
}
