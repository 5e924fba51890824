/*
 * Copies the application id, client key and both server URLs of the running TestBackend into a
 * parse::ClientSettings, so a client under test talks to the backend the fixtures prepare.
 */
#pragma once

#include "support/test_backend.h"

#include <parse/client_settings.h>

#include <QUrl>

// The running backend's settings for a client under test.
inline parse::ClientSettings backendClientSettings()
{
    const TestBackend &backend = TestBackend::get();
    parse::ClientSettings settings;
    settings.applicationId = backend.applicationId;
    settings.clientKey = backend.clientKey;
    settings.serverUrl = QUrl(backend.serverUrl);
    settings.liveQueryUrl = QUrl(backend.liveQueryUrl);
    return settings;
}
