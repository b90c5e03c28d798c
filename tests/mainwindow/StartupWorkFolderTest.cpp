/*
 * Tests how start-up prepares the work folder. It makes the folder fresh with mode 0700 under TMP,
 * or under the program folder's TEMP when TMP is unset. Leftovers of an earlier run are emptied
 * without following links. An unsafe or unmakeable folder is refused with a single critical
 * message and exit code 1. Free space and the optional precache copy are checked too. Each test
 * arranges files, environment and settings through the fixture, then calls startUp(), whose true
 * result means start-up ended. Looping cases reset dialogs, exit codes and leftovers first, and
 * unload the splash and release the instance lock after each case so the next startUp can run.
 */
#include "support/StartupTestBase.h"

#include "FileSizeLimit.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/WorkFolder.h"
#include "pictures/BuildPictures.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"

#include <QLabel>
#include <QListWidget>

#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace startup_tests;
using namespace files;
using namespace gamedata;
using namespace mainwindow;
using namespace pictures;
using namespace windows;
using fixtures::writeFile;
namespace fs = std::filesystem;

namespace {

// What the refusal of a work folder advises: removing it where the user can, another TMP
// where there is nothing of the user's own to remove.
const QString RemoveOrSetTmp =
    QStringLiteral("\rPlease remove it or set TMP to another folder, then start Varnholt again.");
const QString SetTmp = QStringLiteral("\rPlease set TMP to another folder, then start Varnholt again.");

class StartupWorkFolderTest : public StartupTestBase {
protected:
    static unsigned modeOf(const fs::path& p)
    {
        // lstat reads the path itself, so a link gives its own mode, not its target's; its result
        // is unchecked, so a missing path yields 0.
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // The 07777 mask keeps the permission bits together with setuid, setgid and sticky, so
        // 0700 means exactly owner-only with no extra bits.
        return st.st_mode & 07777;
    }
    void expectFreshTree(const fs::path& work)
    {
        // TempDir is held with a trailing slash, so the expected path gets one before comparing as
        // text.
        EXPECT_EQ(TempDir, text(work) + '/');
        EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
        EXPECT_EQ(modeOf(work), 0700u);
        for (const char* sub : WorkSubfolders) {
            EXPECT_TRUE(fs::is_directory(work / sub)) << sub;
            EXPECT_EQ(modeOf(work / sub), 0700u) << sub;
        }
    }
    // Every name under folder, relative: "/" after a folder, "@" after a link (never followed).
    static std::set<std::string> entries(const fs::path& folder)
    {
        // A std::set keeps names sorted and unique, so two listings compare equal exactly when the
        // same entries of the same kinds exist.
        std::set<std::string> names;
        // The recursive iterator does not follow folder links by default, so a link is listed once
        // and nothing behind it is.
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string name = e.path().lexically_relative(folder).generic_string();
            // is_symlink is asked first because is_directory follows the link: a link to a folder
            // would otherwise be listed with "/".
            names.insert(name + (e.is_symlink() ? "@" : e.is_directory() ? "/" : ""));
        }
        return names;
    }
    // The one message of a refused work folder, with its advice, and the end.
    void expectRefused(const char* because, const QString& remedy)
    {
        // Asserted first so back() is never taken on an empty list.
        ASSERT_FALSE(boxes().empty());
        const platform::MessageRequest box = boxes().back().request;
        EXPECT_EQ(box.title, QStringLiteral("Work Folder"));
        EXPECT_EQ(box.icon, platform::Icon::Critical);
        EXPECT_TRUE(box.text.contains(QLatin1String(because) + QLatin1Char('.'))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(remedy)) << box.text.toStdString();
        // Counted after the text checks, so a wrong message still prints its text before the count
        // fails.
        EXPECT_EQ(boxes().size(), 1u) << "one message, not one per file";
        // Exactly one exit request, with code 1.
        EXPECT_EQ(terminator.exitCodes, std::vector<int>{1});
    }
};

