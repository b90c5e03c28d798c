#include "ExtractionFixture.h"
#include "FileSizeLimit.h"
#include "support/AddressSpaceLimit.h"
#include "support/GafTestFile.h"
#include "support/GuiTestBase.h"

#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "pictures/BuildPictures.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace archive;
using namespace gamedata;
using namespace pictures;
using namespace windows;
using fixtures::ArchiveEntry;
using platform::Answer;

namespace {

const std::string Comment = "// Varnholt data (not part of the unit file)";

std::string taggedUnit(const std::string& body, const std::string& archive)
{
    return body + "\r\n\t" + Comment + "\r\n\tSourceUFO=" + archive + ";\r\n";
}

std::string taggedWeapon(const std::string& body, const std::string& archive)
{
    return Comment + "\r\nSourceUFO=" + archive + ";\r\n" + body;
}

std::string picture(const std::string& entryName, std::size_t size)
{
    return fixtures::padded(fixtures::gafFile({entryName}), size);
}

std::vector<ArchiveEntry> rootFiles(const std::string& prefix, int count)
{
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(ArchiveEntry::file(prefix + std::to_string(1000 + i) + ".txt", "x"));
    return entries;
}

// Posts a left click to a widget, as the window system would deliver it later.
void postClick(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// A folder this process cannot write into, also when it runs as root: the folder loses its
// write bits, and the calling thread (the one that reads the archives) its power to write
// past them.
class UnwritableFolder {
public:
    explicit UnwritableFolder(fs::path folder)
        : m_folder(std::move(folder))
    {
        fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~UnwritableFolder()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // False when the folder still takes a file (a process that cannot give up the power).
    bool holds() const
    {
        const fs::path probe = m_folder / "probe";
        if (std::ofstream(probe).good()) {
            fs::remove(probe);
            return false;
        }
        return true;
    }

private:
    fs::path m_folder;
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
};

// Runs an action at every file this process opens in a folder, while that open waits: the
// kernel holds the opening call until the watch answers it (a permission event), so that the
// action can remove files in the middle of a write. Watching needs the power to do so (root);
// holds() is false without it.
class OpenWatch {
public:
    OpenWatch(const fs::path& folder, std::function<void(const fs::path& opened)> action)
        : m_action(std::move(action))
    {
        m_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_fd < 0 || m_stop < 0 ||
            ::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0)
            return;
        m_thread = std::thread([this] { answer(); });
    }
    ~OpenWatch()
    {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        // Closing the watch lets any open still waiting go on.
        for (int fd : {m_fd, m_stop})
            if (fd >= 0)
                ::close(fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool holds() const { return m_thread.joinable(); }

private:
    void answer()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN))
                return;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0)
                    continue;
                std::error_code error;
                const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(event->fd), error);
                if (!error && event->pid == ::getpid())
                    m_action(opened);
                const fanotify_response allow{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t w = ::write(m_fd, &allow, sizeof allow);
                ::close(event->fd);
            }
        }
    }

    std::function<void(const fs::path&)> m_action;
    int m_fd = -1;
    int m_stop = -1;
    std::thread m_thread;
};

class ReadAllDataTest : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        Automatic = 0;
        m_link = std::make_unique<windows::WidgetMainWindowLink>(form(), nullptr, nullptr, form()->linkedControls());
        m_previous = windows::installMainWindowLink(m_link.get());
        settings.values[QStringLiteral("Precache")] = QStringLiteral("No");
    }
    void TearDown() override
    {
        ReadHAPIData::unload();
        AutoCheckProgress::unload();
        MiniMe::unload();
        Debugger::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows::installMainWindowLink(m_previous);
        m_link.reset();
        Automatic = 0;
        DebugMode = false;
        ReadHAPIData::writeLimits = {};
        BusyCursorOff();
        GuiTestBase::TearDown();
    }

    fixtures::GameFolderBuilder game() { return fixtures::GameFolderBuilder(gameFolder()); }
    ReadHAPIData* window() { return ReadHAPIData::instance(); }

    // Step 1 as the main window does it, then Begin.
    void listArchives()
    {
        form()->File1()->setPattern(QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX"));
        form()->File1()->setPath(TADir);
    }
    void readAll()
    {
        listArchives();
        window()->Command1_Click();
    }

    // A reading that stopped at one critical box: that box, and the window back at Begin.
    void expectStoppedAtOneBox(bool hidden, const QString& title, const QString& text)
    {
        EXPECT_TRUE(hidden);
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.titles().join('|').toStdString();
        const platform::MessageRequest& box = dialogs.last().request;
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.icon, platform::Icon::Critical);
        EXPECT_EQ(box.text.toStdString(), text.toStdString());
        EXPECT_EQ(window()->Label1()->text(), "Press begin");
        EXPECT_EQ(window()->Command1()->text(), "Begin");
        EXPECT_FALSE(ReadHAPIData::isReading());
        EXPECT_FALSE(windows::commandsBusy());
    }
    // The window made anew for the next reading, no box shown yet.
    void windowAnew()
    {
        ReadHAPIData::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.clear();
    }
    // Begin in the window as step 2 shows it; true when the reading left it hidden.
    bool beginInTheShownWindow()
    {
        bool hidden = false;
        modal.thenDo([&](QWidget*) {
            window()->Command1()->click();
            hidden = !window()->isVisible();
        });
        platform::modal().showModal(window());
        return hidden;
    }
    // Begin, then Proceed: the reading runs to its end without a box.
    void beginReadsAgain()
    {
        dialogs.clear();
        modal.thenDo([&](QWidget*) {
            window()->Command1()->click();
            EXPECT_EQ(window()->Command1()->text(), "Proceed");
            window()->Command1()->click();
        });
        platform::modal().showModal(window());
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.titles().join('|').toStdString();
    }

    std::map<std::string, std::string> workFiles()
    {
        auto tree = fixtures::readTree(workFolder());
        tree.erase(".varnholt-work-folder");
        return tree;
    }

    // Runs action once, while the reading shows the box with this title.
    void whenBox(const QString& title, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        dialogs.onMessage = [=](const platform::MessageRequest& r) -> std::optional<Answer> {
            if (!*done && r.title == title) {
                *done = true;
                action();
            }
            return std::nullopt;
        };
    }

    // Writes the game's own archive with exactly its released size (the tail is zeros).
    void releasedArchive(const char* name, qint64 size, const std::vector<ArchiveEntry>& entries)
    {
        fixtures::writeArchive(gameFolder() / name, entries);
        fs::resize_file(gameFolder() / name, std::uintmax_t(size));
    }

private:
    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
    windows::MainWindowLink* m_previous = nullptr;
};

