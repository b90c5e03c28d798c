// The debug submenu: the corrupt-archive scan, the change of the work folder, the table
// views, the picture export, the debug log, the clock check and debug mode.
#include "support/ChainTestBase.h"

#include "support/Records.h"

#include "DemoGameFolder.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "files/FileServices.h"
#include "mainwindow/DebugCommands.h"
#include "platform/PathResolver.h"
#include "platform/RealPlatform.h"
#include "support/GafTestFile.h"
#include "windows/Debugger.h"
#include "windows/ProgressWindows.h"
#include "windows/Settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace files;
using namespace gamedata;
using namespace mainwindow;
using namespace platform;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::readFile;
using fixtures::writeFile;
using platform::Answer;

std::set<std::string> filesUnder(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    return files;
}

bool liesInside(const QString& folder, const QString& path)
{
    return QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath() + '/');
}

// Bind mounts for one test. They are made in a mount namespace of the test's own (its
// thread's, the one the commands run on), whose mounts reach no other process and end with
// this one; each is unmounted when this goes. Nothing can be mounted without the privilege.
class BindMounts {
public:
    BindMounts()
        : m_ready(::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
    {
    }
    ~BindMounts()
    {
        for (auto at = m_points.rbegin(); at != m_points.rend(); ++at)
            ::umount2(at->c_str(), MNT_DETACH);
    }
    BindMounts(const BindMounts&) = delete;
    BindMounts& operator=(const BindMounts&) = delete;

    // What stands at folder is also seen at at (made here).
    bool bind(const fs::path& folder, const fs::path& at)
    {
        if (!m_ready)
            return false;
        fs::create_directories(at);
        if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_points.push_back(at);
        return true;
    }

private:
    bool m_ready;
    std::vector<fs::path> m_points;
};

class DebugCommandsTest : public chain_tests::ChainTestBase {
protected:
    void TearDown() override
    {
        mounts.reset();
        MiniMe::unload();
        if (Debugger::isLoaded())
            Debugger::unload();
        DebugMode = false;
        ChainTestBase::TearDown();
    }

    std::optional<BindMounts> mounts;
};

// ---- the corrupt-archive scan ------------------------------------------------------------------

TEST_F(DebugCommandsTest, CorruptScanListsTheArchivesThatDoNotOpen)
{
    fixtures::GameFolderBuilder(gameFolder())
        .archive("good.ufo", {fixtures::ArchiveEntry::file("units\\a.fbi", "[UNITINFO]\r\n")})
        .archive("zz.hpi", {fixtures::ArchiveEntry::file("units\\b.fbi", "[UNITINFO]\r\n")});
    writeFile(gameFolder() / "broken.HPI", "HAPI this is no archive at all");

    QStringList captionsDuringScan;
    dialogs.onMessage = [&](const platform::MessageRequest& box) -> std::optional<Answer> {
        if (box.title == "Scan for Corrupt HPIs")
            captionsDuringScan << control<QGroupBox>("Frame6")->title() << control<QLabel>("Label1")->text();
        return std::nullopt;
    };
    QString listing;
    modal.whileShown = [&](QWidget* w) {
        if (auto* viewer = qobject_cast<GenericForm*>(w))
            listing = viewer->text();
    };

    // Before "List archives": the scan lists the archives itself.
    ASSERT_TRUE(clickMenu("corruptfiles"));

    EXPECT_EQ(captionsDuringScan, (QStringList{"Scanning HPI File", "Current HPI File"}));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::Information);
    EXPECT_EQ(modal.shownNames(), QStringList{"GenericForm"});
    EXPECT_TRUE(listing.startsWith("These HPI files could not be opened, so they are probably corrupt:\r\n\r\n"
                                   "broken.HPI: "))
        << listing.toStdString();
    EXPECT_FALSE(listing.contains("good.ufo"));
    EXPECT_FALSE(listing.contains("zz.hpi"));
    EXPECT_EQ(listLines("File1"), (QStringList{"broken.HPI", "good.ufo", "zz.hpi"}));
    EXPECT_TRUE(control("File1")->isEnabled());
    EXPECT_EQ(control<QGroupBox>("Frame6")->title(), "TA is installed to");
    EXPECT_EQ(control<QLabel>("Label1")->text(), TADir);
    EXPECT_FALSE(windows::commandsBusy());
}

