/*
 * Implements the update window's network layer on POSIX sockets. Host names are checked first; a
 * dotted address is used directly, and any other name goes to the configured lookup or to
 * getaddrinfo on a detached thread. Connection wraps one non-blocking IPv4 TCP socket, and create
 * must come before connectTo, sendAll and receive, which fail on a closed socket. Every wait goes
 * through waitFor, which polls in 20 ms slices against a deadline taken from the shared network()
 * limits and calls yield between slices, so a cancel ends the wait within a slice.
 */
#include "update/WinSock.h"

#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <algorithm>

namespace update {

namespace {

// A wait is cut into slices this long; the window gets its events between them.
constexpr int SliceMs = 20;

enum class Wait { Ready, TimedOut, Cancelled };

// Waits until fd is ready for events or deadline passes. Ready includes an error or a
// hang-up, which the call that follows reports.
Wait waitFor(int fd, short events, const QDeadlineTimer& deadline, const Yield& yield)
{
    for (;;) {
        const qint64 left = deadline.remainingTime();
        pollfd p{fd, events, 0};
        // poll waits the smaller of the time left and one slice, so with 7 ms left it waits 7 ms,
        // not 20.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<qint64>(left, SliceMs)));
        // A poll error other than EINTR counts as Ready, so the socket call that follows reports
        // the error instead of this loop spinning on it.
        if (r > 0 || (r < 0 && errno != EINTR))
            return Wait::Ready;
        if (deadline.hasExpired())
            return Wait::TimedOut;
        // An empty yield never cancels; the wait then ends only on readiness or the deadline.
        if (yield && !yield())
            return Wait::Cancelled;
    }
}

// The earlier of the two deadlines.
QDeadlineTimer earlier(const QDeadlineTimer& a, const QDeadlineTimer& b)
{
    // receive uses this so that neither the silence limit nor the whole-reply deadline is overrun.
    return a.deadline() <= b.deadline() ? a : b;
}

std::optional<std::uint32_t> systemLookup(const QString& host, const Yield& yield)
{
    // getaddrinfo blocks for as long as the resolver likes: it runs on its own thread,
    // which is left to finish alone when the look-up takes too long.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::uint32_t> address;
    };
    // The caller and the thread share ownership of the state. After a time-out the caller returns,
    // and the thread's copy keeps the mutex and condition alive until the thread stores its
    // result.
    auto state = std::make_shared<State>();
    std::thread([state, name = host.toStdString()] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        std::optional<std::uint32_t> found;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0) {
            for (const addrinfo* a = list; a; a = a->ai_next) {
                // Only the first IPv4 entry is taken, and its address stays in network byte order.
                if (a->ai_family == AF_INET && a->ai_addr) {
                    found = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
                    break;
                }
            }
            ::freeaddrinfo(list);
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->address = found;
        state->finished = true;
        state->done.notify_all();
    }).detach();

    const QDeadlineTimer deadline(network().limits.resolveMs);
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->finished) {
        if (deadline.hasExpired())
            return std::nullopt;
        // The wait is sliced so yield can run. The lock is released while yield runs, so the
        // thread can store its result meanwhile.
        state->done.wait_for(lock, std::chrono::milliseconds(SliceMs));
        if (!state->finished && yield) {
            lock.unlock();
            if (!yield())
                return std::nullopt;
            lock.lock();
        }
    }
    return state->address;
}

bool isHostChar(QChar c)
{
    const char16_t u = c.unicode();
    // Only ASCII letters, digits, '-' and '_' pass; any other character, non-ASCII ones included,
    // fails the name.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
}

} // namespace

Network& network()
{
    static Network n;
    return n;
}

bool IsValidHostName(const QString& host)
{
    // The 253 limit counts the whole name with its dots. "a..b" and "host." fail on their empty
    // labels.
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QStringView label : QStringView(host).split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        if (!std::all_of(label.begin(), label.end(), isHostChar))
            return false;
    }
    return true;
}

std::uint32_t ResolveHost(const QString& host, const Yield& yield)
{
    if (!IsValidHostName(host))
        return Unresolved;
    const QByteArray name = host.toLatin1();
    in_addr dotted{};
    // This runs only after the host-name check, so a dotted address must also pass those rules.
    // inet_aton also takes short forms such as "127.1".
    if (::inet_aton(name.constData(), &dotted) != 0)
        return dotted.s_addr;
    // Names under ".invalid" never exist: no resolver is asked about them.
    if (host.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive))
        return Unresolved;
    const auto& lookup = network().lookup;
    // A lookup set in network() replaces the system resolver entirely and is called without yield
    // or the resolve time limit.
    const std::optional<std::uint32_t> found = lookup ? lookup(host) : systemLookup(host, yield);
    return found.value_or(Unresolved);
}

QString AddressToText(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &a, text, sizeof text))
        return QStringLiteral("255.255.255.255");
    return QString::fromLatin1(text);
}

// ---- Connection ---------------------------------------------------------------------------------

Connection::~Connection() { close(); }

bool Connection::create()
{
    // Any earlier socket is closed first, so calling create twice leaves no descriptor open.
    close();
    // The socket is non-blocking from the start, and CLOEXEC keeps it out of any program this
    // process executes.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

void Connection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool Connection::connectTo(std::uint32_t address, std::uint16_t port, const Yield& yield)
{
    if (m_fd < 0 || port == 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // A non-blocking connect normally fails with EINPROGRESS; the outcome is then read from
    // SO_ERROR once the socket becomes writable.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return true;
    // An interrupted connect goes on in the background, so EINTR is handled like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (waitFor(m_fd, POLLOUT, QDeadlineTimer(network().limits.connectMs), yield) != Wait::Ready)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool Connection::sendAll(const QByteArray& bytes, const Yield& yield)
{
    if (m_fd < 0)
        return false;
    // One deadline covers the whole request, not each send call.
    const QDeadlineTimer deadline(network().limits.sendMs);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that closed show up as an error return instead of a SIGPIPE.
        const ssize_t n =
            ::send(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(m_fd, POLLOUT, deadline, yield) != Wait::Ready)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

Connection::Received Connection::receive(char* buffer, int size, const QDeadlineTimer& replyDeadline,
                                         const Yield& yield)
{
    if (m_fd < 0)
        return {0, Status::Error};
    // The silence limit starts anew on each call, so it bounds the gap between blocks. With a 30 s
    // silence limit and 5 s left on the reply deadline, the wait lasts at most 5 s.
    const QDeadlineTimer deadline = earlier(QDeadlineTimer(network().limits.receiveMs), replyDeadline);
    for (;;) {
        // A read is tried before any wait, so data already buffered returns at once.
        const ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(size), 0);
        if (n > 0)
            return {static_cast<int>(n), Status::Data};
        // A zero return means the peer closed in order; it is reported as Closed with count 0.
        if (n == 0)
            return {0, Status::Closed};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return {0, Status::Error};
        switch (waitFor(m_fd, POLLIN, deadline, yield)) {
        case Wait::Ready: break;
        case Wait::TimedOut: return {0, Status::TimedOut};
        case Wait::Cancelled: return {0, Status::Cancelled};
        }
    }
}

} // namespace update