TEST_F(ReadAllDataTest, WorkFolderHoldsExactlyTheWantedFilesTaggedAndTheGamesOwnWin)
{
    game()
        .archive("addon.ufo",
                 {ArchiveEntry::file("units\\ARMCOM.FBI", "addon armcom"),
                  ArchiveEntry::file("units\\armfoo.fbi", "[UNITINFO]\r\n\tUnitName=ARMFOO;"),
                  ArchiveEntry::file("units\\notes.txt", "not data"),
                  ArchiveEntry::file("weapons\\foo.tdf", "[FOO_GUN]\n\tID=7;\n"),
                  ArchiveEntry::file("weapons\\empty.tdf", ""), ArchiveEntry::file("gamedata\\weapons.tdf", "[X]"),
                  ArchiveEntry::file("features\\download.tdf", "[X]"),
                  ArchiveEntry::file("download\\armlab.tdf", "[MENUENTRY1]\r\n\t{\r\n\tUNITMENU=ARMLAB;\r\n\t}\r\n"),
                  ArchiveEntry::file("maps\\island.ota", "map"), ArchiveEntry::file("guis\\armlab.gui", "gui"),
                  ArchiveEntry::file("scripts\\armfoo.cob", "script"),
                  ArchiveEntry::file("anims\\armfoo_gadget.gaf", picture("ARMFOO", 20000)),
                  ArchiveEntry::file("anims\\ARMLAB1.GAF", picture("ARMFOO", 20000)),
                  ArchiveEntry::file("anims\\armbig_gadget.gaf", picture("ARMBIG", 85000)),
                  ArchiveEntry::file("anims\\ARMLAB2.GAF", picture("ARMFOO", 85000)),
                  ArchiveEntry::file("anims\\cormex.gaf", picture("CORMEX", 100)),
                  ArchiveEntry::file("anims\\arm09.gaf", picture("ARM09", 100))})
        // Entries differing only in case give one file; "B.ufo" sorts after "a.ufo".
        .archive("B.ufo", {ArchiveEntry::file("units\\DUP.FBI", "from B")})
        .archive("a.ufo", {ArchiveEntry::file("units\\dup.fbi", "from a")})
        // Named like the game's own, but an add-on.
        .archive("totala2.hpi", {ArchiveEntry::file("units\\t2.fbi", "t2")})
        .archive("TOTALA1.HPI", {ArchiveEntry::file("units\\armcom.fbi", "game armcom")})
        .archive("rev31.gp3", {ArchiveEntry::file("weapons\\rev.tdf", "[REV]")});

    readAll();

    const std::map<std::string, std::string> expected = {
        {"UNITS/ARMCOM.FBI", taggedUnit("game armcom", "totala1.hpi")},
        {"UNITS/armfoo.fbi", taggedUnit("[UNITINFO]\r\nUnitName=ARMFOO;", "addon.ufo")},
        {"UNITS/dup.fbi", taggedUnit("from B", "B.ufo")},
        {"UNITS/t2.fbi", taggedUnit("t2", "totala2.hpi")},
        {"WEAPONS/foo.tdf", taggedWeapon("[FOO_GUN]\r\nID=7;\r\n", "addon.ufo")},
        {"WEAPONS/rev.tdf", taggedWeapon("[REV]\r\n", "rev31.gp3")},
        {"DOWNLOAD/armlab.tdf", "addon.ufo\r\n[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\n"},
        {"MAPS/island.ota", "map"},
        {"GUIS/armlab.gui", "gui"},
        {"ANIMS/armfoo_gadget.gaf", picture("ARMFOO", 20000)},
        {"ANIMS/ARMLAB1.GAF", picture("ARMFOO", 20000)},
    };
    EXPECT_EQ(workFiles(), expected);
    EXPECT_EQ(window()->lastReading().archivesRead,
              QStringList({"a.ufo", "addon.ufo", "B.ufo", "totala2.hpi", "totala1.hpi", "rev31.gp3"}));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(window()->Label1()->text(), "Complete!");
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
    EXPECT_EQ(window()->Label2()->text(), "rev31.gp3");
    EXPECT_EQ(window()->Label6()->text(), "Extracted 14 files");
    EXPECT_EQ(window()->Label7()->text(), "Totalling 0.03 megabytes");
    EXPECT_EQ(window()->statusmeter1()->value(), 100);
    EXPECT_EQ(window()->statusmeter2()->value(), 100);
    EXPECT_EQ(window()->ArchivesDone, 2);
    EXPECT_FALSE(ReadHAPIData::isReading());
}

TEST_F(ReadAllDataTest, DamagedEntryShowsTheBoxAndTheReadingGoesOn)
{
    fixtures::writeArchiveWithDamagedEntry(
        gameFolder() / "a.ufo",
        {ArchiveEntry::file("units\\bad.fbi", "CORRUPTED UNIT DATA"), ArchiveEntry::file("units\\good.fbi", "good")},
        "units\\bad.fbi");
    game().archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "b")});
    listArchives();

    // Step 2 by hand: Begin reads (the button says Abort meanwhile), Proceed hides the window.
    QString captionWhileReading, label1WhileReading;
    whenBox(QStringLiteral("HAPI_DECOMPRESSION ERROR"), [&] {
        captionWhileReading = window()->Command1()->text();
        label1WhileReading = window()->Label1()->text();
    });
    bool hiddenByProceed = false;
    modal.thenDo([&](QWidget*) {
        EXPECT_EQ(window()->Command1()->text(), "Begin");
        EXPECT_EQ(window()->Label1()->text(), "Press begin");
        window()->Command1()->click();
        EXPECT_EQ(window()->Command1()->text(), "Proceed");
        EXPECT_EQ(window()->Label1()->text(), "Complete!");
        window()->Command1()->click();
        hiddenByProceed = !window()->isVisible();
    });
    platform::modal().showModal(window());
    EXPECT_TRUE(hiddenByProceed);
    EXPECT_EQ(modal.shown().at(0).title, "Reading all HAPI data");
    EXPECT_EQ(captionWhileReading, "Abort");
    EXPECT_EQ(label1WhileReading, "Please wait!");

    ASSERT_EQ(dialogs.messages().size(), 1u);
    const platform::MessageRequest& box = dialogs.messages()[0].request;
    EXPECT_EQ(box.title, "HAPI_DECOMPRESSION ERROR");
    EXPECT_EQ(box.icon, platform::Icon::Critical);
    EXPECT_EQ(box.buttons, platform::Buttons::Ok);
    EXPECT_EQ(box.text, "Error extracting file!\rThe file could possibly be corrupted. Try reinstalling the file "
                        "from the source. Damn that's helpful isn't it. Anyway, the file (HPI struct) is "
                        "units\\bad.fbi and the current HAPI data file is a.ufo\r\rHave a nice day.");
    const auto files = workFiles();
    EXPECT_EQ(files.count("UNITS/bad.fbi"), 0u);
    EXPECT_EQ(files.at("UNITS/good.fbi"), taggedUnit("good", "a.ufo"));
    EXPECT_EQ(files.at("UNITS/b.fbi"), taggedUnit("b", "b.ufo"));
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
}

