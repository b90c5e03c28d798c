// The program started where there is no graphical display, or where the display named cannot
// be opened (nothing there, an X server that refuses it, one that never answers): it says so
// in its own words and ends with an exit code, before Qt's window-system plugin would end it
// by abort or wait for ever. Where the display opens, Qt opens it too.
#include "TempDir.h"
#include "support/TestPlatform.h"
#include "support/XDisplayListener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <iostream>
#include <map>
#include <memory>
#include <xcb/xcb.h>

namespace {

const std::string Lead = "Varnholt needs a graphical display to show its windows, and none was found: ";
const std::string Advice = ". Start it from a desktop session, or name the display to use in DISPLAY.\n";

using Variables = std::map<QString, QString>;

// The program with no display, window system or key file of the test's own, and folders of
// the test's own should it start after all; then the variables given.
std::unique_ptr<QProcess> startProgram(const fixtures::TempFolder& home, const Variables& variables,
                                       const QStringList& arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
    env.insert(QStringLiteral("TMP"), QString::fromStdString(home.path().string()));
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->start(QStringLiteral(VRNH_PROGRAM_DIR "/vrnh"), arguments);
    return program;
}

// What a program that ended on its own said: its exit code, and nothing but the program's
// message, "Lead + missing + Advice", on stderr.
void expectRefusal(QProcess& program, const std::string& missing, const std::string& name)
{
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << name << ": " << errors;
    EXPECT_EQ(program.exitCode(), 1) << name;
    EXPECT_EQ(errors, Lead + missing + Advice) << name;
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << name;
}

bool waylandPluginInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

TEST(NoDisplay, TheProgramSaysItNeedsADisplayAndEndsWithAnExitCode)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder home;
    const int free = testing_platform::freeXDisplayNumber(100);
    ASSERT_GE(free, 0);
    const std::string number = std::to_string(free);
    const std::string noServer = "no X server listens at /tmp/.X11-unix/X" + number;
    const std::string noTcp = "no X server answers at 127.0.0.1 port " + std::to_string(6000 + free);
    const std::string badForm = "it is not of the form [host]:number[.screen]";
    const auto gone = [](const std::string& display, const std::string& why) {
        return "the display \"" + display + "\" that DISPLAY names cannot be reached (" + why + ")";
    };

