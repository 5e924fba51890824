#pragma once

#include "parse/client_settings.h"
#include "parse/parse_object.h"
#include "parse/parse_user.h"

#include <QString>

// The class the client's backend tests create for themselves through the master key,
// with a typed subclass over its columns, as the application's typed classes are built.
class ContractProbe : public parse::ParseObject {
public:
    static inline const QString ClassName = QStringLiteral("ContractProbe");

    ContractProbe() : ParseObject(ClassName) {}

    QString title() const { return getString(QStringLiteral("title")).value_or(QString()); }
    void setTitle(const QString &title) { setString(QStringLiteral("title"), title); }
    QString group() const { return getString(QStringLiteral("group")).value_or(QString()); }
    void setGroup(const QString &group) { setString(QStringLiteral("group"), group); }
    std::shared_ptr<ContractProbe> parent() const { return getPointerAs<ContractProbe>(QStringLiteral("parent")); }

    // Creates the class and its columns when missing (open class-level permissions) and
    // registers ContractProbe and ProbeUser (for "_User") with the client.
    static bool setUpBackend();
};

class ProbeUser : public parse::ParseUser {
public:
    std::optional<QString> displayName() const { return getString(QStringLiteral("displayName")); }
    void setDisplayName(const QString &name) { setString(QStringLiteral("displayName"), name); }
};

// The running backend's settings, for the client under test.
parse::ClientSettings backendSettings();
// A text unique to this test run, to keep its rows apart from every other run's.
QString uniqueTag(const QString &prefix);
