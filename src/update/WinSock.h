#pragma once
// Socket routines of the update window: host names, IPv4 name resolution and one TCP
// connection. Every wait has a time-out, and while a call waits the window gets its
// events (the yield function), so a server that never answers cannot freeze the program;
// the yield function also says when the user has cancelled, which ends the wait at once.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace update {

// Runs while a socket call waits: lets the window repaint and show its status. It
// returns false when the wait is to end now (the user cancelled); the call then gives up
// as if it had failed.
using Yield = std::function<bool()>;

// How long the update exchange waits, in milliseconds.
struct NetworkLimits {
    int resolveMs = 10000; // one name look-up
    int connectMs = 15000; // one connection being made
    int sendMs = 15000;    // one request going out
    int receiveMs = 30000; // silence between two blocks of a reply
    int replyMs = 300000;  // one whole reply
};

// What the exchange takes from its surroundings. Tests point the port at their own
// server on the loopback, answer name look-ups from a table and shorten the limits.
struct Network {
    std::uint16_t serverPort = 80;
    // Looks a host name up: its IPv4 address in network byte order, nullopt when it has
    // none. Empty: the system's resolver.
    std::function<std::optional<std::uint32_t>(const QString& host)> lookup;
    NetworkLimits limits;
};
Network& network();

// ResolveHost's answer for a host that cannot be resolved (all bits set).
inline constexpr std::uint32_t Unresolved = 0xFFFFFFFFu;

// A host that may go into a request line: labels of letters, digits, '-' and '_'
// separated by single dots, each label 1 to 63 characters, 253 characters at most.
bool IsValidHostName(const QString& host);

// The IPv4 address of host (a dotted address or a name) in network byte order, or
// Unresolved: for a host that IsValidHostName refuses, a name under ".invalid", a
// look-up that finds nothing, takes longer than the limit or is cancelled, and the
// address 255.255.255.255 itself. A dotted address is taken as it is, without a look-up.
std::uint32_t ResolveHost(const QString& host, const Yield& yield = {});

// The dotted form of an address in network byte order.
QString AddressToText(std::uint32_t address);

// One TCP connection, non-blocking underneath; closed when destroyed.
class Connection {
public:
    enum class Status { Data, Closed, Error, TimedOut, Cancelled };
    struct Received {
        int count = 0; // bytes received (only with Data)
        Status status = Status::Error;
    };

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Makes the socket; false when the system gives none.
    bool create();
    // Connects to the address and port; false when refused, timed out, cancelled, or
    // the port is 0.
    bool connectTo(std::uint32_t address, std::uint16_t port, const Yield& yield);
    // Sends every byte, however many calls that takes; false on an error (a peer that
    // closed included: no signal is raised), a time-out or a cancel.
    bool sendAll(const QByteArray& bytes, const Yield& yield);
    // Receives up to size bytes. Waits at most the silence limit and never past
    // replyDeadline.
    Received receive(char* buffer, int size, const QDeadlineTimer& replyDeadline, const Yield& yield);
    void close();

private:
    int m_fd = -1;
};

} // namespace update