    // A socket file that nothing listens on any more, left by an X server that ended.
    const int staleNumber = testing_platform::freeXDisplayNumber(free + 1);
    ASSERT_GE(staleNumber, 0);
    const std::string stale = testing_platform::XSocketFolder + "/X" + std::to_string(staleNumber);
    testing_platform::ensureXSocketFolder();
    const int staleSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.data(), stale.size());
    ASSERT_EQ(::bind(staleSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(staleSocket);
    const std::shared_ptr<void> removeStale(nullptr, [&stale](void*) { ::unlink(stale.c_str()); });

    const QString display = QStringLiteral("DISPLAY");
    const QString platform = QStringLiteral("QT_QPA_PLATFORM");
    const QString wayland = QStringLiteral("WAYLAND_DISPLAY");
    const std::string noPlugin = "Qt's Wayland plugin is not installed (no libqwayland*.so in " +
                                 (QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms").toStdString() + ")";
    struct Case {
        std::string name;
        Variables variables;
        QStringList arguments;
        std::string missing;
        bool needsNoWaylandPlugin = false;
    };
    const auto onDisplay = [&](const std::string& name, const std::string& why) {
        return Case{name, {{display, QString::fromStdString(name)}}, {}, gone(name, why)};
    };
    const Case cases[] = {
        {"X11 asked for", {{platform, "xcb"}}, {}, "X11 is asked for (xcb), but DISPLAY is not set"},
        {"the default window system", {}, {}, "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"},
        onDisplay(":" + number, noServer),
        {"X11 asked for, a display nobody serves",
         {{platform, "xcb"}, {display, QString::fromStdString(":" + number + ".0")}},
         {},
         gone(":" + number + ".0", noServer)},
        {"a display argument nobody serves",
         {{platform, "xcb"}},
         {"-display", QString::fromStdString(":" + number)},
         "the display \":" + number + "\" that the -display argument names cannot be reached (" + noServer + ")"},
        onDisplay("unix:" + number, noServer),
        onDisplay("unix/:" + number, noServer),
        onDisplay(":" + std::to_string(staleNumber), "no X server listens at " + stale),
        onDisplay("127.0.0.1:" + number, noTcp),
        onDisplay("tcp/127.0.0.1:" + number + ".1", noTcp),
        onDisplay("inet/127.0.0.1:" + number, noTcp),
        onDisplay("garbage", badForm),
        onDisplay(":", badForm),
        onDisplay(":x", badForm),
        onDisplay(":" + number + ".", badForm),
        onDisplay(":" + number + "x", badForm),
        onDisplay("no-such-host.invalid:0", "the host \"no-such-host.invalid\" is not known"),
        onDisplay("decnet/host:0", "the X client library knows no way to reach a display by \"decnet\""),
        onDisplay("/tmp/.X11-unix/X" + number,
                  badForm + ", and the X client library does not take it as the path of a socket"),
        {"a Wayland display without the plugin",
         {{wayland, "wayland-0"}},
         {},
         "WAYLAND_DISPLAY is set, but " + noPlugin + ", and DISPLAY (X11) is not set",
         true},
        {"a Wayland display without the plugin, an X display nobody serves",
         {{wayland, "wayland-0"}, {display, QString::fromStdString(":" + number)}},
         {},
         "WAYLAND_DISPLAY is set, but " + noPlugin + ", and " + gone(":" + number, noServer),
         true},
        {"Wayland asked for without the plugin",
         {{platform, "wayland"}},
         {},
         "Wayland is asked for (wayland), but " + noPlugin,
         true},
    };
    const bool waylandPlugin = waylandPluginInstalled();
    int run = 0;
    for (const Case& c : cases) {
        if (c.needsNoWaylandPlugin && waylandPlugin)
            continue;
        const std::unique_ptr<QProcess> program = startProgram(home, c.variables, c.arguments);
        ASSERT_TRUE(program->waitForFinished(30000)) << c.name;
        expectRefusal(*program, c.missing, c.name);
        ++run;
    }
    EXPECT_GE(run, static_cast<int>(std::size(cases)) - 3);
    if (waylandPlugin)
        std::cout << "Qt's Wayland plugin is installed here: the rows without it were not run.\n";
}

// ---- real X servers ----------------------------------------------------------------------

// A key of the X servers' key files.
struct Cookie {
    std::string bytes;
};

// A key file (as XAUTHORITY names it) that holds a key for display number, on any host.
void writeKeyFile(const std::filesystem::path& file, int number, const Cookie& cookie)
{
    const auto field = [](const std::string& text) {
        return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)} + text;
    };
    const std::string anyHost = "\xff\xff"; // FamilyWild
    fixtures::writeFile(file, anyHost + field("") + field(std::to_string(number)) + field("MIT-MAGIC-COOKIE-1") +
                                  field(cookie.bytes));
}

// How many windows stand on the root window of display number, asked with the key given
// (none: none); -1 when it cannot be asked.
int windowsOnRoot(int number, const Cookie* cookie)
{
    const std::string name = ":" + std::to_string(number);
    std::string method = "MIT-MAGIC-COOKIE-1";
    std::string data = cookie ? cookie->bytes : std::string();
    xcb_auth_info_t key{static_cast<int>(method.size()), method.data(), static_cast<int>(data.size()), data.data()};
    xcb_connection_t* connection = cookie ? xcb_connect_to_display_with_auth_info(name.c_str(), &key, nullptr)
                                          : xcb_connect(name.c_str(), nullptr);
    int count = -1;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        if (tree) {
            count = xcb_query_tree_children_length(tree);
            std::free(tree);
        }
    }
    xcb_disconnect(connection);
    return count;
}

