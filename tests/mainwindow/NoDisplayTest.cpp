// The program started where there is no graphical display, or where the X display named
// cannot be reached: it says so in its own words and ends with an exit code, before Qt's
// window-system plugin would end it by abort.
#include "TempDir.h"
#include "support/TestPlatform.h"
#include "support/XDisplayListener.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(NoDisplay, TheProgramSaysItNeedsADisplayAndEndsWithAnExitCode)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder home;
    const int free = testing_platform::freeXDisplayNumber();
    ASSERT_GE(free, 0);
    const std::string number = std::to_string(free);
    const std::string noServer = "no X server listens at /tmp/.X11-unix/X" + number;
    struct Case {
        std::string name;
        const char* platform; // QT_QPA_PLATFORM; nullptr: not set
        std::string display;  // DISPLAY; empty: not set
        QStringList arguments;
        std::string missing;
    };
    const Case cases[] = {
        {"X11 asked for", "xcb", {}, {}, "X11 is asked for (xcb), but DISPLAY is not set"},
        {"the default window system", nullptr, {}, {}, "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"},
        {"the default window system, a display nobody serves",
         nullptr,
         ":" + number,
         {},
         "the display \":" + number + "\" that DISPLAY names cannot be reached (" + noServer + ")"},
        {"X11 asked for, a display nobody serves",
         "xcb",
         ":" + number + ".0",
         {},
         "the display \":" + number + ".0\" that DISPLAY names cannot be reached (" + noServer + ")"},
        {"a display argument nobody serves",
         "xcb",
         {},
         {"-display", QString::fromStdString(":" + number)},
         "the display \":" + number + "\" that the -display argument names cannot be reached (" + noServer + ")"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (!c.display.empty())
            env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(c.display));
        // Should it start after all, it keeps to folders of the test's own.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
        env.insert(QStringLiteral("TMP"), QString::fromStdString(home.path().string()));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VRNH_PROGRAM_DIR "/vrnh"), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000)) << c.name;
        const std::string errors = program.readAllStandardError().toStdString();

        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.name << ": " << errors;
        EXPECT_EQ(program.exitCode(), 1) << c.name;
        EXPECT_EQ(errors, std::string("Varnholt needs a graphical display to show its windows, and none was found: ") +
                              c.missing + ". Start it from a desktop session, or name the display to use in DISPLAY.\n")
            << c.name;
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << c.name;
    }
}

} // namespace
