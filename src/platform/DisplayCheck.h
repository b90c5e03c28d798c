#pragma once
// Whether the program has a graphical display to show its windows on, looked at before the
// QApplication exists: without one Qt's window-system plugin ends the program by abort.

#include <functional>
#include <optional>
#include <string>

namespace platform {

// What stands in for getenv: the value of a variable, nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Why the program cannot show a window, in its own words; nothing when a display may be
// there. Only what is certain counts: a start on the default window system or on X11 (by
// QT_QPA_PLATFORM or the "-platform" argument) with no display named in the environment.
// Other window systems (offscreen, Wayland by name, ...) are left to Qt.
std::optional<std::string> missingDisplay(int argc, const char* const* argv, const EnvironmentLookup& env);

// Ends the program with the exit code NoDisplayExitCode and the reason on stderr when
// missingDisplay finds one; returns otherwise. Called first thing in main.
void requireDisplay(int argc, const char* const* argv);

inline constexpr int NoDisplayExitCode = 1;

} // namespace platform
