/*
 * Checks a YAML tutorial manifest and builds a TutorialManifest from it. read limits the size,
 * parses with YamlPlainReader and hands the top-level map to fromMap. fromMap and readStep pull
 * each key through the required and optional helpers. These helpers check the exact QVariant type
 * and never convert. The path argument builds a dotted key for error messages, and the first
 * problem throws.
 */
#include "core/services/tutorial_manifest_reader.h"

#include "core/errors/exception.h"
#include "core/services/yaml_plain_reader.h"

namespace {

[[noreturn]] void fail(const QString &problem)
{
    throw Exception(QStringLiteral("Invalid tutorial manifest: ") + problem);
}

QString joined(const QString &path, const QString &key)
{
    // For example, path "steps[2]" and key "hint" give "steps[2].hint". At the root the path is
    // empty and the key stands alone.
    return path.isEmpty() ? key : path + u'.' + key;
}

bool isText(const QVariant &value)
{
    // Only an actual string passes. A number or a boolean is rejected rather than converted to
    // text.
    return value.typeId() == QMetaType::QString;
}

bool isInteger(const QVariant &value)
{
    // Only a qint64 value counts. A string of digits or any other numeric type fails.
    return value.typeId() == QMetaType::LongLong;
}

const QVariant &required(const QVariantMap &map, const QString &path, const QString &key)
{
    const auto found = map.constFind(key);
    // A key present with a null value is treated the same as a missing key.
    if (found == map.constEnd() || found->isNull())
        fail(QStringLiteral("missing required key \"%1\"").arg(joined(path, key)));
    return *found;
}

QString requiredText(const QVariantMap &map, const QString &path, const QString &key)
{
    const QVariant &value = required(map, path, key);
    if (!isText(value))
        fail(QStringLiteral("\"%1\" must be a string").arg(joined(path, key)));
    return value.toString();
}

qint64 requiredInteger(const QVariantMap &map, const QString &path, const QString &key)
{
    const QVariant &value = required(map, path, key);
    if (!isInteger(value))
        fail(QStringLiteral("\"%1\" must be an integer").arg(joined(path, key)));
    return value.toLongLong();
}

QVariantMap requiredMap(const QVariantMap &map, const QString &path, const QString &key)
{
    const QVariant &value = required(map, path, key);
    if (value.typeId() != QMetaType::QVariantMap)
        fail(QStringLiteral("\"%1\" must be a mapping").arg(joined(path, key)));
    return value.toMap();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &path, const QString &key)
{
    const QVariant value = map.value(key);
    // value() gives a null QVariant for an absent key, so absent and null both mean none.
    if (value.isNull())
        return std::nullopt;
    if (!isText(value))
        fail(QStringLiteral("\"%1\" must be a string").arg(joined(path, key)));
    return value.toString();
}

TutorialStep readStep(const QVariantMap &map, const QString &path)
{
    // id and order must be present and of the right type, but they are not kept in the step.
    requiredText(map, path, QStringLiteral("id"));
    requiredInteger(map, path, QStringLiteral("order"));
    TutorialStep step;
    step.instruction = requiredText(map, path, QStringLiteral("instruction"));
    step.hint = requiredText(map, path, QStringLiteral("hint"));

    const QString actionPath = joined(path, QStringLiteral("expectedAction"));
    const QVariantMap action = requiredMap(map, path, QStringLiteral("expectedAction"));
    step.expectedAction.type = requiredText(action, actionPath, QStringLiteral("type"));
    step.expectedAction.annotationType = optionalText(action, actionPath, QStringLiteral("annotationType"));
    step.expectedAction.filePath = optionalText(action, actionPath, QStringLiteral("filePath"));

    const QString responsePath = joined(path, QStringLiteral("botResponse"));
    const QVariantMap response = requiredMap(map, path, QStringLiteral("botResponse"));
    step.botResponse.type = requiredText(response, responsePath, QStringLiteral("type"));
    step.botResponse.body = optionalText(response, responsePath, QStringLiteral("body"));
    step.botResponse.replyBody = optionalText(response, responsePath, QStringLiteral("replyBody"));
    // addCommit is type-checked when present and then discarded.
    optionalText(response, responsePath, QStringLiteral("addCommit"));
    const QVariant delay = response.value(QStringLiteral("delay"));
    if (!delay.isNull()) {
        const QString delayPath = joined(responsePath, QStringLiteral("delay"));
        if (!isInteger(delay))
            fail(QStringLiteral("\"%1\" must be an integer").arg(delayPath));
        const qint64 ms = delay.toLongLong();
        // The range is checked on the 64-bit value before narrowing. For example, 600000 passes
        // and 600001 fails.
        if (ms < 0 || ms > TutorialManifestReader::kMaxDelayMs)
            fail(QStringLiteral("\"%1\" must be between 0 and %2")
                     .arg(delayPath)
                     .arg(TutorialManifestReader::kMaxDelayMs));
        // After the range check the value is at most 600000, which fits in an int.
        step.botResponse.delay = int(ms);
    }
    return step;
}

} // namespace

TutorialManifest TutorialManifestReader::read(const QByteArray &text)
{
    // The size limit is applied before any parsing. The message shows it in KiB, here 64.
    if (text.size() > kMaxBytes)
        fail(QStringLiteral("larger than %1 KiB").arg(kMaxBytes / 1024));
    QVariant document;
    try {
        document = YamlPlainReader::read(text);
    } catch (const Exception &error) {
        // Parser errors are rethrown with the same manifest prefix as every other problem.
        fail(error.message());
    }
    // A sequence or a scalar at the top level is rejected here, before any key lookup.
    if (document.typeId() != QMetaType::QVariantMap)
        fail(QStringLiteral("not a YAML mapping"));
    return fromMap(document.toMap());
}

TutorialManifest TutorialManifestReader::fromMap(const QVariantMap &map)
{
    // An empty root path leaves top-level keys without a prefix in errors.
    const QString root;
    // version and repository are validated but not stored.
    requiredInteger(map, root, QStringLiteral("version"));
    TutorialManifest manifest;
    manifest.title = requiredText(map, root, QStringLiteral("title"));
    requiredText(map, root, QStringLiteral("repository"));
    const QVariantMap commits = requiredMap(map, root, QStringLiteral("commits"));
    // "commits" is the prefix for its keys, so a missing one reads "commits.initial".
    manifest.commits.initial = requiredText(commits, QStringLiteral("commits"), QStringLiteral("initial"));
    manifest.commits.rework = requiredText(commits, QStringLiteral("commits"), QStringLiteral("rework"));

    const QVariant &steps = required(map, root, QStringLiteral("steps"));
    if (steps.typeId() != QMetaType::QVariantList)
        fail(QStringLiteral("\"steps\" must be a sequence"));
    const QVariantList list = steps.toList();
    // Steps are read in sequence order, and the first bad one fails with its index, such as
    // "steps[3].hint".
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("steps[%1]").arg(i);
        if (list[i].typeId() != QMetaType::QVariantMap)
            fail(QStringLiteral("\"%1\" must be a mapping").arg(path));
        manifest.steps.append(readStep(list[i].toMap(), path));
    }
    return manifest;
}
