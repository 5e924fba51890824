/*
 * Turns a failure into its shown text, Exception's prefixed form before any other error's what().
 */
#include "core/errors/exception.h"

QString errorText(const std::exception &error)
{
    if (const auto *plain = dynamic_cast<const Exception *>(&error))
        return plain->toString();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    // Rethrowing is the only way to learn the held failure's type.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
