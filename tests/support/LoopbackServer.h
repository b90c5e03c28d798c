#pragma once
// A small HTTP server for the update tests: it listens on 127.0.0.1 only, on a port the
// system picks, and serves a script of connections, one after the other, from its own
// thread. Every wait is bounded and the server stops by itself: when its script is done
// (later connections are refused) or when it is destroyed.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace update_tests {

class LoopbackServer {
public:
    // What one connection gets once its request has arrived.
    struct Reply {
        QByteArray bytes;         // sent, then the connection is closed
        int chunk = 0;            // > 0: sent in pieces of this many bytes
        bool stall = false;       // after the bytes, nothing more and no close until the test ends
        bool closeAtOnce = false; // closed as soon as accepted, before the request is read
        int pauseMs = 1;          // between two pieces
    };

    explicit LoopbackServer(std::vector<Reply> script);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // The requests received, in order, byte for byte.
    std::vector<QByteArray> requests() const;
    // True once a client closed its connection while this server was still sending.
    bool clientLeftEarly() const { return m_clientLeftEarly; }

    // A loopback port on which nothing listens.
    static std::uint16_t closedPort();

private:
    void run();

    std::vector<Reply> m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_clientLeftEarly{false};
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
    std::thread m_thread;
};

} // namespace update_tests