// An X server of our own (Xvfb), on a display number it picks, ended with the test. It is
// ready when it has said its number; no client has spoken to it before the program.
class XServer {
public:
    // With cookie, the server admits only clients that give it.
    XServer(const fixtures::TempFolder& folder, const QStringList& arguments, const Cookie* cookie = nullptr)
        : m_cookie(cookie)
    {
        QStringList all{QStringLiteral("-displayfd"), QStringLiteral("1")};
        if (cookie) {
            // The server takes every key of its file, whatever display it names.
            const std::filesystem::path keys = folder / ("server" + std::to_string(++s_made));
            writeKeyFile(keys, 0, *cookie);
            all << QStringLiteral("-auth") << QString::fromStdString(keys.string());
        }
        m_server.start(QStringLiteral("Xvfb"), all + arguments);
        QElapsedTimer waited;
        waited.start();
        QByteArray said;
        while (waited.elapsed() < 30000 && !said.contains('\n') && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            said += m_server.readAllStandardOutput();
        }
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (ok && said.contains('\n'))
            m_number = number;
    }
    ~XServer()
    {
        if (m_client)
            xcb_disconnect(m_client);
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    int number() const { return m_number; }
    std::string name() const { return ":" + std::to_string(m_number); }

    // Keeps a client of the test's on the server, so that it never resets for want of one.
    bool stayBusy()
    {
        m_client = xcb_connect(name().c_str(), nullptr);
        return !xcb_connection_has_error(m_client);
    }

    // Whether the program, started on this display a while ago, has opened it: it still runs
    // and a window of it stands on the display. It is ended then; otherwise what it wrote,
    // and how it ended, say why.
    testing::AssertionResult shows(QProcess& program) const
    {
        const bool running = !program.waitForFinished(0);
        const int windows = running ? windowsOnRoot(m_number, m_cookie) : -1;
        program.kill();
        program.waitForFinished();
        const std::string errors = program.readAllStandardError().toStdString();
        if (!running || windows <= 0)
            return testing::AssertionFailure()
                   << "no window of the program appeared (" << windows << " on the display); exit code "
                   << program.exitCode() << ", exit status " << program.exitStatus() << ": " << errors;
        return testing::AssertionSuccess() << errors;
    }

private:
    static inline int s_made = 0;
    QProcess m_server;
    xcb_connection_t* m_client = nullptr;
    int m_number = -1;
    const Cookie* m_cookie = nullptr;
};

bool xvfbInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

TEST(NoDisplay, AnXServerThatRefusesTheProgramIsToldAndTheProgramEnds)
{
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb (Debian package xvfb) is not installed";
    testing_platform::ensureApplication();
    fixtures::TempFolder home;
    const Cookie key{"0123456789abcdef"};
    const Cookie wrongKey{"fedcba9876543210"};
    // One server open to all, by its socket and by TCP; one that wants the key.
    XServer open(home, {QStringLiteral("-listen"), QStringLiteral("tcp")});
    ASSERT_GE(open.number(), 0) << "Xvfb did not start";
    // The check opens it fully before it finds that screen 1 is missing: a client of the
    // test's keeps it from resetting when the check leaves.
    ASSERT_TRUE(open.stayBusy());
    const XServer guarded(home, {QStringLiteral("-nolisten"), QStringLiteral("tcp")}, &key);
    ASSERT_GE(guarded.number(), 0) << "Xvfb -auth did not start";
    const std::string a = std::to_string(open.number());
    writeKeyFile(home / "wrong", guarded.number(), wrongKey);

    const QString display = QStringLiteral("DISPLAY");
    const auto opened = [](const std::string& name, const std::string& why) {
        return "the display \"" + name + "\" that DISPLAY names cannot be opened (" + why + ")";
    };
    const auto refused = [&](const std::string& name, const std::string& words) {
        return opened(name, "the X server there refuses the program: \"" + words +
                                "\"; the key for a display is taken from the file XAUTHORITY names, else "
                                "~/.Xauthority");
    };
    struct Case {
        std::string name;
        Variables variables;
        std::string missing;
    };
    const auto on = [&display](const std::string& name) { return Variables{{display, QString::fromStdString(name)}}; };
    const Case cases[] = {
        {":" + a + ".1", on(":" + a + ".1"), opened(":" + a + ".1", "the X server there has no screen 1")},
        {"127.0.0.1:" + a + ".1", on("127.0.0.1:" + a + ".1"),
         opened("127.0.0.1:" + a + ".1", "the X server there has no screen 1")},
        {"no key file", on(guarded.name()),
         refused(guarded.name(), "Authorization required, but no authorization protocol specified")},
        {"a wrong key",
         {{display, QString::fromStdString(guarded.name())},
          {QStringLiteral("XAUTHORITY"), QString::fromStdString((home / "wrong").string())}},
         refused(guarded.name(), "Invalid MIT-MAGIC-COOKIE-1 key")},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::unique_ptr<QProcess> program = startProgram(home, c.variables);
        ASSERT_TRUE(program->waitForFinished(30000)) << c.name;
        expectRefusal(*program, c.missing, c.name);
        ++run;
    }
    EXPECT_EQ(run, static_cast<int>(std::size(cases)));
}

// Each on an X server of its own that ends when its last client leaves (as a server resets
// then, and refuses connections while it does): the check leaves it no moment without one
// before Qt has opened the display. The programs start side by side and are looked at after
// a while, once Qt has opened the display or failed to.
TEST(NoDisplay, WhereTheDisplayOpensQtOpensItToo)
{
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb (Debian package xvfb) is not installed";
    testing_platform::ensureApplication();
    fixtures::TempFolder home;
    const Cookie key{"0123456789abcdef"};
    const QStringList endsAlone{QStringLiteral("-terminate"), QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    const QStringList endsAloneTcp{QStringLiteral("-terminate"), QStringLiteral("-listen"), QStringLiteral("tcp")};
    struct Case {
        std::string name;
        std::unique_ptr<XServer> server;
        Variables variables;
        bool needsNoWaylandPlugin = false;
        std::unique_ptr<QProcess> program;
    };
    std::vector<Case> cases;
    const QString display = QStringLiteral("DISPLAY");
    {
        auto server = std::make_unique<XServer>(home, endsAlone);
        const QString name = QString::fromStdString(server->name());
        cases.push_back({"a display", std::move(server), {{display, name}}});
    }
    {
        auto server = std::make_unique<XServer>(home, endsAloneTcp);
        const QString name = QString::fromStdString("127.0.0.1" + server->name());
        cases.push_back({"a display by TCP", std::move(server), {{display, name}}});
    }
    {
        auto server = std::make_unique<XServer>(home, endsAlone, &key);
        writeKeyFile(home / "right", server->number(), key);
        const QString name = QString::fromStdString(server->name());
        cases.push_back(
            {"the right key",
             std::move(server),
             {{display, name}, {QStringLiteral("XAUTHORITY"), QString::fromStdString((home / "right").string())}}});
    }
    if (!waylandPluginInstalled()) {
        auto server = std::make_unique<XServer>(home, endsAlone);
        const QString name = QString::fromStdString(server->name());
        cases.push_back({"a Wayland display without the plugin, an X display",
                         std::move(server),
                         {{display, name}, {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")}},
                         true});
    }
    // A socket's path: where the X client library takes it, Qt opens the display too.
    std::string path;
    {
        auto server = std::make_unique<XServer>(home, endsAlone);
        path = testing_platform::XSocketFolder + "/X" + std::to_string(server->number());
        cases.push_back({path, std::move(server), {{display, QString::fromStdString(path)}}});
    }
    for (Case& c : cases) {
        ASSERT_GE(c.server->number(), 0) << c.name << ": Xvfb did not start";
        c.program = startProgram(home, c.variables);
    }
    QThread::msleep(5000);
    for (Case& c : cases) {
        if (c.name == path && c.program->waitForFinished(0) && c.program->exitCode() == 1) {
            // This X client library takes no socket path.
            expectRefusal(*c.program,
                          "the display \"" + path +
                              "\" that DISPLAY names cannot be reached (it is not of the form [host]:number[.screen], "
                              "and the X client library does not take it as the path of a socket)",
                          path);
            continue;
        }
        const testing::AssertionResult shown = c.server->shows(*c.program);
        EXPECT_TRUE(shown) << c.name;
        // Qt is not sent to a Wayland plugin that is not there, to warn of it.
        EXPECT_EQ(std::string(shown.message()).find("wayland"), std::string::npos) << c.name << ": " << shown.message();
    }
    EXPECT_GE(cases.size(), 4u);
}

// Listeners that accept the connection and never answer, as a hung X server would: the
// program gives up on each after its deadline. They run side by side, to keep the test short.
TEST(NoDisplay, ADisplayThatNeverAnswersIsGivenUpAfterADeadline)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder home;
    using testing_platform::XDisplayListener;
    struct Case {
        XDisplayListener::Where where;
        std::string prefix;
    };
    const Case cases[] = {
        {XDisplayListener::LocalSocket, ":"},
        {XDisplayListener::SocketFile, ":"},
        {XDisplayListener::LoopbackTcp, "127.0.0.1:"},
    };
    std::vector<std::unique_ptr<XDisplayListener>> listeners;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<QProcess>> programs;
    int from = 300;
    for (const Case& c : cases) {
        const int number = testing_platform::freeXDisplayNumber(from);
        ASSERT_GE(number, 0);
        from = number + 1;
        listeners.push_back(std::make_unique<XDisplayListener>(c.where, number));
        ASSERT_TRUE(listeners.back()->ok());
        names.push_back(c.prefix + std::to_string(number));
    }
    QElapsedTimer clock;
    clock.start();
    for (const std::string& name : names)
        programs.push_back(startProgram(home, {{QStringLiteral("DISPLAY"), QString::fromStdString(name)}}));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const bool ended = programs[i]->waitForFinished(static_cast<int>(std::max<qint64>(1, 30000 - clock.elapsed())));
        if (!ended) {
            programs[i]->kill();
            programs[i]->waitForFinished();
        }
        ASSERT_TRUE(ended) << names[i] << ": still waiting after " << clock.elapsed() << " ms";
        expectRefusal(*programs[i],
                      "the display \"" + names[i] +
                          "\" that DISPLAY names cannot be reached (no answer came from it within 5 seconds)",
                      names[i]);
    }
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(programs.size(), std::size(cases));
}

} // namespace
