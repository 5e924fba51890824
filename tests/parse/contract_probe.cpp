/*
 * Prepares the backend and the client for the contract tests. setUpBackend registers the two typed
 * subclasses with the client registry, then ensures the probe class with its typed columns and a
 * displayName column on the user class through admin calls. The two free functions give each test
 * its client settings and a run-unique name.
 */
#include "contract_probe.h"

#include "parse/object_registry.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/test_backend.h"

#include <QJsonObject>
#include <QUuid>

bool ContractProbe::setUpBackend()
{
    parse::ObjectRegistry::registerSubclass<ContractProbe>(ClassName);
    parse::ObjectRegistry::registerSubclass<ProbeUser>(parse::ParseUser::ClassName);
    auto type = [](const char *name) { return QJsonObject{{QStringLiteral("type"), QLatin1String(name)}}; };
    auto pointer = [](const QString &target) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("Pointer")},
                           {QStringLiteral("targetClass"), target}};
    };
    const QJsonObject fields{
        {QStringLiteral("run"), type("String")},        {QStringLiteral("title"), type("String")},
        {QStringLiteral("group"), type("String")},      {QStringLiteral("count"), type("Number")},
        {QStringLiteral("score"), type("Number")},      {QStringLiteral("flag"), type("Boolean")},
        {QStringLiteral("when"), type("Date")},         {QStringLiteral("attachment"), type("File")},
        {QStringLiteral("tags"), type("Array")},        {QStringLiteral("owner"), pointer(QStringLiteral("_User"))},
        {QStringLiteral("parent"), pointer(ClassName)},
    };
    // Returns false when either admin call fails. Because of the &&, the user column is not
    // ensured when creating the class failed.
    return BackendAdmin::ensureClass(ClassName, fields)
        && BackendAdmin::ensureColumns(parse::ParseUser::ClassName,
                                       QJsonObject{{QStringLiteral("displayName"), type("String")}});
}

parse::ClientSettings backendSettings()
{
    parse::ClientSettings settings = backendClientSettings();
    // Short reconnect delays, 200 ms growing to at most 2 s, keep reconnection tests quick.
    settings.reconnectInitialDelay = std::chrono::milliseconds(200);
    settings.reconnectMaxDelay = std::chrono::seconds(2);
    return settings;
}

QString uniqueTag(const QString &prefix)
{
    // For example, prefix "run" gives "run-" followed by the first 12 characters of a braceless
    // UUID: 8 hex digits, a hyphen and 3 more hex digits.
    return prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12);
}
