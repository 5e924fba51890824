#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>
#include <chrono>
#include <functional>

class AgentService;
class QWidget;

// Quitting while this application runs an agent would leave the run "running" for everyone
// and lose its answer. Quit and closing the window ask first and, when the user quits
// anyway, store the runs as failed before the application ends; a termination signal does
// not ask and gives that store a second.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    // True: quit anyway.
    using Ask = std::function<QCoro::Task<bool>(QWidget *parent)>;
    using Quit = std::function<void()>;

    // How long storing the runs as failed may hold up the end: after the user chose to quit,
    // and on a termination signal.
    static constexpr std::chrono::milliseconds kAskedWait{3000};
    static constexpr std::chrono::milliseconds kSignalWait{1000};

    // Without `quit`, the application's event loop ends.
    QuitGuard(AgentService &agents, Ask ask, Quit quit = {}, QObject *parent = nullptr);

    // Whether the window may close without asking.
    bool mayCloseNow() const;
    // Ctrl+Q and closing the window.
    QCoro::Task<> requestQuit(QWidget *window);
    // SIGTERM and SIGINT.
    QCoro::Task<> quitWithoutAsking();

    // The question: a warning card with "Quit Anyway" beside "Keep Running".
    static QCoro::Task<bool> askWithAlert(QWidget *parent);

Q_SIGNALS:
    void runsEnded();

private:
    QCoro::Task<> endRunsAndQuit(std::chrono::milliseconds bound);

    AgentService &m_agents;
    Ask m_ask;
    Quit m_quit;
    bool m_asking = false;
    bool m_quitting = false;
};
