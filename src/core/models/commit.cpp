/*
 * Converts a commit object from the GitHub, GitLab or Bitbucket API into Commit. The hash is
 * required from every host; the message is required only from GitHub and is otherwise "". A
 * missing author becomes "Unknown", and reads whose result is thrown away only check the type of
 * fields the model does not keep.
 */
#include "core/models/commit.h"

#include "core/models/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString unknownAuthor = QStringLiteral("Unknown");

} // namespace

Commit Commit::fromGithubJson(const QJsonObject &json)
{
    // GitHub nests the message, author name and date under "commit", while the hash, web link and
    // avatar sit at the top level; a missing "commit" throws.
    const QJsonObject details = json::requiredObject(json, "commit"_L1);
    json::optionalStringAt(details, {"author"_L1, "email"_L1});
    json::requiredString(json, "html_url"_L1);

    Commit commit;
    commit.sha = json::requiredString(json, "sha"_L1);
    commit.message = json::requiredString(details, "message"_L1);
    commit.author = json::optionalStringAt(details, {"author"_L1, "name"_L1}).value_or(unknownAuthor);
    commit.avatarUrl = json::optionalStringAt(json, {"author"_L1, "avatar_url"_L1});
    // The dotted name is passed only to describe the field if reading its date fails.
    commit.date = json::parsedDate(json::at(details, {"author"_L1, "date"_L1}), "commit.author.date"_L1);
    return commit;
}

Commit Commit::fromGitlabJson(const QJsonObject &json)
{
    json::optionalString(json, "author_email"_L1);
    json::optionalString(json, "web_url"_L1);

    Commit commit;
    // GitLab gives the full hash under "id".
    commit.sha = json::requiredString(json, "id"_L1);
    commit.message = json::optionalString(json, "message"_L1).value_or(QString());
    commit.author = json::optionalString(json, "author_name"_L1).value_or(unknownAuthor);
    // GitLab's commit JSON gives no avatar, so avatarUrl stays none.
    commit.date = json::parsedDate(json, "committed_date"_L1);
    return commit;
}

Commit Commit::fromBitbucketJson(const QJsonObject &json)
{
    json::optionalStringAt(json, {"links"_L1, "html"_L1, "href"_L1});

    Commit commit;
    commit.sha = json::requiredString(json, "hash"_L1);
    commit.message = json::optionalString(json, "message"_L1).value_or(QString());
    // "raw" is the whole "Name <address>" text that the commit carries.
    auto author = json::optionalStringAt(json, {"author"_L1, "raw"_L1});
    // Falls back to the linked Bitbucket user's display name when there is no "raw" author text.
    if (!author)
        author = json::optionalStringAt(json, {"author"_L1, "user"_L1, "display_name"_L1});
    commit.author = author.value_or(unknownAuthor);
    commit.avatarUrl = json::optionalStringAt(json, {"author"_L1, "user"_L1, "links"_L1, "avatar"_L1, "href"_L1});
    commit.date = json::parsedDate(json, "date"_L1);
    return commit;
}
