/*
 * Reads one changed file of a commit from three JSON shapes: GitHub's own, which fromJson and
 * toJson also use as the stored form, and the diff entries of GitLab and Bitbucket. Each host's
 * flags or sides map to the same status words "added", "removed", "renamed" and "modified". GitLab
 * sends only the diff text, so its line counts come from countLines. Bitbucket sends counts but no
 * patch.
 */
#include "core/models/commit_file.h"

#include "core/models/json_fields.h"

using namespace Qt::Literals::StringLiterals;

// Filename and status are required; the counts default to 0 and patch to none.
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
    // The key is left out when there is no patch, so fromJson reads it back as none.
    if (patch)
        json.insert(QStringLiteral("patch"), *patch);
    return json;
}

// Within a hunk every "+" or "-" line counts, even one whose content starts with "+++" or "---".
// Outside a hunk, the "+++ b/x" and "--- a/x" file headers are skipped. Example: "--- a/f", "+++
// b/f", "@@ -1 +1 @@", "-old", "+new" gives 1 addition and 1 deletion. An empty patch gives zeros.
CommitFile::LineCounts CommitFile::countLines(const QString &patch)
{
    LineCounts counts;
    bool inHunk = false;
    for (QStringView line : QStringView(patch).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("@@"))) {
            inHunk = true;
        } else if (line.startsWith(QLatin1String("diff --git"))) {
            // A new file's section starts outside a hunk, so its file headers are skipped again.
            inHunk = false;
        } else if (line.startsWith(QLatin1Char('+'))) {
            if (inHunk || !line.startsWith(QLatin1String("+++")))
                ++counts.additions;
        } else if (line.startsWith(QLatin1Char('-'))) {
            if (inHunk || !line.startsWith(QLatin1String("---")))
                ++counts.deletions;
        }
    }
    return counts;
}

CommitFile CommitFile::fromGitlabJson(const QJsonObject &json)
{
    CommitFile file;
    const QString newPath = json::optionalString(json, "new_path"_L1).value_or(QString());
    // An empty or missing new_path falls back to old_path.
    file.filename = !newPath.isEmpty() ? newPath : json::optionalString(json, "old_path"_L1).value_or(QString());

    // The flags are checked in order, so a file marked both deleted and renamed is "removed".
    if (json::optionalBool(json, "deleted_file"_L1).value_or(false))
        file.status = QStringLiteral("removed");
    else if (json::optionalBool(json, "new_file"_L1).value_or(false))
        file.status = QStringLiteral("added");
    else if (json::optionalBool(json, "renamed_file"_L1).value_or(false))
        file.status = QStringLiteral("renamed");
    else
        file.status = QStringLiteral("modified");

    file.patch = json::optionalString(json, "diff"_L1);
    // A missing diff is counted as empty text, giving zero additions and deletions.
    const LineCounts counts = countLines(file.patch.value_or(QString()));
    file.additions = counts.additions;
    file.deletions = counts.deletions;
    file.changes = counts.additions + counts.deletions;
    return file;
}

CommitFile CommitFile::fromBitbucketJson(const QJsonObject &json)
{
    const QJsonObject newSide = json::optionalObject(json.value("new"_L1), "new"_L1);
    const QJsonObject oldSide = json::optionalObject(json.value("old"_L1), "old"_L1);
    // Bitbucket sends null for the missing side of an added or removed file, so a side counts only
    // when it is an object.
    const bool hasNew = json.value("new"_L1).isObject();
    const bool hasOld = json.value("old"_L1).isObject();

    CommitFile file;
    if (hasNew && !hasOld) {
        file.status = QStringLiteral("added");
        file.filename = json::requiredString(newSide, "path"_L1);
    } else if (hasOld && !hasNew) {
        file.status = QStringLiteral("removed");
        file.filename = json::requiredString(oldSide, "path"_L1);
    } else {
        const auto newPath = json::optionalString(newSide, "path"_L1);
        const auto oldPath = json::optionalString(oldSide, "path"_L1);
        if (newPath == oldPath) {
            file.status = QStringLiteral("modified");
            file.filename = newPath.value_or(QString());
        } else {
            file.status = QStringLiteral("renamed");
            file.filename = newPath ? *newPath : oldPath.value_or(QString());
        }
    }
    file.additions = json::optionalInt(json, "lines_added"_L1).value_or(0);
    file.deletions = json::optionalInt(json, "lines_removed"_L1).value_or(0);
    // changes is the sum here, as no separate count is read.
    file.changes = file.additions + file.deletions;
    return file;
}