TEST_F(StartupWorkFolderTest, WorkFolderIsMadeFreshAndPrivateUnderTmp)
{
    // False means start-up carried on; the fixture's default TMP is tmp(), so the folder lands at
    // tmp()/VRNH.
    ASSERT_FALSE(startUp());
    expectFreshTree(tmp() / "VRNH");
}

TEST_F(StartupWorkFolderTest, LeftoversOfAnEarlierRunAreEmptiedAway)
{
    const fs::path work = workFolderPath();
    writeFile(work / "UNITS" / "armcom.fbi", "old");
    writeFile(work / "tmp1A.TMP" / "units" / "x.fbi", "old edit");
    fs::create_directories(tmp() / "outside");
    writeFile(tmp() / "outside" / "keep.txt", "not ours");
    // A link inside the work folder to a folder outside it, whose file must survive the emptying.
    fs::create_directory_symlink(tmp() / "outside", work / "link");
    // Marked, the folder counts as the program's own and is emptied, where an unmarked one with
    // files is refused.
    ASSERT_TRUE(CreateWorkFolderMarker(text(work)));

    ASSERT_FALSE(startUp());

    expectFreshTree(work);
    EXPECT_FALSE(fs::exists(work / "UNITS" / "armcom.fbi"));
    EXPECT_FALSE(fs::exists(work / "tmp1A.TMP"));
    EXPECT_FALSE(fs::exists(work / "link"));
    EXPECT_TRUE(fs::exists(tmp() / "outside" / "keep.txt")) << "links are removed, never followed";
}

TEST_F(StartupWorkFolderTest, WithoutTmpTheWorkFolderGoesIntoTheProgramFolder)
{
    // With TMP gone, the folder falls back to TEMP/VRNH under the program folder.
    system.environmentValues.remove(QStringLiteral("TMP"));

    ASSERT_FALSE(startUp());

    expectFreshTree(programFolder() / "TEMP" / "VRNH");
}

TEST_F(StartupWorkFolderTest, MissingTmpFolderIsCreated)
{
    // Neither level of this TMP exists yet; both are created on the way to VRNH.
    system.environmentValues[QStringLiteral("TMP")] = text(tmp() / "not" / "yet");

    ASSERT_FALSE(startUp());

    expectFreshTree(tmp() / "not" / "yet" / "VRNH");
}

