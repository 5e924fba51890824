#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A hostile server on a fast line: it answers each request with a 200 whose body never
// ends, written from a thread of its own as fast as the connection takes it, so the client
// gets no pause from a shared event loop.
class EndlessBodyServer {
public:
    EndlessBodyServer();
    ~EndlessBodyServer();
    EndlessBodyServer(const EndlessBodyServer &) = delete;
    EndlessBodyServer &operator=(const EndlessBodyServer &) = delete;

    // "http://127.0.0.1:<port>"
    QString url() const;
    // Body bytes that the connections took so far.
    qint64 bytesSent() const { return m_sent.load(); }

private:
    void run();
    void serve(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};
