/*
 * Parses and joins the stored JSON array form. Every error goes through fail, so messages share
 * one shape.
 */
#include "core/services/stored_json_list.h"

#include "core/services/storage_error.h"

#include <QJsonDocument>
#include <utility>

namespace storedlist {

void fail(const QString &what, const QString &why)
{
    throw StorageError(QStringLiteral("%1 are unreadable: %2").arg(what, why));
}

QJsonArray parseObjects(const QByteArray &text, const QString &what)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Bad syntax and a top level that is an object or a scalar give the same reason.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        fail(what, QStringLiteral("not a JSON array"));
    QJsonArray array = document.array();
    // All elements are checked before any of them is decoded, so decode only ever sees objects.
    for (const QJsonValue &value : std::as_const(array)) {
        if (!value.isObject())
            fail(what, QStringLiteral("an element is not an object"));
    }
    return array;
}

QByteArray join(const QList<QByteArray> &objectTexts)
{
    // For example, texts A and B give "[A,B]", and no texts give "[]". The texts are inserted
    // unchanged and are not validated.
    QByteArray text = "[";
    for (qsizetype i = 0; i < objectTexts.size(); ++i) {
        if (i > 0)
            text += ',';
        text += objectTexts[i];
    }
    text += ']';
    return text;
}

} // namespace storedlist
