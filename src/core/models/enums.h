#pragma once

#include <QString>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

// The enumerations that backend columns share. Each is stored by its value's name
// ("inProgress"), never by number; the order of the values is their declared order.

enum class ReviewState { draft, reviewing, reworking, approved, abandoned };
enum class ReviewerStatus { pending, inProgress, approved, changesRequested, observing };
enum class ReviewUserRole { author, owner, reviewer, observer };
enum class AgentStatus { pending, running, completed, failed };
enum class AnnotationType { comment, defect };
enum class ModelVendor { unknown, anthropic, xai };
enum class NotificationType {
    reviewCreated,
    reviewStarted,
    reworkRequested,
    reworkSubmitted,
    reviewApproved,
    reviewAbandoned,
    annotationAdded,
    reviewerStatusChanged,
};

// A stored text that names no value of its enumeration (for example written by a newer
// client). Readers turn it into their operation's failure or the column's default.
class InvalidEnumValue : public std::invalid_argument {
public:
    InvalidEnumValue(std::string_view enumName, const QString &text);
};

template <typename E>
struct EnumInfo;

#define KORVALEN_ENUM_INFO(E, ...)                                                                                     \
    template <>                                                                                                        \
    struct EnumInfo<E> {                                                                                               \
        static constexpr std::string_view name = #E;                                                                   \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});                                  \
    };

KORVALEN_ENUM_INFO(ReviewState, "draft", "reviewing", "reworking", "approved", "abandoned")
KORVALEN_ENUM_INFO(ReviewerStatus, "pending", "inProgress", "approved", "changesRequested", "observing")
KORVALEN_ENUM_INFO(ReviewUserRole, "author", "owner", "reviewer", "observer")
KORVALEN_ENUM_INFO(AgentStatus, "pending", "running", "completed", "failed")
KORVALEN_ENUM_INFO(AnnotationType, "comment", "defect")
KORVALEN_ENUM_INFO(ModelVendor, "unknown", "anthropic", "xai")
KORVALEN_ENUM_INFO(NotificationType, "reviewCreated", "reviewStarted", "reworkRequested", "reworkSubmitted",
                   "reviewApproved", "reviewAbandoned", "annotationAdded", "reviewerStatusChanged")

#undef KORVALEN_ENUM_INFO

// The stored name of a value: "inProgress".
template <typename E>
QString enumName(E value)
{
    const auto &names = EnumInfo<E>::names;
    const auto index = static_cast<size_t>(value);
    const std::string_view n = index < names.size() ? names[index] : names[0];
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// The diagnostic form: "ReviewerStatus.inProgress". Never stored.
template <typename E>
QString enumDebugName(E value)
{
    const std::string_view type = EnumInfo<E>::name;
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())) + QLatin1Char('.') + enumName(value);
}

// Exact, case-sensitive lookup by stored name; none when no value has that name.
template <typename E>
std::optional<E> enumFromName(const QString &text)
{
    const auto &names = EnumInfo<E>::names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1StringView(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// As enumFromName, but a text that names no value throws InvalidEnumValue.
template <typename E>
E enumFromNameOrThrow(const QString &text)
{
    if (auto value = enumFromName<E>(text))
        return *value;
    throw InvalidEnumValue(EnumInfo<E>::name, text);
}

// Runs the getter of an enumeration column and gives none instead of throwing when the
// stored text names no value; the reason goes to problem when given. For readers that must
// go on with the column's default or fail their operation quietly.
template <typename Getter>
auto tryReadEnum(Getter &&getter, QString *problem = nullptr) -> std::optional<std::invoke_result_t<Getter>>
{
    try {
        return getter();
    } catch (const InvalidEnumValue &error) {
        if (problem)
            *problem = QString::fromUtf8(error.what());
        return std::nullopt;
    }
}