// A relative TMP names a folder in the folder the program starts in. A work folder that a
// killed run left there is emptied like any other, and Exit removes it, whatever the
// current folder is by then.
TEST_F(StartupWorkFolderTest, ARelativeTmpCountsFromTheStartingFolder)
{
    // Made absolute and resolved, because expectFreshTree compares it as text with the path
    // start-up derives.
    const fs::path work = fs::canonical(tmp()) / "tmp" / "VRNH";
    writeFile(work / "UNITS" / "armcom.fbi", "left by a killed run");
    ASSERT_TRUE(CreateWorkFolderMarker(text(work)));
    system.environmentValues[QStringLiteral("TMP")] = QStringLiteral("tmp");
    const fs::path before = fs::current_path();
    fs::current_path(tmp());

    // The result is stored and the current folder restored before any check, so a failing
    // expectation cannot leave the process in tmp().
    const bool ended = startUp();
    fs::current_path(before);

    EXPECT_FALSE(ended);
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("CRITICAL ERROR"))) << "no failsafe box";
    expectFreshTree(work);
    EXPECT_FALSE(fs::exists(work / "UNITS" / "armcom.fbi"));
    // qit_Click is the exit; it ends by throwing EndedAtOnce, and runs after the current folder
    // has changed back.
    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(StartupWorkFolderTest, InAFolderEverybodyWritesToTheNameCarriesTheUser)
{
    // Mode 1777: everybody may write, with the sticky bit, as in a shared temporary folder.
    fs::permissions(tmp(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::create_directories(tmp() / "VRNH"); // someone else's name: left alone
    writeFile(tmp() / "VRNH" / "theirs.txt", "x");

    ASSERT_FALSE(startUp());

    // The plain name is taken, so the folder gets the "-tester" suffix instead of reusing the
    // other one.
    expectFreshTree(tmp() / "VRNH-tester");
    EXPECT_TRUE(fs::exists(tmp() / "VRNH" / "theirs.txt"));
    fs::permissions(tmp(), fs::perms::owner_all, fs::perm_options::replace);
}

TEST_F(StartupWorkFolderTest, UnsafeWorkFoldersAreRefusedWithOneMessage)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& work)> arrange;
        const char* because;
        QString remedy;
        // Cases that set another owner with chown or lchown run only as root and are skipped
        // otherwise.
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"symbolic link",
         [this](const fs::path& work) {
             fs::create_directories(tmp() / "target");
             writeFile(tmp() / "target" / "keep.txt", "x");
             // The target is marked, so the refusal is for the link itself and not for foreign
             // files.
             CreateWorkFolderMarker(text(tmp() / "target"));
             fs::create_directory_symlink(tmp() / "target", work);
         },
         "it is a symbolic link", RemoveOrSetTmp},
        {"a file", [](const fs::path& work) { writeFile(work, "x"); }, "it is not a folder", RemoveOrSetTmp},
        {"not made by us", [](const fs::path& work) { writeFile(work / "keep.txt", "x"); },
         "it holds files that Varnholt did not put there", RemoveOrSetTmp},
        {"another user's",
         [](const fs::path& work) {
             fs::create_directories(work);
             writeFile(work / "keep.txt", "x");
             // The chown result is ignored; the case runs only as root, where it succeeds.
             [[maybe_unused]] int r = ::chown(work.c_str(), 65534, 65534);
         },
         "it belongs to another user", SetTmp, true},
        {"a marker another user put there",
         [](const fs::path& work) {
             writeFile(work / "keep.txt", "x");
             // A marker owned by another uid does not count as the program's, so the folder is
             // judged as holding foreign files.
             writeFile(work / WorkFolderMarkerName, "");
             [[maybe_unused]] int r = ::lchown((work / WorkFolderMarkerName).c_str(), 65534, 65534);
         },
         "it holds files that Varnholt did not put there", RemoveOrSetTmp, true},
        {"a link another user put there",
         [this](const fs::path& work) {
             fs::create_directories(tmp() / "target");
             writeFile(tmp() / "target" / "keep.txt", "x");
             fs::create_directory_symlink(tmp() / "target", work);
             // lchown changes the link's own owner, not the target's; with a link the user does
             // not own, the advice drops removing it.
             [[maybe_unused]] int r = ::lchown(work.c_str(), 65534, 65534);
         },
         "it is a symbolic link", SetTmp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const fs::path work = workFolderPath();
        // The error_code form keeps remove_all from throwing when an earlier case left nothing
        // there.
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::remove_all(tmp() / "target", ec);
        dialogs.clear();
        terminator.exitCodes.clear();
        c.arrange(work);

        // True: start-up ended after the refusal.
        EXPECT_TRUE(startUp());

        expectRefused(c.because, c.remedy);
        // Each arrangement keeps keep.txt in the folder or in the link target, or the work path
        // itself is the plain file.
        EXPECT_TRUE(fs::exists(work / "keep.txt") || fs::exists(tmp() / "target" / "keep.txt") ||
                    fs::is_regular_file(work))
            << "nothing deleted";
        // Unloading the splash and releasing the instance lock lets the next case start up again
        // in this process.
        Splash::unload();
        mainwindow::startup::releaseInstanceLock();
    }
}

