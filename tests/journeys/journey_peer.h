#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// A second user at another machine: this test executable run again as a peer process (with
// its own D-Bus session, keyring and desktop-notification server), holding an application of
// its own and taking the user steps of journey_steps.h one at a time over its standard input.
// While a step runs there, this process's event loop keeps running, so its own application,
// and the fake hosts it serves, go on as they would.
class JourneyPeer {
public:
    JourneyPeer();
    ~JourneyPeer();
    JourneyPeer(const JourneyPeer &) = delete;
    JourneyPeer &operator=(const JourneyPeer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Runs `step` with `args` in the peer; its answer, or none when the step failed there (the
    // peer printed why) or did not answer within `timeoutMs`.
    std::optional<QString> run(const QString &step, const QStringList &args = {}, int timeoutMs = 120000);
    // True when the step succeeded.
    bool step(const QString &step, const QStringList &args = {}, int timeoutMs = 120000)
    {
        return run(step, args, timeoutMs).has_value();
    }

    // The body of the peer process: answers steps until its input ends. Called from main()
    // when the executable is started with --journey-peer.
    static int serve();
    static bool isPeerInvocation(int argc, char *argv[]);

private:
    QProcess m_process;
    qint64 m_group = 0;
    QByteArray m_buffer;
};
