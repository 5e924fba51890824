#pragma once

#include "parse/parse_error.h"

#include <optional>
#include <utility>

namespace parse {

// The outcome of one backend operation: a value, or the error that the server or the
// transport reported. Never thrown; callers test ok() before they read value().
template <typename T>
class Result {
public:
    // Unsuccessful until assigned (lets a Result wait in containers and QCoro::waitFor).
    Result() : m_error{ParseError::OtherCause, QStringLiteral("No result."), 0} {}
    Result(T value) : m_value(std::move(value)) {}
    Result(ParseError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Meaningful only when !ok().
    const ParseError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    ParseError m_error;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(ParseError error) : m_ok(false), m_error(std::move(error)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const ParseError &error() const { return m_error; }

private:
    bool m_ok = true;
    ParseError m_error;
};

} // namespace parse
