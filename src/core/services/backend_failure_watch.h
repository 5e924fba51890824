#pragma once

#include <QMetaObject>
#include <QString>
#include <memory>
#include <optional>

class ParseService;

// Notes, while it lives, whether a backend request found the server unreachable or the
// session expired. ParseService's operations give an empty list for a refusal and a failure
// alike; a screen that loads through them holds a watch to tell "no reviews" from "could
// not load the reviews".
class BackendFailureWatch {
public:
    explicit BackendFailureWatch(ParseService &parse);
    ~BackendFailureWatch();
    BackendFailureWatch(const BackendFailureWatch &) = delete;
    BackendFailureWatch &operator=(const BackendFailureWatch &) = delete;

    // The first unreachable server's message, or none.
    std::optional<QString> unreachable() const { return m_state->unreachable; }
    bool sessionExpired() const { return m_state->sessionExpired; }
    // What a screen shows in place of its list, or none when the empty list is the answer.
    std::optional<QString> errorText() const;

private:
    struct State {
        std::optional<QString> unreachable;
        bool sessionExpired = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QMetaObject::Connection m_unreachable;
    QMetaObject::Connection m_expired;
};
