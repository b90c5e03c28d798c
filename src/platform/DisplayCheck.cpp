#include "platform/DisplayCheck.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

bool isSet(const EnvironmentLookup& env, const char* name)
{
    const char* value = env(name);
    return value && *value;
}

// The value of the argument "-NAME VALUE" (or "--NAME VALUE") as Qt reads it: the last one
// wins; nullptr when there is none.
const char* argumentValue(int argc, const char* const* argv, const char* name)
{
    const char* value = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--", 2) == 0)
            ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0 && i + 1 < argc)
            value = argv[++i];
    }
    return value;
}

// The window systems asked for, as Qt reads them: "-platform NAME" (or "--platform") on the
// command line, else QT_QPA_PLATFORM; empty for Qt's default.
std::string requestedPlatform(int argc, const char* const* argv, const EnvironmentLookup& env)
{
    if (const char* fromArgument = argumentValue(argc, argv, "platform"))
        return fromArgument;
    const char* fromEnv = env("QT_QPA_PLATFORM");
    return fromEnv ? fromEnv : "";
}

// Whether every window system of a ";"-separated list (each "name:options") is X11.
bool onlyX11(const std::string& platforms)
{
    std::size_t start = 0;
    bool any = false;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty()) {
            if (name != "xcb")
                return false;
            any = true;
        }
        start = end + 1;
    }
    return any;
}

// A name from the environment or the command line, shown on the terminal: control
// characters as \xNN.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string inQuotes(const std::string& text) { return '"' + escaped(text) + '"'; }

// ---- reaching an X display ---------------------------------------------------------------

constexpr int FirstXPort = 6000;
// A TCP answer that takes longer is left to Qt.
constexpr int ConnectTimeoutMs = 3000;

enum class Reach { Reached, Unreachable, Unknown };

// A descriptor that closes itself.
struct Socket {
    int fd = -1;
    explicit Socket(int domain)
        : fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// Refusals that say nothing listens there, or that the way there does not exist.
bool plainlyRefused(int error)
{
    return error == ECONNREFUSED || error == ENOENT || error == ENETUNREACH || error == EHOSTUNREACH ||
           error == ETIMEDOUT || error == EADDRNOTAVAIL || error == EAFNOSUPPORT;
}

// Connects to one address, waiting at most ConnectTimeoutMs.
Reach connectTo(int domain, const sockaddr* address, socklen_t length)
{
    Socket s(domain);
    if (s.fd < 0)
        return plainlyRefused(errno) ? Reach::Unreachable : Reach::Unknown;
    int result;
    do
        result = ::connect(s.fd, address, length);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Reach::Reached;
    if (errno != EINPROGRESS)
        return plainlyRefused(errno) ? Reach::Unreachable : Reach::Unknown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Reach::Unknown;
        pollfd waiting{s.fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Reach::Unknown;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return Reach::Unknown;
        if (error == 0)
            return Reach::Reached;
        return plainlyRefused(error) ? Reach::Unreachable : Reach::Unknown;
    }
}

// The local socket of display number: its abstract name first, then the file, as the X
// client library tries them.
Reach reachLocal(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof address.sun_path)
        return Reach::Unknown;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const Reach abstract = connectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&address),
                                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()));
    if (abstract != Reach::Unreachable)
        return abstract;
    std::memcpy(address.sun_path, path.data(), path.size());
    address.sun_path[path.size()] = '\0';
    return connectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// TCP to host (an IPv6 address may stand in brackets) on port; why it cannot be reached.
std::optional<std::string> unreachableTcp(std::string host, int family, int port, Reach* reach)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup == EAI_NONAME || lookup == EAI_NODATA) {
        *reach = Reach::Unreachable;
        return "the host " + inQuotes(host) + " is not known";
    }
    if (lookup != 0) {
        *reach = Reach::Unknown;
        return std::nullopt;
    }
    *reach = Reach::Unreachable;
    for (const addrinfo* a = found; a && *reach != Reach::Reached; a = a->ai_next) {
        const Reach r = connectTo(a->ai_family, a->ai_addr, a->ai_addrlen);
        if (r != Reach::Unreachable)
            *reach = r;
    }
    ::freeaddrinfo(found);
    if (*reach != Reach::Unreachable)
        return std::nullopt;
    return "no X server answers at " + escaped(host) + " port " + std::to_string(port);
}