TEST_F(DebugCommandsTest, CorruptScanOfSoundArchivesSaysSo)
{
    for (const bool withArchive : {false, true}) {
        SCOPED_TRACE(withArchive);
        if (withArchive)
            fixtures::GameFolderBuilder(gameFolder()).archive("good.ufo", {fixtures::ArchiveEntry::file("a.txt", "x")});
        dialogs.clear();
        modal.clear();
        ASSERT_TRUE(clickMenu("corruptfiles"));
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_EQ(dialogs.last().request.text, "No corrupt files were found.");
        EXPECT_EQ(dialogs.last().request.icon, platform::Icon::None);
        EXPECT_TRUE(modal.shown().empty());
    }
}

// ---- Change TEMP Dir ----------------------------------------------------------------------------------

TEST_F(DebugCommandsTest, NewWorkFolderIsAFolderOfItsOwnAndExitLeavesTheChosenFilesAlone)
{
    fixtures::TempFolder chosen;
    writeFile(chosen / "letter.txt", "keep me");
    writeFile(chosen / "VRNH" / "notes.txt", "someone else's VRNH folder");
    writeFile(chosen / "photos" / "cat.bmp", "meow");
    const std::set<std::string> before = filesUnder(chosen.path());
    const QString oldWork = TempDir;

    pickers.chooseFolder(QString::fromStdString(chosen.path().string()));
    ASSERT_TRUE(clickMenu("changetempdir"));

    EXPECT_EQ(pickers.requests().back().title, "Please select your temporary directory (not saved on exit)");
    EXPECT_NE(TempDir, oldWork);
    EXPECT_TRUE(TempDir.endsWith('/'));
    EXPECT_TRUE(liesInside(QString::fromStdString(chosen.path().string()), TempDir));
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    for (const char* sub : {"UNITS", "WEAPONS", "DOWNLOAD", "ANIMS", "MAPS", "BMPICS", "GUIS"})
        EXPECT_TRUE(fs::is_directory(fs::path(TempDir.toStdString()) / sub)) << sub;
    EXPECT_FALSE(fs::exists(fs::path(oldWork.toStdString()))) << "the folder left goes with the change";

    // The program works there; Exit empties and removes only its own folder.
    writeFile(fs::path(TempDir.toStdString()) / "UNITS" / "armcom.fbi", "unit");
    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_EQ(filesUnder(chosen.path()), before);
    EXPECT_EQ(readFile(chosen / "letter.txt"), "keep me");
}