// A write that fails for the work folder itself is told once as what it is, and the reading
// stops there: no archive is called damaged, nothing counts as read, and the window is back
// at Begin. Once the folder takes files again, Begin reads everything.
TEST_F(ReadAllDataTest, AWorkFolderThatTakesNoFileStopsTheReadingWithOneBox)
{
    struct Case {
        const char* what;
        // Keeps the work folder from taking files while it lives; nothing when it cannot.
        std::function<std::shared_ptr<void>(const fs::path& work)> block;
        QString title;
        QString text; // %1: the work folder
    };
    const QString stopped = QStringLiteral("\r\rThe reading was stopped, so no conflicts are listed. ");
    const Case cases[] = {
        {"full", [](const fs::path&) { return std::make_shared<fixtures::FileSizeLimit>(64); },
         QStringLiteral("Work folder full"),
         QStringLiteral("The work folder %1 has no room left: units\\a.fbi of a.ufo could not be written into it "
                        "(File too large).") +
             stopped + QStringLiteral("Make room on the work folder's disk, then read all data again.")},
        {"not writable",
         [](const fs::path& work) {
             auto folder = std::make_shared<UnwritableFolder>(work / "UNITS");
             return folder->holds() ? folder : nullptr;
         },
         QStringLiteral("Work folder not writable"),
         QStringLiteral("Varnholt cannot write into its work folder %1: units\\a.fbi of a.ufo could not be written "
                        "(Permission denied).") +
             stopped + QStringLiteral("Make the work folder writable, then read all data again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windowAnew();
        fs::remove_all(gameFolder());
        fs::create_directories(gameFolder());
        game()
            .archive("a.ufo", {ArchiveEntry::file("units\\a.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=A;\r\n}\r\n")})
            .archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=B;\r\n}\r\n")});
        listArchives();

        std::shared_ptr<void> blocked = c.block(workFolder());
        if (!blocked)
            GTEST_SKIP() << "this process writes into any folder";
        const bool hidden = beginInTheShownWindow();
        blocked.reset();

        expectStoppedAtOneBox(hidden, c.title,
                              c.text.arg(QDir::toNativeSeparators(QString::fromStdString(workFolder().string()))));
        EXPECT_EQ(window()->lastReading().archivesRead, QStringList{"a.ufo"});

        // The folder takes files again: Begin reads every archive.
        beginReadsAgain();
        EXPECT_EQ(window()->lastReading().archivesRead, (QStringList{"a.ufo", "b.ufo"}));
        EXPECT_EQ(workFiles().count("UNITS/b.fbi"), 1u);
    }
}

// A write that fails for where one entry's file goes (a folder of its path that the work
// folder does not have) leaves that entry out and says so; the reading goes on.
TEST_F(ReadAllDataTest, AnEntryThatCannotBeWrittenIsNotCalledDamaged)
{
    game().archive("a.ufo", {ArchiveEntry::file("units\\old\\a.fbi", "old"), ArchiveEntry::file("units\\a.fbi", "a")});
    readAll();
    ASSERT_EQ(dialogs.titles(), QStringList{"Archive entry not written"});
    EXPECT_TRUE(dialogs.last().request.text.startsWith(
        "The entry units\\old\\a.fbi of a.ufo was not read: it could not be written into the work folder ("))
        << dialogs.last().request.text.toStdString();
    EXPECT_EQ(workFiles().at("UNITS/a.fbi"), taggedUnit("a", "a.ufo"));
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
}

// The files are written beside the reading, many archives behind it: a later archive's file
// still replaces an earlier one's (a weapon file without lines removes it), and a file that
// cannot be written is told with its own archive, once.
TEST_F(ReadAllDataTest, LaterArchivesReplaceEarlierFilesAndEachFailureIsToldWithItsArchive)
{
    fixtures::GameFolderBuilder builder = game();
    const int archives = 30;
    for (int i = 0; i < archives; ++i) {
        const std::string name = "a" + std::to_string(10 + i) + ".ufo";
        std::vector<ArchiveEntry> entries{ArchiveEntry::file("units\\u.fbi", "from " + name)};
        if (i == 0)
            entries.push_back(ArchiveEntry::file("units\\old\\a.fbi", "old"));
        if (i == archives - 2)
            entries.push_back(ArchiveEntry::file("weapons\\w.tdf", "[W]\n\tID=1;\n"));
        if (i == archives - 1)
            entries.push_back(ArchiveEntry::file("weapons\\w.tdf", ""));
        builder.archive(name, entries);
    }
    readAll();
    ASSERT_EQ(dialogs.titles(), QStringList{"Archive entry not written"});
    EXPECT_TRUE(dialogs.last().request.text.startsWith("The entry units\\old\\a.fbi of a10.ufo was not read"))
        << dialogs.last().request.text.toStdString();
    EXPECT_EQ(window()->lastReading().failed, QStringList{"a10.ufo: units\\old\\a.fbi"});
    EXPECT_EQ(window()->lastReading().filesExtracted, archives + 2); // the weapon file without lines counts
    const std::map<std::string, std::string> files = workFiles();
    EXPECT_EQ(files.at("UNITS/u.fbi"), taggedUnit("from a39.ufo", "a39.ufo"));
    EXPECT_EQ(files.count("WEAPONS/w.tdf"), 0u);
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
}

// What stands in the work folder under a file's name (a link, a pipe, an earlier file) is
// replaced by the entry's file, never followed or written into; a link in a folder's place is
// never entered, and the entry it would take is told as not written.
TEST_F(ReadAllDataTest, LinksAndPipesInTheWorkFolderAreReplacedNeverFollowed)
{
    const fs::path outside = programFolder() / "outside";
    fs::create_directories(outside);
    fixtures::writeFile(outside / "victim.fbi", "outside");
    const fs::path units = workFolder() / "UNITS";
    fs::create_symlink(outside / "victim.fbi", units / "link.fbi");
    fs::create_symlink(outside / "nothing-yet.fbi", units / "dangling.fbi");
    ASSERT_EQ(::mkfifo((units / "pipe.fbi").c_str(), 0600), 0);
    fixtures::writeFile(units / "old.fbi", "from an earlier reading, longer than the new one");
    fs::create_directory_symlink(outside, units / "away");

    game().archive("a.ufo", {ArchiveEntry::file("units\\link.fbi", "link"),
                             ArchiveEntry::file("units\\dangling.fbi", "dangling"),
                             ArchiveEntry::file("units\\pipe.fbi", "pipe"), ArchiveEntry::file("units\\old.fbi", "old"),
                             ArchiveEntry::file("units\\away\\x.fbi", "away")});
    readAll();

    for (const char* name : {"link", "dangling", "pipe", "old"}) {
        SCOPED_TRACE(name);
        const fs::path file = units / (std::string(name) + ".fbi");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fixtures::readFile(file), taggedUnit(name, "a.ufo"));
    }
    EXPECT_EQ(fixtures::readFile(outside / "victim.fbi"), "outside");
    EXPECT_FALSE(fs::exists(outside / "nothing-yet.fbi"));
    EXPECT_FALSE(fs::exists(outside / "x.fbi"));
    ASSERT_EQ(dialogs.titles(), QStringList{"Archive entry not written"});
    EXPECT_TRUE(dialogs.last().request.text.startsWith("The entry units\\away\\x.fbi of a.ufo was not read"))
        << dialogs.last().request.text.toStdString();
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
}

