/*
 * Sends each log message through an optional printer that turns it into a line, then hands that
 * line to every output in turn. The one-argument constructor builds a logger whose printer returns
 * the message unchanged and whose single output writes to a Qt logging category of the given name,
 * using the Qt macro that matches the level. A logger with no outputs does nothing and never calls
 * its printer.
 */
#include "core/utils/logger.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace {

// QLoggingCategory keeps the pointer to its name, so the name lives beside it. Debug lines are
// off until a logging rule turns them on.
struct NamedCategory {
    // The name member is declared before the category, so it is filled first and its bytes exist
    // when the category stores the pointer. QtInfoMsg makes info the lowest level that is enabled
    // by default.
    explicit NamedCategory(const char *name) : name(name), category(this->name.constData(), QtInfoMsg) {}
    QByteArray name;
    QLoggingCategory category;
};

Logger::Output categoryOutput(const char *name)
{
    // Shared, so every copy of the returned function uses one category object, which lives as long
    // as any copy does.
    auto named = std::make_shared<NamedCategory>(name);
    return [named](Logger::Level level, const QString &line) {
        const QLoggingCategory &category = named->category;
        switch (level) {
        case Logger::Level::debug:
            qCDebug(category).noquote() << line;
            break;
        case Logger::Level::info:
            qCInfo(category).noquote() << line;
            break;
        case Logger::Level::warning:
            qCWarning(category).noquote() << line;
            break;
        case Logger::Level::error:
            qCCritical(category).noquote() << line;
            break;
        }
    };
}

} // namespace

Logger::Logger(const char *category)
    : Logger([](Level, const QString &message) { return message; }, {categoryOutput(category)})
{}

Logger::Logger(Printer printer, std::vector<Output> outputs)
    : m_printer(std::move(printer))
    , m_outputs(std::move(outputs))
{}

void Logger::log(Level level, const QString &message) const
{
    // Returning early spares the printer's work when nothing would receive the line.
    if (m_outputs.empty())
        return;
    // An empty printer passes the message through unchanged.
    const QString line = m_printer ? m_printer(level, message) : message;
    for (const Output &output : m_outputs)
        output(level, line);
}

QString Logger::levelName(Level level)
{
    switch (level) {
    case Level::debug:
        return QStringLiteral("DEBUG");
    case Level::info:
        return QStringLiteral("INFO");
    case Level::warning:
        return QStringLiteral("WARNING");
    case Level::error:
        return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the four enumerators, which gets an empty name.
    return {};
}