// A work folder that other users can write to (left by an older run with a umask of 0) may
// hold what they planted there: a marker, a folder, a link to a folder of the user's own.
// It is refused before anything in it is touched.
TEST_F(StartupWorkFolderTest, AWorkFolderOthersCanWriteToIsRefusedBeforeAnythingInItIsTouched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting as another user needs root";
    const fs::path work = workFolderPath();
    const fs::path mine = tmp() / "mine";
    writeFile(mine / "letter.txt", "the user's own");
    fs::create_directories(work);
    // Mode 0777 without the sticky bit: anyone may add, rename or remove entries.
    fs::permissions(work, fs::perms::all, fs::perm_options::replace);
    // What another user (uid 65534) put there.
    writeFile(work / WorkFolderMarkerName, "");
    writeFile(work / "planted" / "a.fbi", "theirs");
    // The planted UNITS is a link to the user's own folder, where emptying would do harm if
    // followed.
    fs::create_directory_symlink(mine, work / "UNITS");
    // lchown gives each planted entry, the link itself included, another owner; failure stops the
    // test, since the arrangement would not hold.
    for (const fs::path& p :
         {work / WorkFolderMarkerName, work / "planted", work / "planted" / "a.fbi", work / "UNITS"})
        ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0) << p;
    // Taken before start-up; comparing it afterwards shows nothing was removed, added or followed.
    const std::set<std::string> before = entries(work);

    EXPECT_TRUE(startUp());

    expectRefused("other users can write to it", RemoveOrSetTmp);
    EXPECT_EQ(entries(work), before);
    // 0777 still: the refusal did not even tighten the folder's mode.
    EXPECT_EQ(modeOf(work), 0777u) << "nothing about it changed";
    EXPECT_EQ(fixtures::readFile(mine / "letter.txt"), "the user's own");
}

// The emptying of the work folder, at the start and at the exit, works inside the folder it
// opened: a subfolder that someone swaps for a link to another folder of the user's, at the
// moment it is about to be emptied, is removed as the link it has become, never followed.
TEST_F(StartupWorkFolderTest, EmptyingNeverLeavesTheWorkFolderWhenASubfolderBecomesALink)
{
    const fs::path mine = tmp() / "mine";
    // At "start" the leftovers are planted before the first startUp. At "exit" startUp runs first,
    // then the leftovers are planted, and qit_Click empties them.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"start", [] {}},
        {"exit", [this] { ASSERT_FALSE(startUp()); }},
    };
    for (const auto& [way, before] : ways) {
        SCOPED_TRACE(way);
        dialogs.clear();
        modal.clear();
        std::error_code ec;
        fs::remove_all(mine, ec);
        fs::remove_all(tmp() / "moved", ec);
        writeFile(mine / "letter.txt", "the user's own");
        writeFile(mine / "notes" / "todo.txt", "the user's own too");
        const std::set<std::string> mineBefore = entries(mine);
        const fs::path work = workFolderPath();
        before();
        writeFile(work / "UNITS" / "armcom.fbi", "old");
        writeFile(work / "UNITS" / "deeper" / "x.fbi", "old");
        ASSERT_TRUE(CreateWorkFolderMarker(text(work)));
        int swaps = 0;
        // The probe is called with each folder about to be emptied. On the first call for UNITS it
        // moves the real folder away and puts a link to mine in its place. swaps keeps this to one
        // time.
        setPurgeProbe([&](const QString& folder) {
            if (swaps == 0 && folder == text(work / "UNITS")) {
                ++swaps;
                // Renamed rather than deleted, so the old UNITS waits in tmp()/moved, which the
                // next round clears.
                fs::rename(work / "UNITS", tmp() / "moved");
                fs::create_directory_symlink(mine, work / "UNITS");
            }
        });

        if (std::string(way) == "start")
            EXPECT_FALSE(startUp());
        else
            EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
        setPurgeProbe(nullptr);

        // One swap shows the probe was reached for UNITS, so the link really was met mid-emptying.
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(entries(mine), mineBefore) << "the user's own folder lost files";
        EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("CRITICAL ERROR"))) << "no failsafe box";
        // The link was removed, not kept; at start a real UNITS is made again.
        EXPECT_FALSE(fs::is_symlink(work / "UNITS"));
        if (std::string(way) == "start")
            expectFreshTree(work);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
        Splash::unload();
        mainwindow::startup::releaseInstanceLock();
    }
}

