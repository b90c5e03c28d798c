// Whether the program has a display to start on, decided before Qt would abort without one.
#include "platform/DisplayCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace platform;

namespace {

TEST(DisplayCheck, RefusesOnlyAStartThatCertainlyHasNoDisplay)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<const char*> args;
        const char* refusal; // what the message says is missing; nullptr: no refusal
    };
    const char* const neither = "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set";
    const char* const noX = "X11 is asked for (xcb), but DISPLAY is not set";
    const Case cases[] = {
        {"nothing set", {}, {}, neither},
        {"empty variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {}, neither},
        {"an X display", {{"DISPLAY", ":0"}}, {}, nullptr},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, nullptr},
        {"X11 asked for", {{"QT_QPA_PLATFORM", "xcb"}}, {}, noX},
        {"X11 with options", {{"QT_QPA_PLATFORM", "xcb:nograb;xcb"}}, {}, noX},
        {"X11 asked for, a Wayland display", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, noX},
        {"X11 asked for with a display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, nullptr},
        {"X11 or else offscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, nullptr},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, nullptr},
        {"Wayland by name", {{"QT_QPA_PLATFORM", "wayland"}}, {}, nullptr},
        {"the argument wins", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, nullptr},
        {"the argument asks for X11", {{"QT_QPA_PLATFORM", "offscreen"}}, {"--platform", "xcb"}, noX},
        {"an argument without its value", {}, {"-platform"}, neither},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"vrnh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto env = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const std::optional<std::string> refusal = missingDisplay(static_cast<int>(argv.size()), argv.data(), env);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.name << ": " << refusal.value_or("");
            continue;
        }
        EXPECT_EQ(refusal.value_or("(none)"),
                  std::string("Varnholt needs a graphical display to show its windows, and none was found: ") +
                      c.refusal + ". Start it from a desktop session, or name the display to use in DISPLAY.")
            << c.name;
    }
}

} // namespace
