#pragma once
// Whether the program has a graphical display to show its windows on, looked at before the
// QApplication exists: where none of the window systems Qt would try can be opened, Qt ends
// the program by abort (or waits for ever on a display that never answers).

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What stands in for getenv: the value of a variable, nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Why an X display could not be opened.
struct XDisplayFailure {
    std::string why;       // in words that follow "cannot be reached (" or "cannot be opened ("
    bool answered = false; // an X server answered and refused: "opened" rather than "reached"
};

// How long opening an X display may take before it counts as never answering.
inline constexpr std::chrono::milliseconds XDisplayDeadline{5000};

// The connection that opened an X display, kept open (by the child process that made it)
// until release: an X server resets, or ends, when its last client leaves, and would refuse
// Qt's own connection while it does.
class XDisplayHold {
public:
    XDisplayHold() = default;
    XDisplayHold(int child, int releaseFd)
        : m_child(child)
        , m_releaseFd(releaseFd)
    {
    }
    ~XDisplayHold() { release(); }
    XDisplayHold(XDisplayHold&& other) noexcept;
    XDisplayHold& operator=(XDisplayHold&& other) noexcept;
    XDisplayHold(const XDisplayHold&) = delete;
    XDisplayHold& operator=(const XDisplayHold&) = delete;

    bool holding() const { return m_child > 0; }
    // Closes the connection and waits for the child to end.
    void release();

private:
    int m_child = -1;
    int m_releaseFd = -1;
};

// Opens the X display of that name (as DISPLAY or "-display" give it) the way Qt's X11
// plugin will, with the X client library, in a child process that is killed when it has
// not finished within the deadline; nothing when it opens. A child that cannot be started,
// or that ends in a way the library does not explain, leaves the decision to Qt. With hold,
// a display that opens stays open until the hold is released.
std::optional<XDisplayFailure> unopenableXDisplay(const std::string& name,
                                                  std::chrono::milliseconds deadline = XDisplayDeadline,
                                                  XDisplayHold* hold = nullptr);

using XDisplayProbe = std::function<std::optional<XDisplayFailure>(const std::string& name)>;

// Where Qt looks for its window-system plugins, and whether its Wayland plugin
// (platforms/libqwayland*.so) is among them.
struct WaylandPluginSearch {
    bool installed = false;
    std::string searched; // the folders looked in, for the message
};

WaylandPluginSearch findWaylandPlugin(int argc, const char* const* argv, const EnvironmentLookup& env);

using WaylandPluginFinder = std::function<WaylandPluginSearch()>;

struct DisplayDecision {
    // Why the program cannot show a window, in its own words; nothing when it may.
    std::optional<std::string> refusal;
    // A window system to ask Qt for in place of its own choice (which would try one whose
    // plugin is missing first); empty: Qt's own.
    std::string platform;
};

// Goes through the window systems Qt will try, in its order: "-platform NAME" (or
// "--platform"), else QT_QPA_PLATFORM, else Wayland where WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE is "wayland", then X11. X11 counts where the display that "-display",
// else DISPLAY, names opens (by probe); Wayland where Qt's plugin for it is installed (the
// display itself is left to Qt); any other window system (offscreen, ...) is left to Qt.
DisplayDecision decideDisplay(int argc, const char* const* argv, const EnvironmentLookup& env,
                              const XDisplayProbe& probe, const WaylandPluginFinder& waylandPlugin);

struct DisplayStart {
    std::string platform; // the window system to ask Qt for; empty: Qt's own choice
    XDisplayHold hold;    // the X display opened, to release once Qt has opened it too
};

// Ends the program with the exit code NoDisplayExitCode and the reason on stderr when
// decideDisplay finds no window system that can be used (with the real probe and plugin
// search); returns how to start Qt otherwise. Called first thing in main, before any thread
// is started.
DisplayStart requireDisplay(int argc, const char* const* argv);

inline constexpr int NoDisplayExitCode = 1;

} // namespace platform
