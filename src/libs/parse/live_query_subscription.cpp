/*
 * Holds a subscription's state and lets a coroutine wait for it to leave Pending. Only the friend
 * LiveQueryClient moves the state, through setState and fail. Each real change emits stateChanged,
 * which waitUntilSubscribed awaits with whatever time is left on its deadline, re-checking the
 * state after every wake-up.
 */
#include "parse/live_query_subscription.h"

#include "parse/live_query_client.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QPointer>

namespace parse {

// Parented to the client, so Qt deletes the subscription together with the client.
LiveQuerySubscription::LiveQuerySubscription(ParseQuery query, int requestId, LiveQueryClient *client)
    : QObject(client)
    , m_query(std::move(query))
    , m_requestId(requestId)
{}

void LiveQuerySubscription::setState(State state)
{
    // Setting the same state again emits nothing, so waiters wake only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// The error is stored before the state changes, so stateChanged handlers and waiters already read
// it from lastError. errorOccurred is emitted even when the state was already Failed.
void LiveQuerySubscription::fail(const ParseError &error)
{
    m_error = error;
    setState(State::Failed);
    Q_EMIT errorOccurred(error);
}

QCoro::Task<Result<void>> LiveQuerySubscription::waitUntilSubscribed(std::chrono::milliseconds timeout)
{
    // The subscription can be deleted while the coroutine is suspended, and the QPointer is how
    // that is noticed after each wake-up.
    QPointer<LiveQuerySubscription> self(this);
    QDeadlineTimer deadline(timeout);
    for (;;) {
        switch (self->m_state) {
        case State::Subscribed:
            co_return Result<void>::success();
        case State::Failed:
            co_return ParseError(self->m_error); // a copy: co_return would move from it
        case State::Closed:
            co_return ParseError{ParseError::OtherCause, QStringLiteral("The subscription was ended."), 0};
        case State::Pending:
            break;
        }
        // For example, a 500 ms timeout after 200 ms of waiting leaves 300 ms for the next wait.
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (remaining.count() <= 0)
            break;
        // Any state change wakes the loop, which then re-reads the state; an empty result means
        // the wait timed out.
        const auto changed = co_await qCoro(self.data(), &LiveQuerySubscription::stateChanged, remaining);
        if (!self)
            co_return ParseError{ParseError::OtherCause, QStringLiteral("The subscription was ended."), 0};
        if (!changed)
            break;
    }
    co_return ParseError{ParseError::ConnectionFailed,
                         QStringLiteral("The LiveQuery server did not confirm the subscription in time."), 0};
}

} // namespace parse
