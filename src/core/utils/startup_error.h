#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// The text of a failure as logs and error lines show it ("Exception: <message>" for a plain
// failure, the error's own text otherwise).
QString errorText(const std::exception &error);
// The same for a caught failure of any type ("unknown error" for one that is no exception).
QString errorText(const std::exception_ptr &failure);

// Prints "Startup error: " and the failure's text to standard output. A failed start-up
// step does not stop the start-up.
void printStartupError(const QString &text);
void printStartupError(const std::exception &error);

// Runs one start-up step and prints its failure, so the steps after it still run.
QCoro::Task<> runStartupStep(std::function<QCoro::Task<>()> step);
