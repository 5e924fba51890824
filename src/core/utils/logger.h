#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLoggingCategory;

// The levelled logger of the services. Every service makes its own, named after it
// ("korvalen.agent"), and writes through Qt's logging categories, so QT_LOGGING_RULES turns
// them on or off; debug lines are off unless a rule turns them on ("korvalen.parse.debug=true").
// Log the error's text, never a token, password or key.
class Logger {
public:
    enum class Level { debug, info, warning, error };

    // Turns a message into the line an output writes.
    using Printer = std::function<QString(Level level, const QString &message)>;
    using Output = std::function<void(Level level, const QString &line)>;

    explicit Logger(const char *category);
    Logger(Printer printer, std::vector<Output> outputs);

    void debug(const QString &message) const { log(Level::debug, message); }
    void info(const QString &message) const { log(Level::info, message); }
    void warning(const QString &message) const { log(Level::warning, message); }
    void error(const QString &message) const { log(Level::error, message); }

    void log(Level level, const QString &message) const;

    static QString levelName(Level level);

private:
    Printer m_printer;
    std::vector<Output> m_outputs;
};
