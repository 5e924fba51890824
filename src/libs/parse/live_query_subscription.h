#pragma once

#include "parse/parse_error.h"
#include "parse/parse_object.h"
#include "parse/parse_query.h"
#include "parse/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>

namespace parse {

class LiveQueryClient;

// One LiveQuery subscription of a LiveQueryClient, which owns it. Connect to its signals
// right after LiveQueryClient::subscribe; it stays subscribed across reconnections.
// Objects in events are of the registered typed class and carry pointers only.
class LiveQuerySubscription : public QObject {
    Q_OBJECT
public:
    enum class State { Pending, Subscribed, Failed, Closed };
    Q_ENUM(State)

    const ParseQuery &query() const { return m_query; }
    int requestId() const { return m_requestId; }
    State state() const { return m_state; }
    // The last error while Failed.
    const ParseError &lastError() const { return m_error; }

    // Waits until the server confirmed the subscription (or already had), it failed, or
    // the time ran out (a ConnectionFailed error).
    QCoro::Task<Result<void>> waitUntilSubscribed(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // The server confirmed the subscription (again after each reconnection).
    void subscribed();
    // The subscription is confirmed again after a lost connection, once per reconnection,
    // right after subscribed(). The server replays nothing: whoever shows its rows loads
    // them again now and merges them with what live events brought meanwhile.
    void reconnected();
    void created(parse::ObjectPtr object);
    // An update of a matching row, and also a row that came into (entered) or went out of
    // (left) the constraints; entered and left follow for callers that tell them apart.
    void updated(parse::ObjectPtr object);
    void entered(parse::ObjectPtr object);
    void left(parse::ObjectPtr object);
    void deleted(parse::ObjectPtr object);
    // The server refused the subscription; no events come until it is made again.
    void errorOccurred(const parse::ParseError &error);
    void stateChanged(parse::LiveQuerySubscription::State state);

private:
    friend class LiveQueryClient;
    LiveQuerySubscription(ParseQuery query, int requestId, LiveQueryClient *client);
    void setState(State state);
    void fail(const ParseError &error);

    ParseQuery m_query;
    int m_requestId;
    State m_state = State::Pending;
    bool m_confirmedBefore = false;
    ParseError m_error;
};

} // namespace parse