// Work files that something else removes while the reading runs (an older instance that
// empties the work folder at its start or exit, a clean-up of temporary files) are told as
// what they are, and the reading stops as it does for a full work folder: the conflict check
// would miss what they held. A work folder made anew under its name is not the one held:
// only a new start takes it.
TEST_F(ReadAllDataTest, WorkFilesRemovedDuringTheReadingStopItWithOneBox)
{
    const fs::path work = workFolder();
    const auto makeWork = [work] {
        fs::create_directories(work / "UNITS");
        files::CreateWorkFolderMarker(QString::fromStdString(work.string()));
    };
    // As a start makes and holds it.
    const auto startAnew = [work, makeWork] {
        fs::remove_all(work);
        makeWork();
        ASSERT_TRUE(files::HoldWorkFolder(QString::fromStdString(work.string())));
    };
    struct Case {
        const char* what;
        std::function<void()> remove; // in a process of its own, once a.ufo is read
        QString text;                 // %1: the work folder
        // Or, when the reading let no events run between the archives, what it finds at its end.
        QString seenAtTheEnd;
    };
    const QString removed = QStringLiteral("Files were removed from the work folder %1 while Varnholt read the data: ");
    const QString stopped = QStringLiteral("\r\rThe reading was stopped, so no conflicts are listed. Make sure nothing "
                                           "else removes files from the work folder, then ");
    const QString restart =
        QStringLiteral("exit and start Varnholt again, which makes the work folder anew, and read all data again.");
    const Case cases[] = {
        {"the work folder removed", [work] { fs::remove_all(work); },
         removed +
             QStringLiteral("units\\b.fbi of b.ufo could not be written, because the folder it goes into is gone (No "
                            "such file or directory).") +
             stopped + restart,
         removed + QStringLiteral("units\\a.fbi of a.ufo was written into it and is gone.") + stopped + restart},
        {"the work folder emptied and made anew",
         [work, makeWork] {
             fs::remove_all(work);
             makeWork();
         },
         removed +
             QStringLiteral("units\\b.fbi of b.ufo could not be written, because the folder it goes into is gone (No "
                            "such file or directory).") +
             stopped + restart,
         removed + QStringLiteral("units\\a.fbi of a.ufo was written into it and is gone.") + stopped + restart},
        {"one file removed", [work] { fs::remove(work / "UNITS" / "a.fbi"); },
         removed + QStringLiteral("units\\a.fbi of a.ufo was written into it and is gone.") + stopped +
             QStringLiteral("read all data again.")},
    };
    game()
        .archive("a.ufo", {ArchiveEntry::file("units\\a.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=A;\r\n}\r\n")})
        .archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=B;\r\n}\r\n")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windowAnew();
        startAnew();
        listArchives();

        // Looks at the work folder whenever the reading lets events run.
        bool done = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (done || !fs::exists(work / "UNITS" / "a.fbi"))
                return;
            done = true;
            const pid_t other = ::fork();
            if (other == 0) {
                c.remove();
                ::_exit(0);
            }
            ::waitpid(other, nullptr, 0);
        });
        watch.start();
        const bool hidden = beginInTheShownWindow();
        watch.stop();

        ASSERT_TRUE(done) << "the reading never let events run after a.ufo";
        const QString folder = QDir::toNativeSeparators(QString::fromStdString(work.string()));
        const bool atTheEnd = !c.seenAtTheEnd.isEmpty() && !dialogs.messages().empty() &&
                              dialogs.last().request.text == c.seenAtTheEnd.arg(folder);
        expectStoppedAtOneBox(hidden, QStringLiteral("Work files removed"),
                              (atTheEnd ? c.seenAtTheEnd : c.text).arg(folder));
    }

    // With the work folder whole again, Begin reads every archive.
    beginReadsAgain();
    EXPECT_EQ(workFiles().count("UNITS/a.fbi"), 1u);
    EXPECT_EQ(workFiles().count("UNITS/b.fbi"), 1u);
}

// Work files removed while the reading writes one of them (between its file being made and
// being put in place) are told once as removed, and the reading stops there: the entry is not
// reported as one that could not be written, next to a second box at the end.
TEST_F(ReadAllDataTest, WorkFilesRemovedWhileOneIsWrittenStopTheReadingWithOneBox)
{
    const fs::path units = workFolder() / "UNITS";
    struct Case {
        const char* what;
        fs::path folder;                  // where the files go
        std::vector<std::string> names;   // written in this order, the last one in flight
        std::function<void()> removeMore; // besides the file in flight
        QString told;                     // of the last entry
    };
    std::vector<std::string> fifty;
    for (int i = 0; i < 50; ++i)
        fifty.push_back("u" + std::to_string(1000 + i) + ".fbi");
    const Case cases[] = {
        {"50 unit files", units, fifty,
         [&] {
             for (const std::string& name : fifty)
                 fs::remove(units / name);
         },
         QStringLiteral("units\\u1049.fbi of a.ufo was removed while it was written (No such file or directory).")},
        // A folder inside one of the work folder's own, which the reading wrote into before.
        {"their folder",
         units / "sub",
         {"x1.fbi", "x2.fbi"},
         [&] { fs::remove_all(units / "sub"); },
         QStringLiteral("units\\sub\\x2.fbi of a.ufo could not be written, because the folder it goes into is gone "
                        "(No such file or directory).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windowAnew();
        fs::remove_all(gameFolder());
        fs::create_directories(gameFolder());
        fs::create_directories(c.folder);
        const std::string entryFolder = c.folder == units ? "units\\" : "units\\sub\\";
        std::vector<ArchiveEntry> entries;
        for (const std::string& name : c.names)
            entries.push_back(ArchiveEntry::file(entryFolder + name, "[UNITINFO]\r\n"));
        game().archive("a.ufo", entries).archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "[UNITINFO]\r\n")});
        listArchives();

        // At the last file, once it is made and before it is put in place, it goes, and the
        // others with it.
        std::size_t opens = 0;
        std::string inFlight;
        std::optional<OpenWatch> watch;
        watch.emplace(c.folder, [&](const fs::path& opened) {
            if (++opens != c.names.size())
                return;
            inFlight = opened.filename().string();
            std::error_code ignored;
            fs::remove(opened, ignored);
            c.removeMore();
        });
        if (!watch->holds())
            GTEST_SKIP() << "this process cannot watch the opens of a folder";
        const bool hidden = beginInTheShownWindow();
        watch.reset();

        EXPECT_NE(inFlight.find(c.names.back()), std::string::npos) << inFlight;
        expectStoppedAtOneBox(
            hidden, QStringLiteral("Work files removed"),
            QStringLiteral("Files were removed from the work folder %1 while Varnholt read the data: ")
                    .arg(QDir::toNativeSeparators(QString::fromStdString(workFolder().string()))) +
                c.told +
                QStringLiteral("\r\rThe reading was stopped, so no conflicts are listed. Make sure nothing else "
                               "removes files from the work folder, then read all data again."));
        EXPECT_EQ(window()->lastReading().archivesRead, QStringList{"a.ufo"});
    }

    // With nothing removed, Begin reads every archive.
    fs::create_directories(units / "sub");
    beginReadsAgain();
    EXPECT_EQ(workFiles().count("UNITS/sub/x2.fbi"), 1u);
    EXPECT_EQ(workFiles().count("UNITS/b.fbi"), 1u);
}