// True when another process cannot lock folder: this one holds its lock.
bool lockedByUs(const QString& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::_exit(fd < 0 ? 2 : ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// After a change the program works in the new folder alone: it holds that folder's lock from
// the change on, empties and removes the folder it left (also, at a second change, the one it
// made in the folder chosen first), and the data count as unread, so that the next Auto
// Check reads them into the new folder.
TEST_F(DebugCommandsTest, ChangeTempDirMovesTheLockAndTheDataToTheNewFolder)
{
    settings.values["Precache"] = "No";
    fixtures::buildDemoGameFolder(gameFolder());
    check();
    const QStringList unitLines = listLines("List1");
    ASSERT_FALSE(platform::listFolder(TempDir + "UNITS", "*.fbi").isEmpty());

    fixtures::TempFolder chosen[2];
    QString left = TempDir;
    for (const fixtures::TempFolder& folder : chosen) {
        SCOPED_TRACE(folder.path().string());
        pickers.chooseFolder(QString::fromStdString(folder.path().string()));
        ASSERT_TRUE(clickMenu("changetempdir"));
        ASSERT_NE(TempDir, left);
        ASSERT_TRUE(liesInside(QString::fromStdString(folder.path().string()), TempDir));

        EXPECT_TRUE(lockedByUs(TempDir)) << "the new folder is locked from the change on";
        EXPECT_FALSE(fs::exists(fs::symlink_status(left.toStdString()))) << "the folder left is emptied and removed";
        EXPECT_TRUE(menuItem("auto")->isEnabled()) << "the data count as unread";
        EXPECT_FALSE(menuItem("conf")->isEnabled());
        EXPECT_EQ(listLines("List1"), QStringList{"[Data not checked yet]"});

        check();
        EXPECT_FALSE(platform::listFolder(TempDir + "UNITS", "*.fbi").isEmpty()) << "read into the new folder";
        EXPECT_EQ(listLines("List1"), unitLines);
        left = TempDir;
    }

    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_FALSE(fs::exists(fs::symlink_status(left.toStdString())));
    EXPECT_TRUE(fs::is_empty(chosen[1].path()));
}

// Refused: folders whose own files a work folder made in them would endanger or that would
// take it away: the root of the file system, the home folder, the game folder, and the work
// folder in use or a folder inside it (which its removal would take along with the new one).
TEST_F(DebugCommandsTest, ChangeTempDirRefusesRootsHomeTheGameFolderAndTheWorkFolderAndKeepsItOnCancel)
{
    const QString work = TempDir;
    writeFile(workFolder() / "UNITS" / "armcom.fbi", "read before");
    const std::set<std::string> workBefore = filesUnder(workFolder());
    ASSERT_TRUE(clickMenu("changetempdir")); // cancelled
    EXPECT_EQ(TempDir, work);
    EXPECT_TRUE(dialogs.messages().empty());

    const struct {
        QString folder;
        const char* because;
    } refused[] = {
        {QStringLiteral("/"), "it is the root of the file system"},
        {QDir::homePath(), "it is your home folder"},
        {withoutTrailingSeparator(TADir), "it is the game folder"},
        {withoutTrailingSeparator(work), "it is the work folder Varnholt uses now"},
        {work + "UNITS", "it lies inside the work folder Varnholt uses now"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.folder.toStdString());
        dialogs.clear();
        pickers.chooseFolder(c.folder);
        ASSERT_TRUE(clickMenu("changetempdir"));
        EXPECT_EQ(TempDir, work);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.last().request.title, "Change TEMP Dir");
        EXPECT_EQ(dialogs.last().request.text, "Varnholt cannot keep its temporary files in " + c.folder + " because " +
                                                   c.because + ". Please choose another folder.");
    }
    EXPECT_TRUE(fs::is_empty(gameFolder()));
    EXPECT_EQ(filesUnder(workFolder()), workBefore) << "the work folder keeps its files, and nothing is made in it";
    EXPECT_TRUE(IsMarkedWorkFolder(work));
    EXPECT_TRUE(lockedByUs(work));
}

// A folder whose name is not UTF-8 ("café €" in Windows-1252 bytes), beside the folder that
// bears the name Qt makes of it (U+FFFD for each byte it cannot read): however the picker
// gives it (through a link, as Qt's text, as the program's own text of the name), it is
// refused with a box that says why, and the work folder never goes into the other folder.
TEST_F(DebugCommandsTest, ChangeTempDirToAFolderNamedInWindows1252IsRefusedAndNeverTakesItsTwin)
{
    fixtures::TempFolder parent;
    const fs::path foreign = parent / "caf\xe9 \x80";
    const fs::path twin = parent / "caf\xef\xbf\xbd \xef\xbf\xbd";
    fs::create_directory(foreign);
    fs::create_directory(twin);
    fs::create_directory_symlink(foreign, parent / "link");
    const QString base = QString::fromStdString(parent.path().string());
    const QString work = TempDir;

    const struct {
        const char* how;
        QString picked;
    } cases[] = {
        {"a link to it", base + "/link"},
        {"the text Qt makes of its name", base + "/" + QFile::decodeName("caf\xe9 \x80")},
        {"the picker's text of its name", pickedPath(QUrl(QStringLiteral("file://") + base + "/caf%E9%20%80"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        dialogs.clear();
        pickers.chooseFolder(c.picked);
        ASSERT_TRUE(clickMenu("changetempdir"));
        EXPECT_EQ(TempDir.toStdString(), work.toStdString());
        EXPECT_TRUE(fs::is_empty(twin)) << "the work folder went into the other folder";
        EXPECT_TRUE(fs::is_empty(foreign));
        EXPECT_EQ(dialogs.messages().size(), 1u);
        if (dialogs.messages().size() != 1u)
            continue;
        EXPECT_EQ(dialogs.last().request.title, "Change TEMP Dir");
        EXPECT_TRUE(dialogs.last().request.text.startsWith("Varnholt cannot keep its temporary files in " + c.picked +
                                                           " because "));
        EXPECT_TRUE(dialogs.last().request.text.contains("not UTF-8 text"))
            << dialogs.last().request.text.toStdString();
    }
    EXPECT_TRUE(IsMarkedWorkFolder(work));
}

// The work folder and the folders inside it are known by what they are, not by the path the
// user took to them: another path (a bind mount of the work folder, of a folder inside it, of
// a folder above it) is refused all the same. A folder above the work folder, on whatever
// path, is no part of it: the new work folder goes in there, beside the one left.
TEST_F(DebugCommandsTest, ChangeTempDirKnowsTheWorkFolderByWhatItIsWhateverPathLeadsThere)
{
    // A work folder under a folder of the test's own, so that the folder above it is one of
    // the test's files too.
    const fs::path outer = programFolder() / "outer";
    const fs::path work = outer / "VRNH";
    for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"})
        fs::create_directories(work / sub);
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(CreateWorkFolderMarker(QString::fromStdString(work.string())));
    ASSERT_TRUE(HoldWorkFolder(QString::fromStdString(work.string())));
    TempDir = QString::fromStdString(work.string()) + '/';
    writeFile(work / "UNITS" / "armcom.fbi", "read before");
    const std::set<std::string> workBefore = filesUnder(work);

    const fs::path at = programFolder() / "mounts";
    mounts.emplace();
    if (!mounts->bind(work, at / "work") || !mounts->bind(work / "UNITS", at / "units") ||
        !mounts->bind(outer, at / "outer"))
        GTEST_SKIP() << "no bind mount can be made here (it takes the privilege to mount)";

    const struct {
        fs::path folder;
        const char* because;
    } refused[] = {
        {at / "work", "it is the work folder Varnholt uses now"},
        {at / "outer" / "VRNH", "it is the work folder Varnholt uses now"},
        {at / "units", "it lies inside the work folder Varnholt uses now"},
        {at / "work" / "UNITS", "it lies inside the work folder Varnholt uses now"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.folder.string());
        dialogs.clear();
        const QString chosen = QString::fromStdString(c.folder.string());
        pickers.chooseFolder(chosen);
        ASSERT_TRUE(clickMenu("changetempdir"));
        EXPECT_EQ(TempDir.toStdString(), work.string() + '/');
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.last().request.title, "Change TEMP Dir");
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  ("Varnholt cannot keep its temporary files in " + chosen + " because " + c.because +
                   ". Please choose another folder.")
                      .toStdString());
    }
    EXPECT_EQ(filesUnder(work), workBefore) << "the work folder keeps its files, and nothing is made in it";
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    EXPECT_TRUE(lockedByUs(TempDir));

    // The folder above it: the new work folder is made there and the one left goes.
    dialogs.clear();
    const QString above = QString::fromStdString((at / "outer").string());
    pickers.chooseFolder(above);
    ASSERT_TRUE(clickMenu("changetempdir"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(liesInside(above, TempDir)) << TempDir.toStdString();
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    EXPECT_TRUE(lockedByUs(TempDir));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_TRUE(fs::is_empty(outer));
}

// A file system mounted on a folder (such as /tmp on a tmpfs) is no root to refuse: the work
// folder goes into a folder of its own there.
TEST_F(DebugCommandsTest, ChangeTempDirTakesAMountPoint)
{
    QString mountPoint;
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (mounts.open(QIODevice::ReadOnly))
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            // mount ID, parent ID, device, root, mount point, options, ... " - " type ...
            const QList<QByteArray> fields = line.split(' ');
            const qsizetype dash = fields.indexOf("-");
            if (fields.size() > 4 && dash > 0 && dash + 1 < fields.size() && fields[dash + 1] == "tmpfs" &&
                fields[4] != "/" && QFileInfo(QString::fromUtf8(fields[4])).isDir() &&
                ::access(fields[4].constData(), W_OK | X_OK) == 0) {
                mountPoint = QString::fromUtf8(fields[4]);
                break;
            }
        }
    if (mountPoint.isEmpty())
        GTEST_SKIP() << "no writable tmpfs mount point here";
    const QString left = TempDir;

    pickers.chooseFolder(mountPoint);
    ASSERT_TRUE(clickMenu("changetempdir"));

    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(liesInside(mountPoint, TempDir)) << TempDir.toStdString();
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    EXPECT_FALSE(fs::exists(fs::symlink_status(left.toStdString())));
    const fs::path made = fs::path(TempDir.toStdString());
    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
}

// ---- the table views -------------------------------------------------------------------------------------

TEST_F(DebugCommandsTest, UnitNumberListingHasItsOwnViewerThatStaysOpen)
{
    addUnit({.UnitNumber = 10});
    addUnit({.UnitNumber = 10});
    addUnit({.UnitNumber = 2500});
    addUnit({.UnitNumber = 12345678});
    ASSERT_TRUE(clickMenu("viewwids"));

    EXPECT_TRUE(modal.shown().empty()); // not modal: the command returned at once
    ASSERT_TRUE(UnitNumberListing::isLoaded());
    UnitNumberListing* listing = UnitNumberListing::instance();
    EXPECT_TRUE(listing->isVisible());
    EXPECT_EQ(listing->text(), "wids stand @ \r\n1. 10\r\n2. 10\r\n3. 2500\r\n4. 1.234568E+07\r\n");

    // A modal text of another command leaves the listing as it is.
    GenericForm::showText(QStringLiteral("something else"));
    EXPECT_TRUE(listing->isVisible());
    EXPECT_EQ(listing->text(), "wids stand @ \r\n1. 10\r\n2. 10\r\n3. 2500\r\n4. 1.234568E+07\r\n");
    EXPECT_TRUE(sound.names().isEmpty()); // the main window is not visible

    NumberOfUnits = 0;
    ASSERT_TRUE(clickMenu("viewwids"));
    EXPECT_EQ(listing->text(), "wids stand @ \r\n");
}

TEST_F(DebugCommandsTest, ViewInternalUidsShowsTheTableViewer)
{
    ASSERT_TRUE(clickMenu("viewuids"));
    EXPECT_EQ(modal.shownNames(), QStringList{"DBugger"});
}

TEST_F(DebugCommandsTest, PictureExportReportsEachFileAndEndsWithDoneIt)
{
    system.randomValues = {0.5};
    for (int files : {0, 3, 4}) {
        SCOPED_TRACE(files);
        fs::remove_all(workFolder() / "ANIMS");
        fs::create_directory(workFolder() / "ANIMS");
        for (int i = 0; i < files; ++i) {
            const std::vector<std::uint8_t> gaf =
                gaftest::gafFile({{"UNIT" + std::to_string(i), {gaftest::rawFrame(64, 64, 7)}}});
            writeFile(workFolder() / "ANIMS" / ("pics" + std::to_string(i) + ".gaf"),
                      std::string(gaf.begin(), gaf.end()));
        }
        dialogs.clear();
        std::vector<int> bars;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (MiniMe::isLoaded() && (bars.empty() || bars.back() != MiniMe::instance()->bar1()->value()))
                bars.push_back(MiniMe::instance()->bar1()->value());
        });
        watch.start(0);
        ASSERT_TRUE(clickMenu("viewbids"));
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_TRUE(dialogs.messages()[0].request.text.startsWith("tmp"));
        EXPECT_EQ(dialogs.messages()[1].request.text, "done it");
        EXPECT_FALSE(MiniMe::isLoaded() && MiniMe::instance()->isVisible());
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(FileExists(TempDir + "BMPICS/UNIT" + QString::number(i) + "_01.bmp")) << i;
        const std::vector<int> expected = files == 3   ? std::vector<int>{33, 67}
                                          : files == 4 ? std::vector<int>{25, 50, 75}
                                                       : std::vector<int>{};
        EXPECT_EQ(bars, expected); // 100 closes the window
    }
}

// ---- debug output, the clock ------------------------------------------------------------------------------------

TEST_F(DebugCommandsTest, ClearDebugOutputEmptiesTheLogAndStartsItAgainInDebugMode)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        DebugMode = debug;
        Debugger::instance()->List1()->addItems({"one", "two"});
        ASSERT_TRUE(clickMenu("cleardebug"));
        const QStringList lines = [] {
            QStringList l;
            for (int i = 0; i < Debugger::instance()->List1()->count(); ++i)
                l << Debugger::instance()->List1()->item(i)->text();
            return l;
        }();
        if (debug) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith("debug output cleared on "));
            EXPECT_EQ(clipboard.text(), lines[0] + "\r\n");
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
}

