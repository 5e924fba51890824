#pragma once

#include "core/models/typed_parse_object.h"

#include <QUrl>

// Backend class "Agent": an AI review agent maintained on the backend. Never written here.
class ParseAgent : public TypedParseObject<ParseAgent> {
public:
    static inline const QString ClassName = QStringLiteral("Agent");
    ParseAgent() : TypedParseObject(ClassName) {}

    QString name() const { return textOr(QStringLiteral("name")); }
    QString model() const { return textOr(QStringLiteral("model")); }
    ModelVendor vendor() const { return enumOr(QStringLiteral("vendor"), ModelVendor::unknown); }
    // Offered for new reviews; a row without the column counts as enabled.
    bool enabled() const { return getBool(QStringLiteral("enabled")).value_or(true); }
    std::optional<parse::ParseFile> avatarFile() const { return getFile(QStringLiteral("avatarFile")); }
    std::optional<QUrl> avatarUrl() const
    {
        const auto file = avatarFile();
        return file && !file->url.isEmpty() ? std::optional<QUrl>(file->url) : std::nullopt;
    }
};

using ParseAgentPtr = std::shared_ptr<ParseAgent>;
