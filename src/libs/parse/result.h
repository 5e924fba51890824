#pragma once

#include "parse/parse_error.h"

#include <QtGlobal>

#include <optional>
#include <utility>

namespace parse {

// The error of a Result that was never given an outcome.
inline ParseError noResult()
{
    return ParseError{ParseError::OtherCause, QStringLiteral("No result."), 0};
}

// The outcome of one backend operation: a value, or the error that the server or the
// transport reported. Never thrown; callers test ok() before they read value(). A default
// Result, of a value or of none, is a failure ("No result.") until assigned, so that one left
// unset is never read as success.
template <typename T>
class Result {
public:
    // Unsuccessful until assigned (lets a Result wait in containers and QCoro::waitFor).
    Result() : m_error(noResult()) {}
    Result(T value) : m_value(std::move(value)) {}
    Result(ParseError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    const T &value() const &
    {
        Q_ASSERT(m_value.has_value());
        return *m_value;
    }
    T &value() &
    {
        Q_ASSERT(m_value.has_value());
        return *m_value;
    }
    T &&value() &&
    {
        Q_ASSERT(m_value.has_value());
        return std::move(*m_value);
    }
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
    // Unsuccessful until assigned, as a Result of a value is.
    Result() : m_error(noResult()) {}
    Result(ParseError error) : m_error(std::move(error)) {}
    static Result success()
    {
        Result result;
        result.m_ok = true;
        return result;
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const ParseError &error() const { return m_error; }

private:
    bool m_ok = false;
    ParseError m_error;
};

} // namespace parse
