/*
 * Packs the build-defined version and build-number macros into an AppVersion.
 */
#include "core/utils/app_version.h"

AppVersion applicationVersion()
{
    return {QStringLiteral(KORVALEN_VERSION), QStringLiteral(KORVALEN_BUILD_NUMBER)};
}
