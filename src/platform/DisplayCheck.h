#pragma once
// Whether the program has a graphical display to show its windows on, looked at before the
// QApplication exists: without one, or with an X display that cannot be reached, Qt's
// window-system plugin ends the program by abort.

#include <functional>
#include <optional>
#include <string>

namespace platform {

// What stands in for getenv: the value of a variable, nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Why the X display of that name (as DISPLAY or "-display" give it) certainly cannot be
// reached, in words that follow "cannot be reached"; nothing when it may be. It is reached
// the way the X client library reaches it: "[protocol/][host]:number[.screen]", a local
// socket for no host (or "unix"), TCP port 6000 + number on the host otherwise. Forms it
// does not judge (a socket path, other protocols) and answers that are not plain (a slow
// host, a name look-up that cannot be made now) count as reachable: Qt decides then.
std::optional<std::string> unreachableXDisplay(const std::string& name);

using XDisplayProbe = std::function<std::optional<std::string>(const std::string& name)>;

// Why the program cannot show a window, in its own words; nothing when a display may be
// there. Only what is certain counts: a start on the default window system or on X11 (by
// QT_QPA_PLATFORM or the "-platform" argument) with no display named, or an X display named
// (by the "-display" argument, else DISPLAY) that probe finds unreachable, where the default
// window system has no Wayland display to turn to. Other window systems (offscreen, Wayland
// by name, ...) are left to Qt.
std::optional<std::string> missingDisplay(int argc, const char* const* argv, const EnvironmentLookup& env,
                                          const XDisplayProbe& probe);

// Ends the program with the exit code NoDisplayExitCode and the reason on stderr when
// missingDisplay finds one (with unreachableXDisplay as its probe); returns otherwise.
// Called first thing in main.
void requireDisplay(int argc, const char* const* argv);

inline constexpr int NoDisplayExitCode = 1;

} // namespace platform
