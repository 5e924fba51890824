/*
 * Builds PullRequest values from GitHub, GitLab and Bitbucket API JSON, mapping each host's id,
 * number, title, author and avatar keys onto one shape. Each factory first reads a few fields only
 * to check them, so a bad value there makes the factory fail even though nothing is kept. It then
 * turns the host's state word into "open", "closed" or "merged" where it knows one, and uses
 * "Unknown" when the nested author name is absent.
 */
#include "core/models/pull_request.h"

#include "core/models/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Author used by all three factories when the nested author name is missing.
const QString unknownAuthor = QStringLiteral("Unknown");

} // namespace

PullRequest PullRequest::fromGithubJson(const QJsonObject &json)
{
    // Checked but discarded: a missing or mistyped html_url, or a bad updated_at, makes the
    // factory fail even though neither is stored.
    json::requiredString(json, "html_url"_L1);
    json::parsedDate(json, "updated_at"_L1);

    PullRequest pr;
    pr.id = json::requiredInt(json, "id"_L1);
    pr.number = json::requiredInt(json, "number"_L1);
    pr.title = json::requiredString(json, "title"_L1);
    pr.state = json::requiredString(json, "state"_L1);
    // GitHub keeps a merged pull request "closed" and says it was merged beside that: in
    // "merged_at" (lists and single ones) and "merged" (single ones only).
    if (pr.state == "closed"_L1
        && (json::optionalString(json, "merged_at"_L1) || json::optionalBool(json, "merged"_L1).value_or(false)))
        pr.state = QStringLiteral("merged");
    // The lookup walks user, then login; a missing user object or login gives none, which becomes
    // Unknown.
    pr.author = json::optionalStringAt(json, {"user"_L1, "login"_L1}).value_or(unknownAuthor);
    pr.avatarUrl = json::optionalStringAt(json, {"user"_L1, "avatar_url"_L1});
    pr.createdAt = json::parsedDate(json, "created_at"_L1);
    pr.draft = json::optionalBool(json, "draft"_L1).value_or(false);
    return pr;
}

PullRequest PullRequest::fromGitlabJson(const QJsonObject &json)
{
    // web_url is only type-checked; unlike GitHub's html_url, it may be missing.
    json::optionalString(json, "web_url"_L1);
    json::parsedDate(json, "updated_at"_L1);

    PullRequest pr;
    pr.id = json::requiredInt(json, "id"_L1);
    // number is GitLab's per-project iid rather than the global id, because request paths use it.
    pr.number = json::requiredInt(json, "iid"_L1);
    pr.title = json::requiredString(json, "title"_L1);
    // A missing state becomes "", which neither isOpen nor isMerged accepts. GitLab's "opened" is
    // renamed to "open", while "closed" and "merged" already match.
    pr.state = json::optionalString(json, "state"_L1).value_or(QString());
    if (pr.state == "opened"_L1)
        pr.state = QStringLiteral("open");
    pr.author = json::optionalStringAt(json, {"author"_L1, "username"_L1}).value_or(unknownAuthor);
    pr.avatarUrl = json::optionalStringAt(json, {"author"_L1, "avatar_url"_L1});
    pr.createdAt = json::parsedDate(json, "created_at"_L1);
    pr.draft = json::optionalBool(json, "draft"_L1).value_or(false);
    return pr;
}

PullRequest PullRequest::fromBitbucketJson(const QJsonObject &json)
{
    json::optionalStringAt(json, {"links"_L1, "html"_L1, "href"_L1});
    json::parsedDate(json, "updated_on"_L1);

    PullRequest pr;
    pr.id = json::requiredInt(json, "id"_L1);
    // Bitbucket gives no separate number, so the id serves as both.
    pr.number = pr.id;
    pr.title = json::requiredString(json, "title"_L1);
    // Upper-cased before the comparisons so that case does not matter: "declined" becomes
    // "DECLINED" and maps to "closed". Words it does not know are kept, lower-cased.
    const QString state = json::optionalString(json, "state"_L1).value_or(QString()).toUpper();
    if (state == "OPEN"_L1)
        pr.state = QStringLiteral("open");
    else if (state == "MERGED"_L1)
        pr.state = QStringLiteral("merged");
    else if (state == "DECLINED"_L1 || state == "SUPERSEDED"_L1)
        pr.state = QStringLiteral("closed");
    else
        pr.state = state.toLower();
    // Tries username first, then nickname, and only then falls back to Unknown.
    auto author = json::optionalStringAt(json, {"author"_L1, "username"_L1});
    if (!author)
        author = json::optionalStringAt(json, {"author"_L1, "nickname"_L1});
    pr.author = author.value_or(unknownAuthor);
    pr.avatarUrl = json::optionalStringAt(json, {"author"_L1, "links"_L1, "avatar"_L1, "href"_L1});
    pr.createdAt = json::parsedDate(json, "created_on"_L1);
    pr.draft = json::optionalBool(json, "draft"_L1).value_or(false);
    return pr;
}
