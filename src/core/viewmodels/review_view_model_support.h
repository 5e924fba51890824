// What the files of ReviewViewModel share: the usage-event key and the reading of backend rows.
#pragma once

#include "core/models/backend_classes.h"
#include "core/models/enums.h"

#include <parse/parse_object.h>

#include <QJsonObject>
#include <QString>
#include <optional>

namespace review_view_model_support {

inline const QString ReviewIdKey = QStringLiteral("review_id");

inline QString pointerId(const parse::ParseObject &object, const QString &key)
{
    using namespace Qt::Literals::StringLiterals;
    return object.value(key).toObject().value("objectId"_L1).toString();
}

inline std::optional<ReviewUserRole> roleOf(const ParseReviewUser &row)
{
    return tryReadEnum([&] { return row.role(); });
}

} // namespace review_view_model_support
