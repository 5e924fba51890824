/*
 * Decides how the application ends while agent runs are under way. requestQuit asks through the
 * Ask function when runs are under way, quitWithoutAsking never asks, and both end in
 * endRunsAndQuit, which marks the guard as quitting, starts failing the runs and waits for
 * runsEnded up to a bound before calling the quit function.
 */
#include "mac/app/quit_guard.h"

#include "core/errors/exception.h"
#include "core/services/agent_service.h"
#include "core/utils/logger.h"
#include "mac/ui/views/review/review_alert.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorosignal.h>
#include <memory>

QuitGuard::QuitGuard(AgentService &agents, Ask ask, Quit quit, QObject *parent)
    : QObject(parent)
    , m_agents(agents)
    , m_ask(std::move(ask))
    , m_quit(std::move(quit))
{
    if (!m_quit)
        m_quit = [] { QCoreApplication::quit(); };
}

bool QuitGuard::mayCloseNow() const
{
    return m_quitting || !m_agents.hasRunsUnderWay();
}

QCoro::Task<> QuitGuard::requestQuit(QWidget *window)
{
    // A request while the question is open or quitting has begun is dropped, so repeated shortcuts
    // ask once.
    if (m_quitting || m_asking)
        co_return;
    if (!m_agents.hasRunsUnderWay() || !m_ask) {
        co_await endRunsAndQuit(kAskedWait);
        co_return;
    }
    m_asking = true;
    // The guard may go away while the question is open; the pointer keeps the coroutine from
    // touching it afterwards.
    QPointer<QuitGuard> self(this);
    const bool quit = co_await m_ask(window);
    if (!self)
        co_return;
    m_asking = false;
    // A signal may have started quitting during the question; then this request adds nothing.
    if (quit && !m_quitting)
        co_await endRunsAndQuit(kAskedWait);
}

QCoro::Task<> QuitGuard::quitWithoutAsking()
{
    // A second signal while the runs are stored does not wait again.
    if (m_quitting) {
        m_quit();
        co_return;
    }
    co_await endRunsAndQuit(kSignalWait);
}

QCoro::Task<> QuitGuard::endRunsAndQuit(std::chrono::milliseconds bound)
{
    m_quitting = true;
    if (m_agents.hasRunsUnderWay()) {
        QPointer<QuitGuard> self(this);
        auto finished = std::make_shared<bool>(false);
        // Started here and left to finish on its own when the wait ends first.
        auto ending = [](AgentService &agents, std::shared_ptr<bool> finished,
                         QPointer<QuitGuard> guard) -> QCoro::Task<> {
            try {
                co_await agents.failRunsUnderWay();
            } catch (...) {
                Logger("korvalen.app")
                    .error(QStringLiteral("Could not end the agent runs: ") + errorText(std::current_exception()));
            }
            *finished = true;
            if (guard)
                Q_EMIT guard->runsEnded();
        }(m_agents, finished, self);
        // The ending task may already have finished by this point, making the wait needless;
        // otherwise it stops at runsEnded or after the bound, 3000 ms after an asked quit.
        if (!*finished)
            co_await qCoro(this, &QuitGuard::runsEnded, bound);
        if (!self)
            co_return;
    }
    m_quit();
}

QCoro::Task<bool> QuitGuard::askWithAlert(QWidget *parent)
{
    ReviewAlert alert{DiffIconShape::warningTriangle, QStringLiteral("Quit while an agent is running?"),
                      QStringLiteral("An AI agent of a review is running in this application. If you quit now, "
                                     "its run ends as failed and can be restarted later."),
                      QStringLiteral("Quit Anyway")};
    alert.cancel = QStringLiteral("Keep Running");
    co_return co_await showReviewAlert(parent, alert);
}
