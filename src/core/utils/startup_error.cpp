#include "core/utils/startup_error.h"

#include "core/utils/exception.h"

#include <cstdio>

QString errorText(const std::exception &error)
{
    if (const auto *plain = dynamic_cast<const Exception *>(&error))
        return plain->toString();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void printStartupError(const QString &text)
{
    const QByteArray line = QStringLiteral("Startup error: %1\n").arg(text).toUtf8();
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
        co_await step();
    } catch (const std::exception &error) {
        printStartupError(error);
    } catch (...) {
        printStartupError(QStringLiteral("unknown error"));
    }
}
