#include "platform/DisplayCheck.h"

#include <QLibraryInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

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

// A name from the environment, the command line or an X server, shown on the terminal:
// control characters as \xNN.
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

// ---- the window systems Qt will try ------------------------------------------------------

struct PlatformOrder {
    std::vector<std::string> names; // in the order Qt tries them, without their options
    bool asked = false;             // named by "-platform" or QT_QPA_PLATFORM
    std::string askedBy;            // which of the two, for the message
};

// The order in which Qt tries its window systems: the "-platform" argument, else
// QT_QPA_PLATFORM (a ";"-separated list of "name:options"), else Wayland first where a
// Wayland session is announced, then X11.
PlatformOrder platformOrder(int argc, const char* const* argv, const EnvironmentLookup& env)
{
    PlatformOrder order;
    std::string asked;
    if (const char* fromArgument = argumentValue(argc, argv, "platform")) {
        order.asked = true;
        order.askedBy = "the -platform argument";
        asked = fromArgument;
    } else if (isSet(env, "QT_QPA_PLATFORM")) {
        order.asked = true;
        order.askedBy = "QT_QPA_PLATFORM";
        asked = env("QT_QPA_PLATFORM");
    }
    if (!order.asked) {
        const char* session = env("XDG_SESSION_TYPE");
        if (env("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0))
            order.names.push_back("wayland");
        order.names.push_back("xcb");
        return order;
    }
    std::size_t start = 0;
    while (start <= asked.size()) {
        std::size_t end = asked.find(';', start);
        if (end == std::string::npos)
            end = asked.size();
        std::string name = asked.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!name.empty())
            order.names.push_back(name);
        start = end + 1;
    }
    return order;
}

// ---- opening an X display ----------------------------------------------------------------

// The child's answer where the library's XCB_CONN_ERROR comes of a host name that is not
// known; the library's own codes are below it.
constexpr int HostUnknown = 100;
// Where the name could not be looked up at all (no name server to ask, ...).
constexpr int HostNotLookedUp = 101;

// Where a display name leads, as the X client library reads it.
struct XAddress {
    bool path = false;    // a socket's path
    bool tcp = false;     // a host reached by TCP
    std::string protocol; // what stands before the last "/"; empty when nothing does
    std::string host;
    int display = 0;
    int screen = 0;
};

XAddress addressOf(const std::string& name)
{
    XAddress address;
    char* host = nullptr;
    xcb_parse_display(name.c_str(), &host, &address.display, &address.screen);
    if (host) {
        address.host = host;
        std::free(host);
    }
    address.path = !name.empty() && name.front() == '/';
    if (const std::size_t slash = name.rfind('/'); !address.path && slash != std::string::npos)
        address.protocol = name.substr(0, slash);
    address.tcp = !address.path && address.protocol != "unix" && !address.host.empty() && address.host != "unix";
    return address;
}

// The host without the brackets an IPv6 address may stand in.
std::string bareHost(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

bool knownProtocol(const std::string& protocol)
{
    return protocol.empty() || protocol == "tcp" || protocol == "inet" || protocol == "inet6" || protocol == "unix";
}

// In the child: opens the display, and hands the parent what the library says of it (0: it
// opened) as one byte on result. The library writes an X server's refusal to stderr, which
// the parent reads from errors. A display that opened is held open until the parent closes
// its end of hold (or ends).
[[noreturn]] void openInChild(const std::string& name, int errors, int result, int hold)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::dup2(errors, STDERR_FILENO) < 0)
        ::_exit(1);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    int error = xcb_connection_has_error(connection);
    if (error == XCB_CONN_ERROR) {
        const XAddress address = addressOf(name);
        if (address.tcp && knownProtocol(address.protocol)) {
            addrinfo hints{};
            hints.ai_family = address.protocol == "inet" ? AF_INET : address.protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int lookup = ::getaddrinfo(bareHost(address.host).c_str(), nullptr, &hints, &found);
            if (lookup == EAI_NONAME || lookup == EAI_NODATA)
                error = HostUnknown;
            else if (lookup != 0)
                error = HostNotLookedUp;
            else
                ::freeaddrinfo(found);
        }
    }
    const unsigned char code = static_cast<unsigned char>(error);
    if (::write(result, &code, 1) != 1)
        ::_exit(1);
    if (error == 0) {
        char byte;
        ssize_t got;
        do
            got = ::read(hold, &byte, 1);
        while (got < 0 && errno == EINTR);
    }
    ::_exit(0);
}

// An X server's words, as the library wrote them: trimmed, at most a line's worth.
std::string serverWords(const std::string& text)
{
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const std::size_t length = text.find_last_not_of(blanks) - first + 1;
    constexpr std::size_t MostShown = 200;
    return text.substr(first, std::min(length, MostShown)) + (length > MostShown ? "..." : "");
}

