#pragma once

#include "core/utils/logger.h"

#include <QString>
#include <qcoro/qcorotask.h>

// Runs a task that nobody waits for (a started analytics event, an image load). Its
// failure is logged and goes no further: an exception must never reach the event loop.
void startDetached(QCoro::Task<> &&task, const QString &what, const Logger &logger);
