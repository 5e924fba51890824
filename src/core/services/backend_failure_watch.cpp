/*
 * Listens to ParseService's failure signals while the watch lives and turns what it heard into a
 * screen's error text.
 */
#include "core/services/backend_failure_watch.h"

#include "core/services/parse_service.h"

BackendFailureWatch::BackendFailureWatch(ParseService &parse)
{
    // The lambdas copy the shared state rather than capturing this, so the state they write stays
    // alive; the service is their context object, and the destructor cuts both connections.
    m_unreachable =
        QObject::connect(&parse, &ParseService::backendUnreachable, &parse, [state = m_state](const QString &message) {
            // Keeps the first message; later failures do not overwrite it.
            if (!state->unreachable)
                state->unreachable = message;
        });
    m_expired = QObject::connect(&parse, &ParseService::sessionExpired, &parse,
                                 [state = m_state] { state->sessionExpired = true; });
}

BackendFailureWatch::~BackendFailureWatch()
{
    QObject::disconnect(m_unreachable);
    QObject::disconnect(m_expired);
}

std::optional<QString> BackendFailureWatch::errorText() const
{
    // When both were seen, the expired session is reported.
    if (m_state->sessionExpired)
        return QStringLiteral("Your session has ended. Please sign in again.");
    if (m_state->unreachable)
        return QStringLiteral("Could not reach the server: ") + *m_state->unreachable;
    return std::nullopt;
}