// A work folder that cannot be made names the folder at fault and the system's reason, and
// leaves nothing half made.
TEST_F(StartupWorkFolderTest, AWorkFolderThatCannotBeMadeSaysWhichFolderAndWhy)
{
    // Any TMP below this plain file fails with "Not a directory".
    writeFile(tmp() / "afile", "a file, not a folder");
    struct Case {
        const char* what;
        fs::path tmpFolder;
        // Returns an object that holds for the duration of startUp; the inner scope at the loop
        // ends it right afterwards.
        std::function<std::unique_ptr<fixtures::FileSizeLimit>()> during;
        QString because;
        QString remedy;
    };
    const fs::path underFile = tmp() / "afile" / "sub";
    const Case cases[] = {
        {"TMP cannot be created", underFile, [] { return nullptr; },
         QStringLiteral("Varnholt cannot use its work folder ") + text(underFile / "VRNH") +
             QStringLiteral("/ because its folder ") + text(underFile) +
             QStringLiteral(" cannot be created (Not a directory)."),
         SetTmp},
        // The instance lock is taken first: its lock file is no file of the work folder.
        {"TMP is full", tmp(),
         [] {
             // Taken before the limit, so creating the lock file is not hit by it.
             mainwindow::startup::takeInstanceLock();
             // A zero-byte file size limit, under which writing the marker fails with "File too
             // large", as the expected text reads.
             return std::make_unique<fixtures::FileSizeLimit>(0);
         },
         QStringLiteral("Varnholt cannot use its work folder ") + text(workFolderPath()) +
             QStringLiteral("/ because it cannot be marked as the program's work folder (File too large)."),
         SetTmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        terminator.exitCodes.clear();
        system.environmentValues[QStringLiteral("TMP")] = text(c.tmpFolder);

        bool ended = false;
        {
            const auto full = c.during();
            ended = startUp();
        }

        EXPECT_TRUE(ended);
        // An empty reason matches any text with a full stop; the exact text is checked by
        // startsWith below.
        expectRefused("", c.remedy);
        ASSERT_FALSE(boxes().empty());
        EXPECT_TRUE(boxes().back().request.text.startsWith(c.because)) << boxes().back().request.text.toStdString();
        // A marker that could not be written is not left behind as an empty file.
        EXPECT_FALSE(fs::exists(workFolderPath() / WorkFolderMarkerName)) << "no empty marker left";
        Splash::unload();
        mainwindow::startup::releaseInstanceLock();
    }
}

TEST_F(StartupWorkFolderTest, LeftoverThatCannotBeDeletedStopsWithOneMessage)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes any file";
    const fs::path work = workFolderPath();
    writeFile(work / "UNITS" / "a.fbi", "x");
    writeFile(work / "UNITS" / "b.fbi", "x");
    ASSERT_TRUE(CreateWorkFolderMarker(text(work)));
    // Owner read and execute only: the files stay listable but cannot be unlinked; root ignores
    // this, hence the skip.
    fs::permissions(work / "UNITS", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

    EXPECT_TRUE(startUp());

    expectRefused("cannot be deleted", RemoveOrSetTmp);
    // Write access is given back so the files can be removed after the test.
    fs::permissions(work / "UNITS", fs::perms::owner_all, fs::perm_options::replace);
}

TEST_F(StartupWorkFolderTest, FreeSpaceOfTheWorkFolderDecides)
{
    constexpr double MB = 1024.0 * 1024.0;
    struct Case {
        double megabytes;
        bool stops;
        const char* warning; // the number in the warning; nullptr: none
    };
    const Case cases[] = {
        {-1, true, nullptr}, {29.99, true, nullptr}, {30, false, "30"}, {99.5, false, "99.5"}, {100, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        dialogs.clear();
        modal.clear();
        terminator.exitCodes.clear();
        // Megabytes become bytes: 29.99 gives 31446794, under the 31457280 of 30 MB; 99.5 gives
        // 104333312.
        system.free = c.megabytes < 0 ? -1 : std::int64_t(c.megabytes * MB);
        settings.values[QStringLiteral("FirstRun")] = QStringLiteral("No");

        EXPECT_EQ(startUp(), c.stops);

        if (c.stops) {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].request.title, QStringLiteral("Insufficient Disk Space"));
            EXPECT_EQ(boxes()[0].request.icon, platform::Icon::Critical);
            EXPECT_TRUE(boxes()[0].request.text.startsWith(
                QStringLiteral("Insufficient disk space for Varnholt to operate. Free up at LEAST 30mb of space on "
                               "drive /")));
            EXPECT_EQ(terminator.exitCodes, std::vector<int>{1});
            // The stop comes after the new tree is made, and the tree is left in place.
            EXPECT_TRUE(fs::is_directory(workFolderPath() / "UNITS")) << "the new tree stays";
        } else if (c.warning) {
            EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("WARNING")});
            // The number is shown as given: 30 without decimals, 99.5 with one.
            EXPECT_EQ(ErrorDialog::instance()->Label2()->text(),
                      QStringLiteral("You have only got ") + QLatin1String(c.warning) +
                          QStringLiteral(" MB of free disk space for Varnholt to operate with. Errors my occur if "
                                         "you extract large files etc."));
        } else {
            EXPECT_TRUE(errorBoxTitles().isEmpty());
        }
        Splash::unload();
        mainwindow::startup::releaseInstanceLock();
    }
}

