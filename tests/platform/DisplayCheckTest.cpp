// Which window system the program can start on, decided before Qt would abort without one.
#include "platform/DisplayCheck.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QLibraryInfo>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Every refusal reads Lead, then the reason for the case, then Advice, as checked at the end of
// the loop.
const std::string Lead = "Varnholt needs a graphical display to show its windows, and none was found: ";
const std::string Advice = ". Start it from a desktop session, or name the display to use in DISPLAY.";

// decideDisplay gets argc and argv, a lookup for environment variables, a probe that tries to open
// an X display and a Wayland plugin search. It returns a platform to ask of Qt (empty leaves Qt's
// own choice) and an optional refusal message.
TEST(DisplayCheck, GoesThroughTheWindowSystemsQtWouldTryInItsOrder)
{
    // Each case sets the environment, the arguments after the program name and whether the plugin
    // is found, then names the expected refusal reason and platform.
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<const char*> args;
        bool waylandPlugin;
        std::string refusal;  // what the message says is missing; empty: no refusal
        std::string platform; // asked of Qt in place of its own choice
    };
    // These reasons are shared by several cases; noPlugin names the folder that the plugin lambda
    // below reports.
    const std::string neither = "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set";
    const std::string noX = "X11 is asked for (xcb), but DISPLAY is not set";
    const std::string noPlugin = "Qt's Wayland plugin is not installed (no libqwayland*.so in /qt/platforms)";
    // The probe below finds the displays ":9..." unreachable, ":8..." refusing, every other
    // one opening.
    const std::string gone = "the display \":9\" that DISPLAY names cannot be reached (nothing there)";
    // The cases show these rules. The last -platform or --platform overrides QT_QPA_PLATFORM,
    // whose ";"-separated names are matched without regard to case, with ":" options dropped. One
    // name that can work, such as offscreen or a reachable X display, is enough. With no name
    // given, a Wayland display or session is used when the plugin is there; otherwise DISPLAY, or
    // -display when given, must open. When Wayland was pointed to but the plugin is missing and X
    // opens, "xcb" is asked of Qt.
    const Case cases[] = {
        {"nothing set", {}, {}, false, neither, ""},
        {"empty variables",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         {},
         false,
         neither,
         ""},
        {"an X display", {{"DISPLAY", ":0"}}, {}, false, "", ""},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true, "", ""},
        {"a Wayland display without the plugin",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         false,
         "WAYLAND_DISPLAY is set, but " + noPlugin + ", and DISPLAY (X11) is not set",
         ""},
        {"a Wayland display without the plugin, an X display",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {},
         false,
         "",
         "xcb"},
        {"a Wayland display without the plugin, an unreachable X display",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":9"}},
         {},
         false,
         "WAYLAND_DISPLAY is set, but " + noPlugin + ", and " + gone,
         ""},
        {"a Wayland display, an unreachable X display",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":9"}},
         {},
         true,
         "",
         ""},
        {"a Wayland session without the plugin",
         {{"XDG_SESSION_TYPE", "wayland"}},
         {},
         false,
         "XDG_SESSION_TYPE is \"wayland\", but " + noPlugin + ", and DISPLAY (X11) is not set",
         ""},
        {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}, false, "", ""},
        {"an empty WAYLAND_DISPLAY without the plugin, an X display",
         {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}},
         {},
         false,
         "",
         "xcb"},
        {"X11 asked for", {{"QT_QPA_PLATFORM", "xcb"}}, {}, false, noX, ""},
        {"X11 asked for in capitals", {{"QT_QPA_PLATFORM", "XCB"}}, {}, false, noX, ""},
        {"X11 with options", {{"QT_QPA_PLATFORM", "xcb:nograb;xcb"}}, {}, false, noX, ""},
        {"X11 asked for, a Wayland display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         true,
         noX,
         ""},
        {"X11 asked for with a display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, false, "", ""},
        {"X11 or else offscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, false, "", ""},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false, "", ""},
        {"Wayland by name", {{"QT_QPA_PLATFORM", "wayland"}}, {}, true, "", ""},
        {"Wayland by name without the plugin",
         {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
         {},
         false,
         "Wayland is asked for (wayland), but " + noPlugin,
         ""},
        {"Wayland or else X11 by name without the plugin",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}},
         {},
         false,
         "",
         ""},
        {"Wayland or else X11 by name without the plugin, an unreachable X display",
         {{"QT_QPA_PLATFORM", "wayland-egl;xcb"}, {"DISPLAY", ":9"}},
         {},
         false,
         "Wayland is asked for (wayland-egl), but " + noPlugin + ", and " + gone,
         ""},
        {"no window system named", {{"QT_QPA_PLATFORM", ";"}}, {}, false, "QT_QPA_PLATFORM names no window system", ""},
        {"an empty -platform argument",
         {{"DISPLAY", ":0"}},
         {"-platform", ""},
         false,
         "the -platform argument names no window system",
         ""},
        {"the argument wins", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, false, "", ""},
        {"the argument asks for X11", {{"QT_QPA_PLATFORM", "offscreen"}}, {"--platform", "xcb"}, false, noX, ""},
        {"an argument without its value", {}, {"-platform"}, false, neither, ""},
        {"an unreachable X display", {{"DISPLAY", ":9"}}, {}, false, gone, ""},
        {"an X display that refuses",
         {{"DISPLAY", ":8"}},
         {},
         false,
         "the display \":8\" that DISPLAY names cannot be opened (it refuses)",
         ""},
        {"X11 asked for, an unreachable display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9"}}, {}, false, gone, ""},
        {"X11 asked for, an unreachable display, a Wayland display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {},
         true,
         gone,
         ""},
        {"X11 or else offscreen, an unreachable display",
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":9"}},
         {},
         false,
         "",
         ""},
        {"offscreen, an unreachable display", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":9"}}, {}, false, "", ""},
        {"the last -platform argument wins",
         {{"DISPLAY", ":9"}},
         {"-platform", "xcb", "-platform", "minimal"},
         false,
         "",
         ""},
        {"the -display argument names an unreachable display",
         {{"DISPLAY", ":0"}},
         {"-display", ":9.0"},
         false,
         "the display \":9.0\" that the -display argument names cannot be reached (nothing there)",
         ""},
        {"the -display argument names a display", {{"DISPLAY", ":9"}}, {"--display", ":0"}, false, "", ""},
        {"the -display argument in place of DISPLAY",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"-display", "host:0"},
         false,
         "",
         ""},
        {"control characters in the name",
         {{"DISPLAY", ":9\x1b]0;x\x07"}},
         {},
         false,
         "the display \":9\\x1B]0;x\\x07\" that DISPLAY names cannot be reached (nothing there)",
         ""},
    };
    // Counts the cases run; it is checked against the table size at the end.
    int run = 0;
    for (const Case& c : cases) {
        // argv[0] is the program name, as main would receive it, and the case's arguments follow
        // it.
        std::vector<const char*> argv{"vrnh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Unset names give nullptr and set names give their text even when empty, so a set but
        // empty variable can be told from an unset one.
        const auto env = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        std::vector<std::string> probed;
        // Records every display it is asked to open. The bool in a failure is true only for the
        // refusing display, which turns the message's "cannot be reached" into "cannot be opened".
        const auto probe = [&probed](const std::string& display) -> std::optional<XDisplayFailure> {
            probed.push_back(display);
            if (display.starts_with(":9"))
                return XDisplayFailure{"nothing there", false};
            if (display.starts_with(":8"))
                return XDisplayFailure{"it refuses", true};
            return std::nullopt;
        };
        const auto plugin = [&c] { return WaylandPluginSearch{c.waylandPlugin, "/qt/platforms"}; };
        const DisplayDecision decision = decideDisplay(static_cast<int>(argv.size()), argv.data(), env, probe, plugin);
        ++run;
        // However the decision goes, DISPLAY or -display is probed at most once.
        EXPECT_LE(probed.size(), 1u) << c.name << ": the display is opened once at most";
        // platform is checked in every case, refusal or not; "" means Qt keeps its own choice.
        EXPECT_EQ(decision.platform, c.platform) << c.name;
        if (c.refusal.empty()) {
            EXPECT_FALSE(decision.refusal) << c.name << ": " << decision.refusal.value_or("");
            continue;
        }
        // value_or("(none)") makes a missing refusal show up as a readable mismatch. Control
        // characters in a display name are written escaped, as the \x1B in the last case shows.
        EXPECT_EQ(decision.refusal.value_or("(none)"), Lead + c.refusal + Advice) << c.name;
    }
    EXPECT_EQ(run, static_cast<int>(std::size(cases)));
}

