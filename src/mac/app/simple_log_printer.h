#pragma once

#include "core/utils/logger.h"

// The printer of the shell's logger: "LEVEL message".
class SimpleLogPrinter {
public:
    QString operator()(Logger::Level level, const QString &message) const;
};

// The shell's logger. It has no outputs, so what it is given is written nowhere.
Logger getLogger();
