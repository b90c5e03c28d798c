// Whether the program has a display to start on, decided before Qt would abort without one.
#include "platform/DisplayCheck.h"
#include "support/XDisplayListener.h"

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
    // The probe below finds the displays ":9..." unreachable, every other one reachable.
    const char* const gone = "the display \":9\" that DISPLAY names cannot be reached (nothing there)";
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
        {"an unreachable X display", {{"DISPLAY", ":9"}}, {}, gone},
        {"an unreachable X display, a Wayland display",
         {{"DISPLAY", ":9"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         nullptr},
        {"X11 asked for, an unreachable display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9"}}, {}, gone},
        {"X11 asked for, an unreachable display, a Wayland display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         gone},
        {"X11 or else offscreen, an unreachable display",
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":9"}},
         {},
         nullptr},
        {"offscreen, an unreachable display", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":9"}}, {}, nullptr},
        {"the last -platform argument wins",
         {{"DISPLAY", ":9"}},
         {"-platform", "xcb", "-platform", "minimal"},
         nullptr},
        {"the -display argument names an unreachable display",
         {{"DISPLAY", ":0"}},
         {"-display", ":9.0"},
         "the display \":9.0\" that the -display argument names cannot be reached (nothing there)"},
        {"the -display argument names a display", {{"DISPLAY", ":9"}}, {"--display", ":0"}, nullptr},
        {"the -display argument in place of DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, {"-display", "host:0"}, nullptr},
        {"control characters in the name",
         {{"DISPLAY", ":9\x1b]0;x\x07"}},
         {},
         "the display \":9\\x1B]0;x\\x07\" that DISPLAY names cannot be reached (nothing there)"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"vrnh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto env = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const auto probe = [](const std::string& display) -> std::optional<std::string> {
            if (display.starts_with(":9"))
                return "nothing there";
            return std::nullopt;
        };
        const std::optional<std::string> refusal =
            missingDisplay(static_cast<int>(argv.size()), argv.data(), env, probe);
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

// The real probe, against listeners that stand where an X server would.
TEST(DisplayCheck, AnXDisplayCountsAsUnreachableOnlyWhereNothingListens)
{
    const int n = testing_platform::freeXDisplayNumber();
    ASSERT_GE(n, 0);
    const std::string number = std::to_string(n);
    const std::string socketGone = "no X server listens at /tmp/.X11-unix/X" + number;
    const std::string tcpGone = "no X server answers at 127.0.0.1 port " + std::to_string(6000 + n);
    const std::string badForm = "it is not of the form [host]:number[.screen]";
    const std::optional<std::string> reachable;
    using testing_platform::XDisplayListener;
    struct Case {
        std::string display;
        std::optional<std::string> alone;    // with nothing listening
        std::optional<std::string> local;    // with a listener on the local socket
        std::optional<std::string> loopback; // with a listener on the loopback TCP port
    };
    const Case cases[] = {
        {":" + number, socketGone, reachable, reachable},
        {":" + number + ".0", socketGone, reachable, reachable},
        {"unix:" + number, socketGone, reachable, socketGone},
        {"unix/:" + number, socketGone, reachable, socketGone},
        {"127.0.0.1:" + number, tcpGone, tcpGone, reachable},
        {"tcp/127.0.0.1:" + number + ".1", tcpGone, tcpGone, reachable},
        {"inet/127.0.0.1:" + number, tcpGone, tcpGone, reachable},
        {"garbage", badForm, badForm, badForm},
        {":", badForm, badForm, badForm},
        {":x", badForm, badForm, badForm},
        {":" + number + ".", badForm, badForm, badForm},
        {":" + number + "x", badForm, badForm, badForm},
        // Forms left to Qt.
        {"/tmp/no-such-folder/socket", reachable, reachable, reachable},
        {"decnet/host:0", reachable, reachable, reachable},
        {":99999", reachable, reachable, reachable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::unreachableXDisplay(c.display), c.alone) << c.display;
        {
            const XDisplayListener local(XDisplayListener::LocalSocket, n);
            ASSERT_TRUE(local.ok());
            EXPECT_EQ(platform::unreachableXDisplay(c.display), c.local) << c.display << " with a local socket";
        }
        {
            const XDisplayListener loopback(XDisplayListener::LoopbackTcp, n);
            ASSERT_TRUE(loopback.ok());
            EXPECT_EQ(platform::unreachableXDisplay(c.display), c.loopback) << c.display << " with a TCP port";
        }
    }
}

} // namespace
