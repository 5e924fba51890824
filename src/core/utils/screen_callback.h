#pragma once

#include <QString>

#include <exception>
#include <utility>

// Calls a screen's callback from an event handler or a paint. An exception from it is logged
// and goes no further: it must never reach the event loop. Answers whether the call finished.
void logScreenCallbackFailure(const char *callback, const QString &error);

template <typename Callback, typename... Args>
bool callScreen(const char *name, const Callback &callback, Args &&...args) noexcept
{
    try {
        callback(std::forward<Args>(args)...);
        return true;
    } catch (const std::exception &error) {
        logScreenCallbackFailure(name, QString::fromUtf8(error.what()));
    } catch (...) {
        logScreenCallbackFailure(name, QStringLiteral("unknown error"));
    }
    return false;
}
