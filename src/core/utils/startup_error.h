#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// Prints "Startup error: " and the failure's text to standard output. A failed start-up
// step does not stop the start-up.
void printStartupError(const QString &text);
void printStartupError(const std::exception &error);

// Runs one start-up step and prints its failure, so the steps after it still run.
QCoro::Task<> runStartupStep(std::function<QCoro::Task<>()> step);
