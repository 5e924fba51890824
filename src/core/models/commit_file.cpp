#include "core/models/commit_file.h"

#include "core/models/json_fields.h"

CommitFile CommitFile::fromJson(const QJsonObject &json)
{
    CommitFile file;
    file.filename = json::requiredString(json, QLatin1StringView("filename"));
    file.status = json::requiredString(json, QLatin1StringView("status"));
    file.additions = json::optionalInt(json, QLatin1StringView("additions")).value_or(0);
    file.deletions = json::optionalInt(json, QLatin1StringView("deletions")).value_or(0);
    file.changes = json::optionalInt(json, QLatin1StringView("changes")).value_or(0);
    file.patch = json::optionalString(json, QLatin1StringView("patch"));
    return file;
}

QJsonObject CommitFile::toJson() const
{
    // QJsonObject sorts its keys; the order of the stored form comes from the writer.
    QJsonObject json;
    json.insert(QStringLiteral("filename"), filename);
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("additions"), additions);
    json.insert(QStringLiteral("deletions"), deletions);
    json.insert(QStringLiteral("changes"), changes);
    if (patch)
        json.insert(QStringLiteral("patch"), *patch);
    return json;
}