// The program has no way to set the computer's clock (the system seam only reads it), so
// the check answers from the date it reads.
TEST_F(DebugCommandsTest, MillenniumTestAnswersFromTheDateTheClockGives)
{
    const struct {
        QDateTime now;
        const char* answer;
    } cases[] = {
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), "This computer is year 2000 bug free"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "This computer is year 2000 bug free"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), "This computer has a year 2000 problem"},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), "This computer has a year 2000 problem"},
        {QDateTime(), "The year 2000 test could not be run: the computer's date cannot be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        system.nowValue = c.now;
        dialogs.clear();
        ASSERT_TRUE(clickMenu("testmilbug"));
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.last().request.text, c.answer);
        EXPECT_EQ(dialogs.last().request.buttons, platform::Buttons::Ok);
        EXPECT_EQ(dialogs.last().request.icon, platform::Icon::None);
    }
}

// ---- debug mode ------------------------------------------------------------------------------------------------

TEST_F(DebugCommandsTest, DebugModeAsksBeforeSwitchingOnThenSavesAndRestarts)
{
    QAction* item = menuItem("debugmode");

    // No: nothing saved, nothing started, the mark stays off.
    answerNextBox(Answer::No);
    ASSERT_TRUE(clickMenu("debugmode"));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(dialogs.last().request.title, "Warning");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Question);
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_FALSE(settings.values.contains("Debug Mode"));

    // Yes: saved to disk first, then our own program starts and this one ends.
    answerNextBox(Answer::Yes);
    EXPECT_THROW(item->trigger(), platform::EndedAtOnce);
    EXPECT_EQ(settings.values.value("Debug Mode"), "True");
    EXPECT_GT(settings.syncs, 0);
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, QCoreApplication::applicationFilePath());

    // Switching off asks nothing.
    dialogs.clear();
    item->setChecked(true);
    DebugMode = true;
    EXPECT_THROW(item->trigger(), platform::EndedAtOnce);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(settings.values.value("Debug Mode"), "False");
    EXPECT_EQ(launcher.programs.size(), 2u);
}

} // namespace