TEST_F(ReadAllDataTest, AbortAnsweredNoGoesOnAndYesEndsAtOnce)
{
    fixtures::writeArchiveWithDamagedEntry(gameFolder() / "a.ufo",
                                           {ArchiveEntry::file("units\\bad.fbi", "CORRUPTED DATA")}, "units\\bad.fbi");
    game().archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "b")});

    // The user clicks Abort while the reading runs.
    whenBox(QStringLiteral("HAPI_DECOMPRESSION ERROR"), [this] { window()->Command1_Click(); });
    answerNextBox(Answer::No);
    readAll();
    EXPECT_FALSE(terminator.ended());
    EXPECT_EQ(dialogs.titles(), QStringList({"Really abort?", "HAPI_DECOMPRESSION ERROR"}));
    EXPECT_EQ(dialogs.messages()[0].request.text, "Are you sure?");
    EXPECT_EQ(dialogs.messages()[0].request.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(workFiles().count("UNITS/b.fbi"), 1u);
    EXPECT_EQ(window()->Command1()->text(), "Proceed");

    ReadHAPIData::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fs::remove(workFolder() / "UNITS" / "b.fbi");
    dialogs.clear();
    whenBox(QStringLiteral("HAPI_DECOMPRESSION ERROR"), [this] { window()->Command1_Click(); });
    answerNextBox(Answer::Yes);
    EXPECT_THROW(readAll(), platform::EndedAtOnce);
    EXPECT_TRUE(terminator.ended());
    EXPECT_EQ(workFiles().count("UNITS/b.fbi"), 0u) << "nothing is read after Yes";
    EXPECT_EQ(dialogs.titles(), QStringList({"Really abort?"}));
}

TEST_F(ReadAllDataTest, WhileReadingNoOtherCommandRunsAndNothingRunsTwice)
{
    fixtures::writeArchiveWithDamagedEntry(
        gameFolder() / "a.ufo",
        {ArchiveEntry::file("units\\bad.fbi", "CORRUPTED DATA"), ArchiveEntry::file("units\\a.fbi", "a")},
        "units\\bad.fbi");
    game().archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "b")});
    listArchives();

    QPushButton other(QStringLiteral("Exit"));
    other.show();
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
    window()->show();

    bool busyInside = false;
    bool boxSeen = false;
    dialogs.onMessage = [&](const platform::MessageRequest& r) -> std::optional<Answer> {
        if (r.title == "Really abort?")
            return Answer::No; // the click on Abort while reading
        if (!boxSeen && r.title == "HAPI_DECOMPRESSION ERROR") {
            boxSeen = true;
            busyInside = ReadHAPIData::isReading() && windows::commandsBusy();
            window()->ReadALLData(); // a second reading does not start
            postClick(&other);       // another command, delivered at the next yield
            postClick(window()->Command1());
        }
        return std::nullopt;
    };
    // A second click on Begin, waiting in the queue when the first one runs.
    postClick(window()->Command1());
    window()->Command1_Click();

    EXPECT_TRUE(busyInside);
    EXPECT_EQ(otherClicks, 0);
    EXPECT_EQ(dialogs.titles(), QStringList({"HAPI_DECOMPRESSION ERROR", "Really abort?"}));
    EXPECT_EQ(window()->lastReading().archivesRead, QStringList({"a.ufo", "b.ufo"}));
    EXPECT_EQ(window()->lastReading().filesExtracted, 2);
    EXPECT_FALSE(ReadHAPIData::isReading());
    EXPECT_FALSE(windows::commandsBusy());

    // Once the reading is over, the other window takes clicks again.
    postClick(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(otherClicks, 1);
}

TEST_F(ReadAllDataTest, AutomaticModeMovesTheReadingBarAndLeavesTheLabels)
{
    Automatic = 1;
    game()
        .archive("addon.ufo", {ArchiveEntry::file("units\\x.fbi", "x")})
        .archive("totala1.hpi", {ArchiveEntry::file("units\\y.fbi", "y")});
    fixtures::writeArchiveWithDamagedEntry(gameFolder() / "rev31.gp3",
                                           {ArchiveEntry::file("units\\bad.fbi", "CORRUPTED DATA")}, "units\\bad.fbi");
    int officialBar = -1, readingBar = -1;
    whenBox(QStringLiteral("HAPI_DECOMPRESSION ERROR"), [&] {
        officialBar = window()->statusmeter2()->value();
        readingBar = AutoCheckProgress::instance()->ccrpProgressBar1()->value();
    });
    listArchives();
    window()->ReadALLData();

    // Two own archives: the "Official" bar moves by halves; (100 x 0.5 + 50 x 1.5) / 2 = 62.5 -> 62.
    EXPECT_EQ(officialBar, 50);
    EXPECT_EQ(readingBar, 62);
    EXPECT_EQ(AutoCheckProgress::instance()->ccrpProgressBar1()->value(), 100);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(window()->Label2()->text(), "");
    EXPECT_EQ(window()->Label3()->text(), "");
    EXPECT_EQ(window()->Label6()->text(), "Extracted 0 files");
    EXPECT_EQ(window()->Label7()->text(), "Totalling 0 megabytes");
    EXPECT_EQ(window()->Label1()->text(), "Complete!");
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
    EXPECT_EQ(workFiles().at("UNITS/y.fbi"), taggedUnit("y", "totala1.hpi"));
}

