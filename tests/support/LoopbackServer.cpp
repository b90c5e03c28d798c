/*
 * Runs the scripted server: the constructor opens a loopback listener on a system-chosen port and
 * starts run() on a thread. run() takes one accepted connection per Reply, in script order, stores
 * the request under the mutex, sends the reply bytes whole or in pieces, optionally stalls, then
 * closes the connection; after the script it closes the listener. m_stop, set by the destructor,
 * is checked by every wait, so join() returns soon instead of sitting out a 20 s accept or 60 s
 * stall.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace update_tests {

namespace {

using Clock = std::chrono::steady_clock;

int listenOnLoopback(std::uint16_t& port)
{
    // Returns -1 on any failure, leaving port unchanged.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port; getsockname reads it back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // A backlog of 8 lets further connects queue while one connection is being served.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Waits up to ms for fd to become readable, in short slices so that stop is seen.
bool readable(int fd, const std::atomic<bool>& stop, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // 20 ms slices mean stop is noticed within about 20 ms. poll also reports a hang-up or
        // error as ready, after which recv returns 0 or less and the caller stops.
        if (::poll(&p, 1, 20) > 0)
            return true;
    }
    return false;
}

// The request: up to its blank line and the two bytes that follow it.
QByteArray readRequest(int fd, const std::atomic<bool>& stop)
{
    QByteArray request;
    const auto end = Clock::now() + std::chrono::seconds(5);
    // Bounded to 5 s and 64 KiB in total, however the client behaves.
    while (Clock::now() < end && request.size() < 65536) {
        const qsizetype blank = request.indexOf("\r\n\r\n");
        // blank+4 is the first byte after the blank line, so this needs two more: with the blank
        // line at 100, reading stops once 106 bytes are held.
        if (blank >= 0 && request.size() >= blank + 6)
            break;
        // After the blank line only 300 ms of silence are allowed, so a request with nothing after
        // its blank line ends after 300 ms.
        if (!readable(fd, stop, blank >= 0 ? 300 : 5000))
            break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close, negative an error; either way what was read so far is kept.
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    return request;
}

// False when the client is gone.
bool sendAll(int fd, const char* bytes, qsizetype count)
{
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

// True when the client has closed its end (it sends nothing after its request).
bool clientClosed(int fd)
{
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    // MSG_DONTWAIT never blocks: 0 is an orderly close, EAGAIN, EWOULDBLOCK or EINTR mean still
    // open with nothing to read, and a received byte (n == 1) also counts as open, though that
    // byte is consumed.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace

LoopbackServer::LoopbackServer(std::vector<Reply> script)
    : m_script(std::move(script))
{
    // Opened before the thread starts so port() is valid as soon as the constructor returns; if it
    // fails, run() ends at once and port() stays 0.
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    m_thread.join();
}

std::vector<QByteArray> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so the test can read while the thread appends.
    return m_requests;
}

std::uint16_t LoopbackServer::closedPort()
{
    std::uint16_t port = 0;
    // The port was free a moment ago and, once closed, nothing listens on it, so a connect is
    // refused.
    const int fd = listenOnLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

void LoopbackServer::run()
{
    for (const Reply& reply : m_script) {
        // Each reply waits up to 20 s for its connection; on timeout or stop the rest of the
        // script is dropped.
        if (m_listener < 0 || !readable(m_listener, m_stop, 20000))
            break;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            break;
        // No request is stored for such a connection, so requests() then has fewer entries than
        // the script.
        if (reply.closeAtOnce) {
            ::close(client);
            continue;
        }
        const QByteArray request = readRequest(client, m_stop);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        // Without chunking the whole reply is one piece; at least 1 keeps the step positive.
        // Example: 10 bytes with chunk 4 go as 4, 4 and 2.
        const qsizetype chunk = reply.chunk > 0 ? reply.chunk : std::max<qsizetype>(1, reply.bytes.size());
        for (qsizetype at = 0; at < reply.bytes.size() && !m_stop; at += chunk) {
            if (!sendAll(client, reply.bytes.constData() + at, std::min(chunk, reply.bytes.size() - at))) {
                m_clientLeftEarly = true;
                break;
            }
            if (reply.chunk > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
            // Checked only while bytes remain, so a close after the last piece is not counted as
            // early: for 10 bytes in fours, after the pieces at 0 and 4, not after 8.
            if (at + chunk < reply.bytes.size() && clientClosed(client)) {
                m_clientLeftEarly = true;
                break;
            }
        }
        // Holds the connection open, sending nothing, for up to 60 s or until stop.
        if (reply.stall) {
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (!m_stop && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(client);
    }
    // Closing the listener after the script makes later connections refused.
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

} // namespace update_tests
