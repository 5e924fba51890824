/*
 * Builds the display properties the analytics service reports, one size and one pixel ratio per
 * screen Qt lists.
 */
#include "core/services/analytics_service.h"

#include <QGuiApplication>
#include <QScreen>

QJsonObject AnalyticsService::displayProperties() const
{
    QJsonObject properties;
    int number = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Counted before use, so the keys start at monitor1; two screens give monitor1Size,
        // monitor1Dpr, monitor2Size and monitor2Dpr.
        ++number;
        // Qt's screen geometry is already in logical pixels.
        const QSize size = screen->geometry().size();
        const QString prefix = QStringLiteral("monitor") + QString::number(number);
        properties.insert(prefix + QStringLiteral("Size"),
                          QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()));
        properties.insert(prefix + QStringLiteral("Dpr"), screen->devicePixelRatio());
    }
    return properties;
}