// Why the display cannot be opened, from the child's answer and what it wrote.
std::optional<XDisplayFailure> explain(const std::string& name, int code, const std::string& written)
{
    if (code == 0)
        return std::nullopt;
    const XAddress address = addressOf(name);
    const std::string words = serverWords(written);
    if (code == XCB_CONN_ERROR && !words.empty())
        return XDisplayFailure{"the X server there refuses the program: " + inQuotes(words) +
                                   "; the key for a display is taken from the file XAUTHORITY names, else "
                                   "~/.Xauthority",
                               true};
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        if (address.path)
            return XDisplayFailure{"it is not of the form [host]:number[.screen], and the X client library does "
                                   "not take it as the path of a socket"};
        return XDisplayFailure{"it is not of the form [host]:number[.screen]"};
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return XDisplayFailure{"the X server there has no screen " + std::to_string(address.screen), true};
    case HostUnknown: return XDisplayFailure{"the host " + inQuotes(bareHost(address.host)) + " is not known"};
    case HostNotLookedUp:
        return XDisplayFailure{"the address of the host " + inQuotes(bareHost(address.host)) +
                               " could not be looked up"};
    case XCB_CONN_ERROR:
        if (address.path)
            return XDisplayFailure{"no X server listens at " + escaped(address.host)};
        if (!knownProtocol(address.protocol))
            return XDisplayFailure{"the X client library knows no way to reach a display by " +
                                   inQuotes(address.protocol)};
        if (address.tcp)
            return XDisplayFailure{"no X server answers at " + escaped(bareHost(address.host)) + " port " +
                                   std::to_string(static_cast<unsigned short>(6000 + address.display))};
        return XDisplayFailure{"no X server listens at /tmp/.X11-unix/X" + std::to_string(address.display)};
    default: return XDisplayFailure{"the X client library fails with error " + std::to_string(code)};
    }
}

} // namespace

XDisplayHold::XDisplayHold(XDisplayHold&& other) noexcept
    : m_child(std::exchange(other.m_child, -1))
    , m_releaseFd(std::exchange(other.m_releaseFd, -1))
{
}

XDisplayHold& XDisplayHold::operator=(XDisplayHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_child = std::exchange(other.m_child, -1);
        m_releaseFd = std::exchange(other.m_releaseFd, -1);
    }
    return *this;
}

void XDisplayHold::release()
{
    if (m_releaseFd >= 0)
        ::close(m_releaseFd);
    m_releaseFd = -1;
    if (m_child > 0)
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
    m_child = -1;
}

std::optional<XDisplayFailure> unopenableXDisplay(const std::string& name, std::chrono::milliseconds deadline,
                                                  XDisplayHold* hold)
{
    // Each pipe: [0] read end, [1] write end.
    int errors[2], result[2], holding[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(result, O_CLOEXEC) != 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        return std::nullopt;
    }
    if (::pipe2(holding, O_CLOEXEC) != 0) {
        for (const int fd : {errors[0], errors[1], result[0], result[1]})
            ::close(fd);
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int fd : {errors[0], result[0], holding[1]})
            ::close(fd);
        openInChild(name, errors[1], result[1], holding[0]);
    }
    for (const int fd : {errors[1], result[1], holding[0]})
        ::close(fd);
    if (child < 0) {
        for (const int fd : {errors[0], result[0], holding[1]})
            ::close(fd);
        return std::nullopt;
    }

    // What the child writes to stderr, until its answer comes, it ends or the deadline passes.
    std::string written;
    int code = -1; // the answer; -1: none
    bool timedOut = false;
    const auto readErrors = [&] {
        char buffer[512];
        const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
        if (got > 0 && written.size() < 4096)
            written.append(buffer, static_cast<std::size_t>(got));
        return got;
    };
    bool errorsOpen = true;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd waiting[2] = {{result[0], POLLIN, 0}, {errorsOpen ? errors[0] : -1, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (waiting[1].revents != 0 && readErrors() == 0)
            errorsOpen = false;
        if (waiting[0].revents != 0) {
            unsigned char byte;
            const ssize_t got = ::read(result[0], &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 1)
                code = byte;
            break;
        }
    }
    // The library wrote its words before the answer: what is left of them is in the pipe.
    if (code > 0 && errorsOpen && ::fcntl(errors[0], F_SETFL, O_NONBLOCK) == 0)
        while (readErrors() > 0) {
        }
    ::close(errors[0]);
    ::close(result[0]);
    if (timedOut)
        ::kill(child, SIGKILL);
    if (code == 0 && hold) {
        *hold = XDisplayHold(child, holding[1]);
        return std::nullopt;
    }
    ::close(holding[1]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return XDisplayFailure{"no answer came from it within " + std::to_string(deadline.count() / 1000) + " seconds"};
    if (code < 0)
        return std::nullopt;
    return explain(name, code, written);
}

WaylandPluginSearch findWaylandPlugin(int argc, const char* const* argv, const EnvironmentLookup& env)
{
    // Where Qt looks: the folder "-platformpluginpath" (else QT_QPA_PLATFORM_PLUGIN_PATH)
    // names, and "platforms" in each folder of QT_PLUGIN_PATH, in Qt's own plugin folder and
    // in the program's folder.
    std::vector<std::filesystem::path> folders;
    const char* direct = argumentValue(argc, argv, "platformpluginpath");
    if (!direct || !*direct)
        direct = env("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (direct && *direct) {
        folders.emplace_back(direct);
        folders.emplace_back(std::filesystem::path(direct) / "platforms");
    }
    if (const char* paths = env("QT_PLUGIN_PATH")) {
        const std::string list = paths;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                folders.push_back(std::filesystem::path(list.substr(start, end - start)) / "platforms");
            start = end + 1;
        }
    }
    const std::filesystem::path qtFolder =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
    folders.push_back(qtFolder);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(program.parent_path() / "platforms");

    WaylandPluginSearch search;
    std::vector<std::filesystem::path> looked;
    for (const std::filesystem::path& folder : folders) {
        if (std::find(looked.begin(), looked.end(), folder) != looked.end())
            continue;
        std::filesystem::directory_iterator entries(folder, error);
        if (error)
            continue;
        looked.push_back(folder);
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const std::string file = entries->path().filename().string();
            if (file.starts_with("libqwayland") && file.ends_with(".so")) {
                search.installed = true;
                return search;
            }
        }
    }
    if (looked.empty())
        looked.push_back(qtFolder);
    for (const std::filesystem::path& folder : looked)
        search.searched += (search.searched.empty() ? "" : ", ") + escaped(folder.string());
    return search;
}