// A display name in the X client library's form "[protocol/][host]:number[.screen]", read
// with the same number conversion it uses.
struct XDisplayName {
    bool valid = false;
    bool hasProtocol = false;
    std::string protocol;
    std::string host;
    unsigned long number = 0;
};

XDisplayName parseXDisplay(const std::string& name)
{
    XDisplayName parsed;
    std::string rest = name;
    if (const std::size_t slash = rest.rfind('/'); slash != std::string::npos) {
        parsed.hasProtocol = true;
        parsed.protocol = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || rest.find('\0') != std::string::npos)
        return parsed;
    parsed.host = rest.substr(0, colon);
    const char* digits = rest.c_str() + colon + 1;
    char* end = nullptr;
    parsed.number = std::strtoul(digits, &end, 10);
    if (end == digits)
        return parsed;
    if (*end != '\0') {
        if (*end != '.')
            return parsed;
        const char* screen = end + 1;
        std::strtoul(screen, &end, 10);
        if (end == screen || *end != '\0')
            return parsed;
    }
    parsed.valid = true;
    return parsed;
}

bool isTcpProtocol(const std::string& protocol)
{
    return protocol == "tcp" || protocol == "inet" || protocol == "inet6";
}

} // namespace

std::optional<std::string> unreachableXDisplay(const std::string& name)
{
    // A path to a socket, a form the client library reads apart: left to Qt.
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    const XDisplayName display = parseXDisplay(name);
    if (!display.valid)
        return std::string("it is not of the form [host]:number[.screen]");
    if (display.number > static_cast<unsigned long>(USHRT_MAX - FirstXPort))
        return std::nullopt;
    const int port = FirstXPort + static_cast<int>(display.number);
    Reach reach = Reach::Unknown;

    const bool localHost = display.host.empty() || display.host == "unix";
    if (!localHost && (!display.hasProtocol || isTcpProtocol(display.protocol))) {
        const int family = display.protocol == "inet" ? AF_INET : display.protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
        std::optional<std::string> why = unreachableTcp(display.host, family, port, &reach);
        return reach == Reach::Unreachable ? why : std::nullopt;
    }
    if (display.hasProtocol && display.protocol != "unix")
        return std::nullopt;

    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display.number);
    reach = reachLocal(path);
    // With nothing else named, the client library turns to TCP on this machine as well.
    if (reach == Reach::Unreachable && !display.hasProtocol && display.host.empty())
        unreachableTcp("localhost", AF_UNSPEC, port, &reach);
    if (reach != Reach::Unreachable)
        return std::nullopt;
    return "no X server listens at " + path;
}

std::optional<std::string> missingDisplay(int argc, const char* const* argv, const EnvironmentLookup& env,
                                          const XDisplayProbe& probe)
{
    const std::string platforms = requestedPlatform(argc, argv, env);
    const bool defaultSystem = platforms.empty();
    if (!defaultSystem && !onlyX11(platforms))
        return std::nullopt;
    if (defaultSystem && isSet(env, "WAYLAND_DISPLAY"))
        return std::nullopt;

    // X11 it is: the display the "-display" argument names, else DISPLAY.
    std::string missing;
    const char* fromArgument = argumentValue(argc, argv, "display");
    const bool byArgument = fromArgument && *fromArgument;
    if (!byArgument && !isSet(env, "DISPLAY")) {
        missing = defaultSystem ? "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"
                                : "X11 is asked for (xcb), but DISPLAY is not set";
    } else {
        const std::string name = byArgument ? fromArgument : env("DISPLAY");
        const std::optional<std::string> why = probe(name);
        if (!why)
            return std::nullopt;
        missing = "the display " + inQuotes(name) + " that " + (byArgument ? "the -display argument" : "DISPLAY") +
                  " names cannot be reached (" + *why + ")";
    }
    return "Varnholt needs a graphical display to show its windows, and none was found: " + missing +
           ". Start it from a desktop session, or name the display to use in DISPLAY.";
}

void requireDisplay(int argc, const char* const* argv)
{
    const std::optional<std::string> missing = missingDisplay(
        argc, argv, [](const char* name) -> const char* { return std::getenv(name); }, unreachableXDisplay);
    if (!missing)
        return;
    std::fprintf(stderr, "%s\n", missing->c_str());
    std::exit(NoDisplayExitCode);
}

} // namespace platform
