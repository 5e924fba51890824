/*
 * Builds a fixed-pitch font at a pixel size, naming the preferred families first and the system
 * fixed font's own families last as fallbacks.
 */
#include "mac/ui/widgets/mono_font.h"

#include <QFontDatabase>
#include <QStringList>

QFont monoFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList families{QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("Monaco")};
    families.append(font.families());
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}