DisplayDecision decideDisplay(int argc, const char* const* argv, const EnvironmentLookup& env,
                              const XDisplayProbe& probe, const WaylandPluginFinder& waylandPlugin)
{
    const PlatformOrder order = platformOrder(argc, argv, env);
    std::vector<std::string> reasons;
    const auto add = [&reasons](const std::string& reason) {
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
    };
    bool waylandSkipped = false; // Qt would try a Wayland plugin that is not there
    bool waylandTold = false;    // and the message says why
    std::optional<WaylandPluginSearch> plugin;
    std::optional<std::optional<std::string>> x11; // why X11 cannot be used, once looked at

    for (const std::string& name : order.names) {
        if (name == "xcb") {
            if (!x11) {
                const char* fromArgument = argumentValue(argc, argv, "display");
                const bool byArgument = fromArgument && *fromArgument;
                if (!byArgument && !isSet(env, "DISPLAY")) {
                    x11 = order.asked   ? "X11 is asked for (xcb), but DISPLAY is not set"
                          : waylandTold ? "DISPLAY (X11) is not set"
                                        : "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set";
                } else {
                    const std::string display = byArgument ? fromArgument : env("DISPLAY");
                    const std::optional<XDisplayFailure> failure = probe(display);
                    if (failure)
                        x11 = "the display " + inQuotes(display) + " that " +
                              (byArgument ? "the -display argument" : "DISPLAY") + " names cannot be " +
                              (failure->answered ? "opened" : "reached") + " (" + failure->why + ")";
                    else
                        x11 = std::optional<std::string>();
                }
            }
            if (!*x11)
                // Rather than have Qt try the missing Wayland plugin first (and warn of it),
                // X11 is asked for at once.
                return {std::nullopt, waylandSkipped && !order.asked ? "xcb" : ""};
            add(**x11);
        } else if (name.starts_with("wayland")) {
            if (!plugin)
                plugin = waylandPlugin();
            if (plugin->installed)
                return {};
            waylandSkipped = true;
            const std::string missing =
                "Qt's Wayland plugin is not installed (no libqwayland*.so in " + plugin->searched + ")";
            if (order.asked) {
                add("Wayland is asked for (" + escaped(name) + "), but " + missing);
            } else if (isSet(env, "WAYLAND_DISPLAY")) {
                add("WAYLAND_DISPLAY is set, but " + missing);
                waylandTold = true;
            } else if (const char* session = env("XDG_SESSION_TYPE"); session && std::strcmp(session, "wayland") == 0) {
                add("XDG_SESSION_TYPE is \"wayland\", but " + missing);
                waylandTold = true;
            }
        } else {
            return {}; // offscreen and the others: left to Qt
        }
    }
    if (reasons.empty())
        reasons.push_back(order.askedBy + " names no window system");
    std::string missing;
    for (const std::string& reason : reasons)
        missing += (missing.empty() ? "" : ", and ") + reason;
    return {"Varnholt needs a graphical display to show its windows, and none was found: " + missing +
                ". Start it from a desktop session, or name the display to use in DISPLAY.",
            ""};
}

DisplayStart requireDisplay(int argc, const char* const* argv)
{
    const EnvironmentLookup env = [](const char* name) -> const char* { return std::getenv(name); };
    DisplayStart start;
    const DisplayDecision decision = decideDisplay(
        argc, argv, env,
        [&start](const std::string& name) { return unopenableXDisplay(name, XDisplayDeadline, &start.hold); },
        [&] { return findWaylandPlugin(argc, argv, env); });
    if (!decision.refusal) {
        start.platform = decision.platform;
        return start;
    }
    start.hold.release();
    std::fprintf(stderr, "%s\n", decision.refusal->c_str());
    std::exit(NoDisplayExitCode);
}

} // namespace platform
