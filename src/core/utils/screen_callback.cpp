/*
 * Writes a screen callback's failure as an error line through one logger, created on first use.
 */
#include "core/utils/screen_callback.h"

#include "core/utils/logger.h"

void logScreenCallbackFailure(const char *callback, const QString &error)
{
    static const Logger logger("korvalen.widgets");
    logger.error(QLatin1String(callback) + QStringLiteral(" failed: ") + error);
}
