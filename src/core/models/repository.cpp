/*
 * Builds Repository values from three hosts' API JSON and from stored backend rows. The JSON
 * factories set the platform by host, check some fields they do not keep, and read the name, full
 * name, privacy and web url from each host's own keys. Rows go through fromRepositoryUrl, which
 * derives the platform and fullName from the address with RepositoryUrl and throws for text it
 * cannot parse.
 */
#include "core/models/repository.h"

#include "core/errors/exception.h"
#include "core/models/json_fields.h"
#include "core/models/parse_user_repository.h"
#include "core/models/repository_url.h"

using namespace Qt::Literals::StringLiterals;

QString Repository::owner() const
{
    // Splits at the first slash, so the GitLab subgroup path "group/sub/app" has owner "group",
    // and "solo" without a slash returns itself.
    const qsizetype slash = fullName.indexOf(QLatin1Char('/'));
    return slash < 0 ? fullName : fullName.left(slash);
}

Repository Repository::fromGithubJson(const QJsonObject &json)
{
    // These reads are presence and type checks only; their values are discarded.
    json::requiredInt(json, "id"_L1);
    json::optionalString(json, "description"_L1);
    json::optionalInt(json, "stargazers_count"_L1);
    json::optionalInt(json, "forks_count"_L1);
    json::optionalString(json, "language"_L1);

    Repository repository;
    repository.platform = Platform::github;
    repository.name = json::requiredString(json, "name"_L1);
    repository.fullName = json::requiredString(json, "full_name"_L1);
    repository.isPrivate = json::optionalBool(json, "private"_L1).value_or(false);
    repository.url = json::requiredString(json, "html_url"_L1);
    repository.updatedAt = json::parsedDate(json, "updated_at"_L1);
    return repository;
}

Repository Repository::fromGitlabJson(const QJsonObject &json)
{
    json::requiredInt(json, "id"_L1);
    json::optionalString(json, "description"_L1);
    json::optionalInt(json, "star_count"_L1);
    json::optionalInt(json, "forks_count"_L1);

    Repository repository;
    repository.platform = Platform::gitlab;
    repository.name = json::requiredString(json, "name"_L1);
    repository.fullName = json::requiredString(json, "path_with_namespace"_L1);
    // Only a visibility of exactly "private" counts as private; any other word, or a missing
    // value, gives false.
    repository.isPrivate = json::optionalString(json, "visibility"_L1) == QStringLiteral("private");
    // A missing web_url leaves url "" instead of throwing, unlike GitHub's required html_url.
    repository.url = json::optionalString(json, "web_url"_L1).value_or(QString());
    repository.updatedAt = json::parsedDate(json, "last_activity_at"_L1);
    return repository;
}

Repository Repository::fromBitbucketJson(const QJsonObject &json)
{
    json::optionalString(json, "description"_L1);
    json::optionalString(json, "language"_L1);

    Repository repository;
    repository.platform = Platform::bitbucket;
    repository.name = json::requiredString(json, "name"_L1);
    repository.fullName = json::requiredString(json, "full_name"_L1);
    repository.isPrivate = json::optionalBool(json, "is_private"_L1).value_or(false);
    repository.url = json::optionalStringAt(json, {"links"_L1, "html"_L1, "href"_L1}).value_or(QString());
    repository.updatedAt = json::parsedDate(json, "updated_on"_L1);
    return repository;
}

Repository Repository::fromRepositoryUrl(const QString &url, const QString &displayName)
{
    const auto parsed = RepositoryUrl::parse(url);
    // Only text that QUrl rejects ends up here. Empty text parses to an empty result, which gives
    // GitHub, an empty fullName and an empty name unless a displayName is given.
    if (!parsed)
        throw Exception(QStringLiteral("Invalid repository URL: ") + url);

    Repository repository;
    repository.platform = parsed->platform();
    repository.fullName = parsed->fullName();
    // A non-empty displayName wins. Otherwise the name is the last segment of fullName:
    // "group/sub/app" gives "app".
    if (!displayName.isEmpty())
        repository.name = displayName;
    else if (!repository.fullName.isEmpty())
        repository.name = repository.fullName.mid(repository.fullName.lastIndexOf(QLatin1Char('/')) + 1);
    repository.url = url;
    return repository;
}

Repository Repository::fromParseUserRepository(const ParseUserRepository &row)
{
    const ParseRepositoryPtr stored = row.repository();
    // A row without a Repository passes "", which does not throw and yields an empty fullName.
    return fromRepositoryUrl(stored ? stored->url() : QString(), row.displayName());
}
