#pragma once

#include "core/utils/logger.h"

#include <QStringList>
#include <memory>

// A logger whose lines (level name, ": ", message) land in a list the test reads.
struct LogCapture {
    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();

    Logger logger() const
    {
        auto sink = lines;
        return Logger([](Logger::Level level,
                         const QString &message) { return Logger::levelName(level) + QStringLiteral(": ") + message; },
                      {[sink](Logger::Level, const QString &line) { sink->append(line); }});
    }
    QString joined() const { return lines->join(QLatin1Char('\n')); }
};
