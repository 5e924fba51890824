#pragma once

#include <QString>

// The application's version and build number, set by the build.
struct AppVersion {
    QString version;
    QString buildNumber;
};

AppVersion applicationVersion();