TEST_F(ReadAllDataTest, ReleasedOwnArchivesMoveTheOfficialBarByEntries)
{
    Automatic = 1;
    // 300 entries in the three archives together: the last step is 300 / 4797 = 6.25% -> 6,
    // and the reading bar ends at (100 x 0.5 + 6 x 1.5) / 2 = 29.5 -> 30.
    releasedArchive("TOTALA1.HPI", ReadHAPIData::OwnArchiveSizes[0], rootFiles("t", 100));
    releasedArchive("ccdata.ccx", ReadHAPIData::OwnArchiveSizes[1], rootFiles("c", 100));
    releasedArchive("rev31.gp3", ReadHAPIData::OwnArchiveSizes[2], rootFiles("r", 100));
    listArchives();
    window()->ReadALLData();
    EXPECT_EQ(window()->lastReading().archivesRead, QStringList({"totala1.hpi", "ccdata.ccx", "rev31.gp3"}));
    EXPECT_TRUE(window()->lastReading().unopened.isEmpty());
    EXPECT_EQ(AutoCheckProgress::instance()->ccrpProgressBar1()->value(), 30);
}

TEST_F(ReadAllDataTest, UnsafeNamesAreSkippedAndUnreadableArchivesLogged)
{
    DebugMode = true;
    fixtures::writeRawArchive(gameFolder() / "evil.ufo", {ArchiveEntry::file("units\\..\\..\\escaped.fbi", "x"),
                                                          ArchiveEntry::file("units\\c:drive.fbi", "x"),
                                                          // "/" inside one stored name: a bad name, not a damaged entry
                                                          ArchiveEntry::file("units\\sub/slash.fbi", "x"),
                                                          ArchiveEntry::file("units\\fine.fbi", "fine")});
    fixtures::writeFile(gameFolder() / "broken.ccx", "not an archive at all");

    readAll();

    const ReadingSummary& summary = window()->lastReading();
    EXPECT_EQ(summary.refused, QStringList({"evil.ufo: units\\..\\..\\escaped.fbi", "evil.ufo: units\\c:drive.fbi",
                                            "evil.ufo: units\\sub/slash.fbi"}));
    EXPECT_TRUE(summary.failed.isEmpty());
    EXPECT_EQ(summary.unopened, QStringList({"broken.ccx"}));
    EXPECT_FALSE(fs::exists(workFolder().parent_path() / "escaped.fbi"));
    EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/fine.fbi", taggedUnit("fine", "evil.ufo")}}));
    // A few refused entries: the user sees a box for each.
    ASSERT_EQ(dialogs.titles(), QStringList({"Archive entry refused", "Archive entry refused", "Archive entry refused",
                                             "Archives skipped"}));
    EXPECT_EQ(dialogs.messages()[2].request.text, "The entry units\\sub/slash.fbi of evil.ufo was not read: its name "
                                                  "cannot be used as a file name.");
    EXPECT_EQ(dialogs.messages()[2].request.icon, platform::Icon::Critical);
    EXPECT_TRUE(DebugLogText().contains("cannot open archive")) << DebugLogText().toStdString();
    EXPECT_TRUE(DebugLogText().contains("broken.ccx"));
}

TEST_F(ReadAllDataTest, OverLongBuildMenuFileLeavesItsArchive)
{
    std::string big;
    for (int i = 0; i < 4999; ++i)
        big += "MENU=2;\r\n";
    game()
        .archive("a.ufo", {ArchiveEntry::file("download\\big.tdf", big), ArchiveEntry::file("units\\later.fbi", "l")})
        .archive("b.ufo", {ArchiveEntry::file("units\\b.fbi", "b")});
    readAll();
    EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/b.fbi", taggedUnit("b", "b.ufo")}}));
    EXPECT_EQ(window()->lastReading().givenUp, QStringList({"a.ufo"}));
    EXPECT_TRUE(fs::exists(gameFolder() / "a.ufo"));
}

TEST_F(ReadAllDataTest, ArchivesSkippedWholeOrInPartAreNamedInOneBoxAtTheEnd)
{
    std::string big;
    for (int i = 0; i < 4999; ++i)
        big += "MENU=2;\r\n";
    game()
        .archive("a.ufo", {ArchiveEntry::file("download\\big.tdf", big), ArchiveEntry::file("units\\later.fbi", "l")})
        .archive("good.ufo", {ArchiveEntry::file("units\\good.fbi", "g")});
    fixtures::writeFile(gameFolder() / "broken.ccx", "not an archive at all");
    fixtures::writeFolderLoopArchive(gameFolder() / "loop.ufo");

    for (std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(mode ? "automatic" : "by hand");
        Automatic = mode;
        dialogs.clear();
        ReadHAPIData::unload();
        listArchives();
        window()->ReadALLData();

        // One box, after the reading, however many archives it names.
        ASSERT_EQ(dialogs.titles(), QStringList({"Archives skipped"}));
        const platform::MessageRequest& box = dialogs.last().request;
        EXPECT_EQ(box.icon, platform::Icon::Warning);
        EXPECT_EQ(box.buttons, platform::Buttons::Ok);
        const QStringList lines = box.text.split(QLatin1Char('\r'));
        ASSERT_EQ(lines.size(), 4) << box.text.toStdString();
        EXPECT_EQ(lines[0], "3 archives were skipped, so conflicts in them are not listed:");
        EXPECT_EQ(lines[1], "a.ufo: its build-menu file download\\big.tdf has more than 4998 lines, so the rest of the "
                            "archive was not read");
        EXPECT_TRUE(lines[2].startsWith("broken.ccx: it cannot be opened (")) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].startsWith("loop.ufo: it cannot be opened (")) << lines[3].toStdString();
        EXPECT_EQ(window()->lastReading().unopened, QStringList({"broken.ccx", "loop.ufo"}));
        EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/good.fbi", taggedUnit("g", "good.ufo")}}));
    }
}

TEST_F(ReadAllDataTest, ManySkippedArchivesAreCountedPastTheFirstTen)
{
    for (int i = 0; i < 12; ++i)
        fixtures::writeFile(gameFolder() / ("broken" + std::to_string(10 + i) + ".ufo"), "not an archive");
    readAll();
    ASSERT_EQ(dialogs.titles(), QStringList({"Archives skipped"}));
    const QStringList lines = dialogs.last().request.text.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], "12 archives were skipped, so conflicts in them are not listed:");
    EXPECT_TRUE(lines[10].startsWith("broken19.ufo: it cannot be opened")) << lines[10].toStdString();
    EXPECT_EQ(lines[11], "... and 2 more.");
}

