#pragma once

#include "core/models/typed_parse_object.h"

// Backend class "Repository": one remote repository, shared by all users, known by its
// sanitised URL.
class ParseRepository : public TypedParseObject<ParseRepository> {
public:
    static inline const QString ClassName = QStringLiteral("Repository");
    ParseRepository() : TypedParseObject(ClassName) {}

    QString url() const { return textOr(QStringLiteral("url")); }
    void setUrl(const QString &url) { setString(QStringLiteral("url"), url); }
};

using ParseRepositoryPtr = std::shared_ptr<ParseRepository>;
