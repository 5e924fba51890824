/*
 * Reads GitHub's "reactions" object, nested in the given value, into per-kind counts. When that
 * object is missing or null, or a key is absent, the count lambda leaves the count at 0.
 */
#include "core/models/reactions.h"

#include "core/models/json_fields.h"

using namespace Qt::Literals::StringLiterals;

Reactions Reactions::fromGithubJson(const QJsonValue &value)
{
    const QJsonObject json = json::optionalObject(value, "reactions"_L1);
    auto count = [&](QLatin1StringView key) { return json::optionalInt(json, key).value_or(0); };
    Reactions reactions;
    reactions.thumbsUp = count("+1"_L1);
    reactions.thumbsDown = count("-1"_L1);
    reactions.laugh = count("laugh"_L1);
    reactions.hooray = count("hooray"_L1);
    reactions.confused = count("confused"_L1);
    reactions.heart = count("heart"_L1);
    reactions.rocket = count("rocket"_L1);
    reactions.eyes = count("eyes"_L1);
    return reactions;
}
