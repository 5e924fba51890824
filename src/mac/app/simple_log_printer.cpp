/*
 * Formats each log line as the level's name, a blank and the message; getLogger uses this printer.
 */
#include "mac/app/simple_log_printer.h"

QString SimpleLogPrinter::operator()(Logger::Level level, const QString &message) const
{
    return Logger::levelName(level) + QLatin1Char(' ') + message;
}

Logger getLogger()
{
    return Logger(SimpleLogPrinter(), {});
}
