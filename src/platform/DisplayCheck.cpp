#include "platform/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool isSet(const EnvironmentLookup& env, const char* name)
{
    const char* value = env(name);
    return value && *value;
}

// The window systems asked for, as Qt reads them: "-platform NAME" (or "--platform") on the
// command line, else QT_QPA_PLATFORM; empty for Qt's default.
std::string requestedPlatform(int argc, const char* const* argv, const EnvironmentLookup& env)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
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

} // namespace

std::optional<std::string> missingDisplay(int argc, const char* const* argv, const EnvironmentLookup& env)
{
    const std::string platforms = requestedPlatform(argc, argv, env);
    const char* missing = nullptr;
    if (platforms.empty()) {
        if (!isSet(env, "DISPLAY") && !isSet(env, "WAYLAND_DISPLAY"))
            missing = "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set";
    } else if (onlyX11(platforms) && !isSet(env, "DISPLAY")) {
        missing = "X11 is asked for (xcb), but DISPLAY is not set";
    }
    if (!missing)
        return std::nullopt;
    std::string text("Varnholt needs a graphical display to show its windows, and none was found: ");
    text.append(missing);
    text.append(". Start it from a desktop session, or name the display to use in DISPLAY.");
    return text;
}

void requireDisplay(int argc, const char* const* argv)
{
    const std::optional<std::string> missing =
        missingDisplay(argc, argv, [](const char* name) -> const char* { return std::getenv(name); });
    if (!missing)
        return;
    std::fprintf(stderr, "%s\n", missing->c_str());
    std::exit(NoDisplayExitCode);
}

} // namespace platform
