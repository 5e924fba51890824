#pragma once

#include <parse/parse_object.h>

// Backend class "Invitation": registered so its rows come back typed; never written here.
class ParseInvitation : public parse::ParseObject {
public:
    static inline const QString ClassName = QStringLiteral("Invitation");
    ParseInvitation() : parse::ParseObject(ClassName) {}

    std::optional<QString> type() const { return getString(QStringLiteral("type")); }
};