// The plugin is looked for where Qt looks for it.
TEST(DisplayCheck, FindsTheWaylandPluginWhereQtLooksForIt)
{
    // Whether the machine's own Qt has the plugin decides what the cases that add no folder
    // containing it expect.
    const std::filesystem::path qtFolder =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
    bool installed = false;
    std::error_code error;
    // The error_code form gives no entries, not an exception, when the folder is missing.
    for (const auto& entry : std::filesystem::directory_iterator(qtFolder, error)) {
        const std::string file = entry.path().filename().string();
        // A name counts only if it starts with "libqwayland" and ends with ".so", so
        // "libqwayland-generic.so.txt" is not a plugin.
        installed = installed || (file.starts_with("libqwayland") && file.ends_with(".so"));
    }

    fixtures::TempFolder folder;
    // The fixture has three folders. "empty" holds only decoys, "paths" holds the plugin under
    // platforms, and "direct" holds it with no platforms folder. The cases show that
    // QT_PLUGIN_PATH entries are searched in their platforms subfolder, while
    // QT_QPA_PLATFORM_PLUGIN_PATH and -platformpluginpath are searched as given.
    fixtures::writeFile(folder / "empty/platforms/libqxcb.so", "");
    fixtures::writeFile(folder / "empty/platforms/libqwayland-generic.so.txt", "");
    fixtures::writeFile(folder / "paths/platforms/libqwayland-generic.so", "");
    fixtures::writeFile(folder / "direct/libqwayland-egl.so", "");
    const std::string empty = (folder / "empty").string();
    const std::string paths = (folder / "paths").string();
    const std::string direct = (folder / "direct").string();
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<const char*> args;
        bool installed;
    };
    const Case cases[] = {
        {"Qt's own folder", {}, {}, installed},
        {"QT_PLUGIN_PATH without it", {{"QT_PLUGIN_PATH", empty}}, {}, installed},
        {"QT_PLUGIN_PATH with it", {{"QT_PLUGIN_PATH", empty + ":" + paths}}, {}, true},
        {"QT_QPA_PLATFORM_PLUGIN_PATH with it", {{"QT_QPA_PLATFORM_PLUGIN_PATH", direct}}, {}, true},
        {"the -platformpluginpath argument with it", {}, {"-platformpluginpath", direct.c_str()}, true},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"vrnh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto env = [&c](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const WaylandPluginSearch search = findWaylandPlugin(static_cast<int>(argv.size()), argv.data(), env);
        EXPECT_EQ(search.installed, c.installed) << c.name;
        // A failed search still lists Qt's own folder among the folders it names.
        if (!search.installed) {
            EXPECT_NE(search.searched.find(qtFolder.string()), std::string::npos) << c.name << ": " << search.searched;
        }
    }
    // Only QT_PLUGIN_PATH is set, pointing at the folder without the plugin.
    const auto env = [&empty](const char* name) -> const char* {
        return std::string(name) == "QT_PLUGIN_PATH" ? empty.c_str() : nullptr;
    };
    const char* argv[] = {"vrnh"};
    // This is checked only when Qt's own folder has no plugin, so the search fails and reports
    // where it looked. find returning 0 means the list starts with the platforms folder of
    // QT_PLUGIN_PATH.
    if (!installed) {
        EXPECT_EQ(findWaylandPlugin(1, argv, env).searched.find(empty + "/platforms"), 0u)
            << "the folders searched are named, QT_PLUGIN_PATH's first";
    }
}

} // namespace