TEST_F(ReadAllDataTest, PrecacheOfferIsMadeOnceAndYesExportsEveryPicture)
{
    struct Case {
        QString stored;
        bool asked;
    };
    for (const Case& c : {Case{"Yes", false}, Case{"No", false}}) {
        settings.values[QStringLiteral("Precache")] = c.stored;
        readAll();
        EXPECT_TRUE(dialogs.messages().empty()) << c.stored.toStdString();
        ReadHAPIData::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    game().archive("a.ufo", {ArchiveEntry::file("anims\\armfoo_gadget.gaf", fixtures::gafFile({"ARMFOO", "ARMBAR"})),
                             ArchiveEntry::file("anims\\corlab1.gaf", fixtures::gafFile({"CORFOO"}))});
    settings.values[QStringLiteral("Precache")] = QString();
    MiniMe::instance()->show();
    answerNextBox(Answer::Yes);
    readAll();
    ASSERT_EQ(dialogs.titles(), QStringList({"Precache?"}));
    EXPECT_EQ(dialogs.last().request.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Question);
    EXPECT_EQ(settings.values.value(QStringLiteral("Precache")), "Yes");
    EXPECT_FALSE(MiniMe::isLoaded());
    EXPECT_EQ(window()->Label4()->text(), "Please");
    EXPECT_EQ(window()->Label5()->text(), "wait");
    for (const char* name : {"ARMFOO_01.bmp", "ARMBAR_01.bmp", "CORFOO_01.bmp"}) {
        EXPECT_EQ(fs::file_size(programFolder() / "precache" / name), 1078u + 8 * 8) << name;
        EXPECT_EQ(fixtures::readFile(workFolder() / "BMPICS" / name),
                  fixtures::readFile(programFolder() / "precache" / name));
    }
}

TEST_F(ReadAllDataTest, PrecacheAnswerIsStoredOnlyWhenItWasCarriedOut)
{
    settings.values[QStringLiteral("Precache")] = QString();
    answerNextBox(Answer::No);
    readAll();
    EXPECT_EQ(settings.values.value(QStringLiteral("Precache")), "No");

    windowAnew();
    // A file where the folder should go: the folder cannot be made.
    fixtures::writeFile(programFolder() / "precache", "in the way");
    settings.values[QStringLiteral("Precache")] = QString();
    answerNextBox(Answer::Yes);
    readAll();
    EXPECT_EQ(settings.values.value(QStringLiteral("Precache")), "");
    EXPECT_EQ(dialogs.titles(), QStringList({"Precache?", "Precache?"}));
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Warning);
    EXPECT_EQ(window()->Command1()->text(), "Proceed");
}

} // namespace

// ---- hostile add-ons ----------------------------------------------------------------------------

namespace {

// A GAF file of a few hundred bytes whose entries each name one frame of side x side
// pixels without pixel data (drawn as background): exported, each is a BMP of side x side.
std::string gafBomb(const std::string& prefix, int entries, std::int16_t side)
{
    std::vector<gaftest::Entry> list;
    for (int i = 0; i < entries; ++i)
        list.push_back({prefix + std::to_string(i), {gaftest::Frame{side, side, 2, {}, {}}}});
    const std::vector<std::uint8_t> bytes = gaftest::gafFile(list);
    return std::string(bytes.begin(), bytes.end());
}

std::uint64_t folderBytes(const fs::path& folder)
{
    std::uint64_t sum = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        sum += entry.file_size();
    return sum;
}

} // namespace

TEST_F(ReadAllDataTest, AZlibBombIsRefusedBeforeAnythingIsAllocatedForIt)
{
    DebugMode = true;
    // 1 GiB of one letter as a unit file, in an archive of less than 2 MB.
    fixtures::writeRawArchive(gameFolder() / "bomb.ufo", {ArchiveEntry::zlibBomb("units\\bomb.fbi", 1u << 30),
                                                          ArchiveEntry::file("units\\fine.fbi", "fine")});
    ASSERT_LT(fs::file_size(gameFolder() / "bomb.ufo"), 2u << 20);
    {
        // Reading it whole would need 1 GiB at least; the read must do with far less.
        const testing_platform::AddressSpaceLimit limit(rlim_t(256) << 20);
        readAll();
    }

    const ReadingSummary& summary = window()->lastReading();
    EXPECT_EQ(summary.tooLarge, QStringList({"bomb.ufo: units\\bomb.fbi"}));
    EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/fine.fbi", taggedUnit("fine", "bomb.ufo")}}));
    ASSERT_EQ(dialogs.titles(), QStringList({"Archive entry refused"}));
    EXPECT_EQ(dialogs.last().request.text,
              "The entry units\\bomb.fbi of bomb.ufo was not read: it is larger than 4194304 bytes.");
    EXPECT_TRUE(DebugLogText().contains("entry refused: units\\bomb.fbi in bomb.ufo claims 1073741824 bytes"))
        << DebugLogText().toStdString();
}

TEST_F(ReadAllDataTest, AnArchiveWithThousandsOfBadEntriesShowsOneSummaryBox)
{
    Automatic = 1;
    std::vector<ArchiveEntry> flood;
    for (int i = 0; i < 5000; ++i)
        flood.push_back(ArchiveEntry::file("units\\bad/" + std::to_string(10000 + i) + ".fbi", "x"));
    flood.push_back(ArchiveEntry::file("units\\fine.fbi", "fine"));
    fixtures::writeRawArchive(gameFolder() / "flood.ufo", flood);
    fixtures::writeArchiveWithDamagedEntry(gameFolder() / "other.ufo",
                                           {ArchiveEntry::file("units\\broken.fbi", "CORRUPTED UNIT DATA")},
                                           "units\\broken.fbi");
    listArchives();
    window()->ReadALLData();

    // One box for the 5,000 of flood.ufo, the program's own box for the one of other.ufo.
    ASSERT_EQ(dialogs.titles(), QStringList({"Archive errors", "HAPI_DECOMPRESSION ERROR"}));
    const platform::MessageRequest& summary = dialogs.messages()[0].request;
    EXPECT_EQ(summary.icon, platform::Icon::Critical);
    EXPECT_EQ(summary.text, "5000 entries of flood.ufo could not be used. The first of them:\r"
                            "units\\bad/10000.fbi (its name cannot be used as a file name)\r"
                            "units\\bad/10001.fbi (its name cannot be used as a file name)\r"
                            "units\\bad/10002.fbi (its name cannot be used as a file name)\r"
                            "units\\bad/10003.fbi (its name cannot be used as a file name)\r"
                            "units\\bad/10004.fbi (its name cannot be used as a file name)\r"
                            "... and 4995 more.");
    EXPECT_EQ(window()->lastReading().refused.size(), 5000);
    EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/fine.fbi", taggedUnit("fine", "flood.ufo")}}));
}

