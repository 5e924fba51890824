/*
 * Turns comment JSON from GitHub, GitLab (merge-request notes and commit comments) and Bitbucket
 * into the shared Comment model. Each host names its fields differently and places an inline
 * comment by its own rule for path, line and old or new side. A missing author becomes "Unknown",
 * a missing body "", and the other optional fields stay none. Reads whose results are thrown away
 * only check the type of fields the model does not keep.
 */
#include "core/models/comment.h"

#include "core/models/json_fields.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString unknownAuthor = QStringLiteral("Unknown");

} // namespace

Comment Comment::fromGithubJson(const QJsonObject &json)
{
    // These values are not stored; reading them only makes a malformed comment throw.
    json::requiredInt(json, "id"_L1);
    json::optionalString(json, "html_url"_L1);
    json::parsedDate(json, "updated_at"_L1);

    Comment comment;
    comment.body = json::optionalString(json, "body"_L1).value_or(QString());
    // Reads user.login; a missing user or login gives "Unknown".
    comment.author = json::optionalStringAt(json, {"user"_L1, "login"_L1}).value_or(unknownAuthor);
    comment.authorName = json::optionalStringAt(json, {"user"_L1, "name"_L1});
    comment.avatarUrl = json::optionalStringAt(json, {"user"_L1, "avatar_url"_L1});
    comment.createdAt = json::parsedDate(json, "created_at"_L1);
    comment.reactions = Reactions::fromGithubJson(json.value("reactions"_L1));
    comment.path = json::optionalString(json, "path"_L1);
    comment.line = json::optionalInt(json, "line"_L1);
    // A review comment whose line a later push changed keeps only the line it was made on.
    if (!comment.line)
        comment.line = json::optionalInt(json, "original_line"_L1);
    comment.position = json::optionalInt(json, "position"_L1);
    // "LEFT" marks the old version; any other value, or none, places the comment on the new side.
    comment.onOldSide = json::optionalString(json, "side"_L1) == "LEFT"_L1;
    return comment;
}

namespace {

void readGitlabAuthor(const QJsonObject &json, Comment &comment)
{
    comment.author = json::optionalStringAt(json, {"author"_L1, "username"_L1}).value_or(unknownAuthor);
    comment.authorName = json::optionalStringAt(json, {"author"_L1, "name"_L1});
    comment.avatarUrl = json::optionalStringAt(json, {"author"_L1, "avatar_url"_L1});
    comment.createdAt = json::parsedDate(json, "created_at"_L1);
}

} // namespace

Comment Comment::fromGitlabJson(const QJsonObject &json)
{
    json::requiredInt(json, "id"_L1);
    json::parsedDate(json, "updated_at"_L1);

    Comment comment;
    comment.body = json::optionalString(json, "body"_L1).value_or(QString());
    readGitlabAuthor(json, comment);
    // A line that exists on both sides carries both numbers; the new one places it.
    const QJsonObject position = json::optionalObject(json.value("position"_L1), "position"_L1);
    // Falls back to old_path when new_path is absent.
    comment.path = json::optionalString(position, "new_path"_L1);
    if (!comment.path)
        comment.path = json::optionalString(position, "old_path"_L1);
    const auto newLine = json::optionalInt(position, "new_line"_L1);
    const auto oldLine = json::optionalInt(position, "old_line"_L1);
    comment.line = newLine ? newLine : oldLine;
    comment.onOldSide = !newLine && oldLine;
    return comment;
}

Comment Comment::fromGitlabCommitJson(const QJsonObject &json)
{
    Comment comment;
    // GitLab commit comments keep their text under "note", not "body".
    comment.body = json::optionalString(json, "note"_L1).value_or(QString());
    readGitlabAuthor(json, comment);
    comment.path = json::optionalString(json, "path"_L1);
    comment.line = json::optionalInt(json, "line"_L1);
    // line_type is read only when there is a line, so a comment with no line always stays on the
    // new side.
    comment.onOldSide = comment.line && json::optionalString(json, "line_type"_L1) == QStringLiteral("old");
    return comment;
}

Comment Comment::fromBitbucketJson(const QJsonObject &json)
{
    json::requiredInt(json, "id"_L1);
    json::optionalStringAt(json, {"links"_L1, "html"_L1, "href"_L1});
    json::parsedDate(json, "updated_on"_L1);

    Comment comment;
    comment.body = json::optionalStringAt(json, {"content"_L1, "raw"_L1}).value_or(QString());
    // Prefers the username and falls back to the nickname when the username is absent.
    auto author = json::optionalStringAt(json, {"user"_L1, "username"_L1});
    if (!author)
        author = json::optionalStringAt(json, {"user"_L1, "nickname"_L1});
    comment.author = author.value_or(unknownAuthor);
    comment.authorName = json::optionalStringAt(json, {"user"_L1, "display_name"_L1});
    comment.avatarUrl = json::optionalStringAt(json, {"user"_L1, "links"_L1, "avatar"_L1, "href"_L1});
    comment.createdAt = json::parsedDate(json, "created_on"_L1);
    comment.path = json::optionalStringAt(json, {"inline"_L1, "path"_L1});
    const auto to = json::optionalIntAt(json, {"inline"_L1, "to"_L1});
    const auto from = json::optionalIntAt(json, {"inline"_L1, "from"_L1});
    comment.line = to ? to : from;
    comment.onOldSide = !to && from;
    return comment;
}
