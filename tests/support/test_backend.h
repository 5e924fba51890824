#pragma once

#include <QString>

// Settings of the backend that scripts/backend started, read from its connection.env
// (KORVALEN_BACKEND_ENV names the file; the default is the repository's .backend folder).
struct TestBackend {
    QString applicationId;
    QString clientKey;
    QString serverUrl;
    QString liveQueryUrl;
    QString masterKey; // for fixtures that must see or age rows regardless of access rules
    QString stateDir;
    QString mailLog;
    QString tutorialBotEmail; // the tutorial bot's user, seeded when the backend starts

    bool isValid() const { return !serverUrl.isEmpty(); }

    // Reads the settings once; an invalid value when the file is missing.
    static const TestBackend &get();
};

// Skips the current test function when no backend is running.
#define KORVALEN_REQUIRE_BACKEND()                                                                                     \
    do {                                                                                                               \
        if (!TestBackend::get().isValid())                                                                             \
            QFAIL("no backend settings: run scripts/backend start (or scripts/test)");                                 \
    } while (false)