TEST_F(ReadAllDataTest, APrecacheOfGafBombsWritesNoMoreThanItsCaps)
{
    DebugMode = true;
    // Ten files of a few hundred bytes, each naming four pictures of 4096 x 4096 (16 MiB
    // each as a BMP file); one of 600 pictures of 256 x 256 (40 MB together); and one real
    // build picture.
    std::vector<ArchiveEntry> entries;
    for (int k = 1; k <= 8; ++k)
        entries.push_back(ArchiveEntry::file("anims\\huge" + std::to_string(k) + ".gaf",
                                             gafBomb("HUGE" + std::to_string(k) + "_", 4, 4096)));
    entries.push_back(ArchiveEntry::file("anims\\many1.gaf", gafBomb("MANY", 600, 256)));
    entries.push_back(ArchiveEntry::file("anims\\armfoo_gadget.gaf", fixtures::gafFile({"ARMFOO"}, 64)));
    game().archive("bombs.ufo", entries);
    ASSERT_LT(fs::file_size(gameFolder() / "bombs.ufo"), 100000u);
    settings.values[QStringLiteral("Precache")] = QString();
    answerNextBox(Answer::Yes);
    readAll();

    const fs::path precache = programFolder() / "precache";
    EXPECT_LE(folderBytes(precache), std::uint64_t(PrecacheBytesMax));
    EXPECT_GT(folderBytes(precache), std::uint64_t(PrecacheBytesMax) - std::uint64_t(PictureBytesMax));
    EXPECT_FALSE(fs::exists(precache / "HUGE1_0_01.bmp"));
    EXPECT_EQ(fs::file_size(precache / "ARMFOO_01.bmp"), 1078u + 64 * 64);
    EXPECT_EQ(fs::file_size(precache / "MANY0_01.bmp"), std::uintmax_t(PictureBytesMax));
    EXPECT_FALSE(fs::exists(precache / "MANY599_01.bmp"));
    EXPECT_TRUE(DebugLogText().contains("picture HUGE1_0 not exported: it would write 16778294 bytes"))
        << DebugLogText().toStdString();
    // The copy into the work folder takes the same bytes.
    EXPECT_EQ(folderBytes(workFolder() / "BMPICS"), folderBytes(precache));
}

TEST_F(ReadAllDataTest, AnArchiveOfOneSharedCopyIsSkippedBeforeItWritesAnything)
{
    // 600 unit entries of just under 4 MiB each, all one stored copy: 2.4 GB claimed by an
    // archive of a few dozen kilobytes.
    fixtures::writeSharedCopyArchive(gameFolder() / "shared.ufo", "units", 600, ReadHAPIData::EntrySizeLimit - 1);
    ASSERT_LT(fs::file_size(gameFolder() / "shared.ufo"), 64u << 10);
    game().archive("zgood.ufo", {ArchiveEntry::file("units\\good.fbi", "g")});
    Automatic = 1;
    listArchives();
    window()->ReadALLData();

    std::uint64_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(workFolder()))
        if (entry.is_regular_file())
            written += entry.file_size();
    EXPECT_LT(written, std::uint64_t(64) << 20);
    EXPECT_EQ(workFiles(), (std::map<std::string, std::string>{{"UNITS/good.fbi", taggedUnit("g", "zgood.ufo")}}));
    EXPECT_EQ(window()->lastReading().overLimit, QStringList({"shared.ufo"}));
    ASSERT_EQ(dialogs.titles(), QStringList({"Archives skipped"}));
    EXPECT_EQ(dialogs.last().request.text, "An archive was skipped, so conflicts in it are not listed:\r"
                                           "shared.ufo: it would put 2400 MB into the work folder, more than the 64 "
                                           "MB one archive may");
}

TEST_F(ReadAllDataTest, WhatAReadingAndAnArchiveWriteIsBounded)
{
    const std::string unit(90 << 10, 'u');
    const std::string braces(30000, '{'); // written back a brace a line with CR LF: three times its size
    struct Case {
        const char* name;
        ReadHAPIData::WriteLimits limits;
        std::map<std::string, std::vector<ArchiveEntry>> archives;
        std::vector<std::string> files; // in the work folder afterwards
        QString skipped;
    } cases[] = {
        {"the reading's limit skips an archive, a smaller one after it is read",
         {1u << 20, 200u << 10},
         {{"a.ufo", {ArchiveEntry::file("units\\a.fbi", unit)}},
          {"b.ufo", {ArchiveEntry::file("units\\b.fbi", unit)}},
          {"c.ufo", {ArchiveEntry::file("units\\c.fbi", unit)}},
          {"d.ufo", {ArchiveEntry::file("units\\d.fbi", "d")}}},
         {"UNITS/a.fbi", "UNITS/b.fbi", "UNITS/d.fbi"},
         "c.ufo: with its 0.1 MB the reading would put more than 0.2 MB into the work folder"},
        {"an archive's limit stops it where its files come to more than it claimed",
         {80u << 10, 1u << 20},
         {{"e.ufo",
           {ArchiveEntry::file("units\\e.fbi", "e"), ArchiveEntry::file("weapons\\a.tdf", braces),
            ArchiveEntry::file("weapons\\b.tdf", "[B]\r\n")}}},
         {"UNITS/e.fbi"},
         "e.ufo: it reached the 0.1 MB one archive may put into the work folder, so the rest of it was not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(gameFolder());
        fs::create_directories(gameFolder());
        for (const auto& [name, entries] : c.archives)
            game().archive(name, entries);
        for (const char* sub : {"UNITS", "WEAPONS"}) {
            fs::remove_all(workFolder() / sub);
            fs::create_directory(workFolder() / sub);
        }
        ReadHAPIData::writeLimits = c.limits;
        dialogs.clear();
        ReadHAPIData::unload();
        readAll();

        std::vector<std::string> files;
        for (const auto& [path, bytes] : workFiles())
            files.push_back(path);
        EXPECT_EQ(files, c.files);
        std::uint64_t written = 0;
        for (const auto& [path, bytes] : workFiles())
            written += bytes.size();
        EXPECT_LE(written, c.limits.reading);
        EXPECT_EQ(window()->lastReading().bytesWritten, written);
        ASSERT_EQ(dialogs.titles(), QStringList({"Archives skipped"}));
        EXPECT_EQ(dialogs.last().request.text,
                  "An archive was skipped, so conflicts in it are not listed:\r" + c.skipped);
    }
}