TEST_F(StartupWorkFolderTest, PrecachedPicturesAreCopiedOnlyWhenAskedForExactly)
{
    writeFile(programFolder() / "precache" / "armcom_01.bmp", "BM picture");
    // Only the exact "Yes" copies the precache; "yes" leaves it out.
    for (const char* setting : {"yes", "Yes"}) {
        SCOPED_TRACE(setting);
        settings.values[QStringLiteral("Precache")] = QString::fromLatin1(setting);
        ASSERT_FALSE(startUp());
        EXPECT_EQ(fs::exists(workFolderPath() / "BMPICS" / "armcom_01.bmp"), QByteArray(setting) == "Yes");
        Splash::unload();
    }
}

TEST_F(StartupWorkFolderTest, PrecacheIsCopiedOnlyWhenBoundedAndTheDiskHasRoom)
{
    // Debug Mode makes the skipped copy leave "precache not copied" in the debug log.
    settings.values[QStringLiteral("Debug Mode")] = QStringLiteral("True");
    constexpr std::int64_t MB = 1024 * 1024;
    writeFile(programFolder() / "precache" / "armcom_01.bmp", std::string(5174, 'p'));
    // Together about 2 MB plus 5174 bytes of precache.
    writeFile(programFolder() / "precache" / "corcom_01.bmp", std::string(2 * MB, 'p'));
    struct Case {
        const char* what;
        std::int64_t free;
        std::uintmax_t extraBytes; // a sparse picture file that makes the precache larger
        bool copied;
    };
    // From 100 MB about 98 MB stay free, so it is copied. From 31 MB about 29 MB would stay, under
    // 30. In the last case the sparse file alone reaches PrecacheBytesMax, so the whole precache
    // exceeds it despite 50 GB free.
    const Case cases[] = {
        {"room for it", 100 * MB, 0, true},
        {"less than 30 MB would be left", 31 * MB, 0, false},
        {"a precache larger than it may be", 50 * 1024 * MB, std::uintmax_t(PrecacheBytesMax), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared so the check at the end sees only this case's entry.
        if (Debugger::isLoaded())
            Debugger::instance()->List1()->clear();
        system.free = c.free;
        if (c.extraBytes) {
            writeFile(programFolder() / "precache" / "huge_01.bmp", "");
            // resize_file makes a sparse file of that length without using disk space; written
            // only in the last case, it stays for none after it.
            fs::resize_file(programFolder() / "precache" / "huge_01.bmp", c.extraBytes);
        }
        settings.values[QStringLiteral("Precache")] = QStringLiteral("Yes");
        ASSERT_FALSE(startUp());
        EXPECT_EQ(fs::exists(workFolderPath() / "BMPICS" / "armcom_01.bmp"), c.copied);
        EXPECT_EQ(fs::exists(workFolderPath() / "BMPICS" / "corcom_01.bmp"), c.copied);
        // The oversized picture is never copied, and in the first two cases it does not exist yet.
        EXPECT_FALSE(fs::exists(workFolderPath() / "BMPICS" / "huge_01.bmp"));
        EXPECT_EQ(DebugLogText().contains(QStringLiteral("precache not copied")), !c.copied)
            << DebugLogText().toStdString();
        Splash::unload();
        mainwindow::startup::releaseInstanceLock();
    }
}

} // namespace
