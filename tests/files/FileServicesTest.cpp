/*
 * Tests the file services against a fixture with a marked work folder (work, TempDir) and a folder
 * outside it. PurgeDir deletes matching entries inside the work folder. Asked to purge anywhere
 * else, it shows one CRITICAL ERROR box and ends the program by throwing platform::EndedAtOnce
 * before deleting anything, unless nopurgelog is checked. The fake modal, dialogs, terminator,
 * launcher and system let each test see boxes, exit codes, launched addresses and the random
 * numbers used for temporary names. Later tests cover temporary names, FileExists, TrimAtNull,
 * UnitNameExists, OpenURL and ShellFileOp.
 */
#include "support/WorkFolderFixture.h"

#include "gamedata/SupportMail.h"
#include "windows/DebugLog.h"

#include <QCheckBox>
#include <QLabel>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace files;
using namespace gamedata;
using namespace windows;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// A marked work folder and a folder outside it.
class FileServicesTest : public WorkFolderTest {
protected:
    // The base SetUp runs first, because it makes the root that outside lies under.
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::create_directories(outside);
    }
    void TearDown() override
    {
        // Units and NumberOfUnits are shared state that UnitNameExists tests fill, so they are
        // emptied before the next test.
        Units.reset();
        NumberOfUnits = 0;
        WorkFolderTest::TearDown();
    }

    // The heading of the error box the next failsafe shows.
    void recordErrorBoxes()
    {
        // Runs while the box is up; only ErrorDialog headings are recorded and other widgets are
        // ignored.
        modal.whileShown = [this](QWidget* w) {
            if (auto* box = qobject_cast<ErrorDialog*>(w))
                headings << box->Label1()->text();
        };
    }

    // Lies beside the work folder under the same root, so deleting anything here would escape the
    // work folder.
    fs::path outside = root.path() / "game";
    QStringList headings;
};

// ---- PurgeDir -------------------------------------------------------------------------------

TEST_F(FileServicesTest, PurgeDirDeletesWhatThePatternMatchesAndRecursesEverywhere)
{
    struct Case {
        const char* pattern;
        std::set<std::string> left;
    };
    // Patterns match without regard to case ("*.bak" takes B.BAK), "*.bak" does not take "a.bak2"
    // or "abak", and matching reaches into subfolders. Subfolders left empty (empty/deeper) are
    // removed, while "sub" stays while it still holds a file.
    const Case cases[] = {
        {"*.*", {}},
        {"*.bak", {"a.bak2", "abak", "sub", "sub/keep.txt"}},
        {"*.BAK", {"a.bak2", "abak", "sub", "sub/keep.txt"}},
        {"*.txt", {"a.bak", "B.BAK", "a.bak2", "abak", "sub", "sub/c.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The folder is rebuilt for each case, so every pattern starts from the same six files.
        const fs::path sub = work / "tmp1A2B.TMP";
        fs::remove_all(sub);
        for (const char* f : {"a.bak", "B.BAK", "a.bak2", "abak", "sub/c.bak", "sub/keep.txt"})
            writeFile(sub / f, "x");
        fs::create_directories(sub / "empty" / "deeper");

        // The path is passed with a trailing "/".
        EXPECT_TRUE(PurgeDir(text(sub) + "/", c.pattern));
        EXPECT_TRUE(fs::is_directory(sub)) << "the purged folder itself stays";
        EXPECT_EQ(tree(sub), c.left);
    }
    // No case may set off the failsafe or show a box.
    EXPECT_FALSE(terminator.ended());
    EXPECT_TRUE(modal.shown().empty());
}

// A missing folder counts as success, not as an error.
TEST_F(FileServicesTest, PurgeDirOfAMissingFolderDoesNothing)
{
    EXPECT_TRUE(PurgeDir(text(work / "nothere") + "/", "*.*"));
    EXPECT_FALSE(terminator.ended());
}

TEST_F(FileServicesTest, FailsafePassesForTheWorkFolderWrittenInAnotherCase)
{
    writeFile(work / "tmp1A2B.TMP" / "units" / "a.fbi", "x");
    // On disk the folder is tmp1A2B.TMP; the lower-case path must still be seen as inside the work
    // folder.
    const QString lowerCased = text(root.path()) + "/vrnh/tmp1a2b.tmp/";

    EXPECT_TRUE(PurgeDir(lowerCased, "*.*"));
    EXPECT_TRUE(tree(work / "tmp1A2B.TMP").empty());
    EXPECT_FALSE(terminator.ended());
}

TEST_F(FileServicesTest, FailsafeEndsTheProgramBeforeAnythingOutsideIsDeleted)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;   // relative to the outside folder
        std::vector<std::string> folders; // empty ones
        const char* heading;
    };
    // A file found first gives one heading; a folder holding only an empty subfolder gives the
    // other.
    const Case cases[] = {
        {"a file comes first", {"readme.txt", "units/armcom.fbi"}, {}, "ACK!"},
        {"only an empty subfolder", {}, {"maps"}, "SHIT"},
        {"a file inside a subfolder", {"units/armcom.fbi"}, {}, "ACK!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::create_directories(outside);
        for (const auto& f : c.files)
            writeFile(outside / f, "keep me");
        for (const auto& d : c.folders)
            fs::create_directories(outside / d);
        // A snapshot taken before the purge proves afterwards that nothing outside changed.
        const auto before = tree(outside);
        // Recorders are cleared so each case counts only its own box and exit.
        headings.clear();
        modal.clear();
        terminator.exitCodes.clear();
        recordErrorBoxes();

        // The failsafe ends the program by throwing, so control never comes back to the test
        // normally.
        EXPECT_THROW(PurgeDir(text(outside) + "/", "*.*"), platform::EndedAtOnce);

        EXPECT_TRUE(terminator.ended());
        EXPECT_EQ(headings, QStringList({c.heading}));
        ASSERT_EQ(modal.shown().size(), 1u);
        EXPECT_EQ(modal.shown()[0].title, "CRITICAL ERROR");
        EXPECT_EQ(tree(outside), before) << "nothing outside the work folder was deleted";
    }
}

TEST_F(FileServicesTest, FailsafeBoxNamesThePurgeLogBesideTheProgram)
{
    writeFile(outside / "a.txt", "x");
    QString message;
    // Captures the body text of the error box while it is shown.
    modal.whileShown = [&](QWidget* w) { message = qobject_cast<ErrorDialog*>(w)->Label2()->text(); };

    EXPECT_THROW(PurgeDir(text(outside) + "/", "*.*"), platform::EndedAtOnce);
    // The program's one support address, the one the error report and the mail command use.
    EXPECT_TRUE(message.startsWith("REPORT THIS IMMEDIATELY TO Tobrel (" + SupportMailAddress + ")"));
    EXPECT_TRUE(message.contains(") - The program tried to delete files outside of it's allowed range. Please also "
                                 "send the /opt/vrnh/purge.log (zipped) to Tobrel as well. Program now immediately "
                                 "terminating"));
}

// Links are removed as entries and never followed, so their targets survive. A purge whose own
// path is a link returns false and does not set off the failsafe.
TEST_F(FileServicesTest, SymbolicLinksAreRemovedNeverEntered)
{
    writeFile(outside / "units" / "armcom.fbi", "keep me");
    writeFile(outside / "single.txt", "keep me too");
    const fs::path sub = work / "tmp1A2B.TMP";
    fs::create_directories(sub);
    fs::create_directory_symlink(outside, sub / "escape");
    fs::create_symlink(outside / "single.txt", sub / "file.txt");
    fs::create_directory_symlink(outside, work / "toplink");

    // A link inside the purged folder goes; what it points to stays.
    EXPECT_TRUE(PurgeDir(text(sub) + "/", "*.*"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sub / "escape")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sub / "file.txt")));
    // A purge asked for through a link is refused without entering it.
    EXPECT_FALSE(PurgeDir(text(work / "toplink") + "/", "*.*"));

    EXPECT_EQ(tree(outside), (std::set<std::string>{"single.txt", "units", "units/armcom.fbi"}));
    EXPECT_EQ(readFile(outside / "units" / "armcom.fbi"), "keep me");
    EXPECT_FALSE(terminator.ended());
}

TEST_F(FileServicesTest, DisabledFailsafeStillNeverDeletesOutsideTheWorkFolder)
{
    // With the purge log switched off, a purge outside returns false without a box or an exit, and
    // still deletes nothing.
    Preferences::instance()->nopurgelog()->setChecked(true);
    writeFile(outside / "readme.txt", "keep me");
    writeFile(work / "tmp1.TMP" / "a.fbi", "x");

    EXPECT_FALSE(PurgeDir(text(outside) + "/", "*.*"));
    EXPECT_TRUE(PurgeDir(text(work / "tmp1.TMP") + "/", "*.*"));

    EXPECT_FALSE(terminator.ended());
    EXPECT_TRUE(modal.shown().empty());
    EXPECT_TRUE(fs::exists(outside / "readme.txt"));
    EXPECT_FALSE(fs::exists(work / "tmp1.TMP" / "a.fbi"));
}

TEST_F(FileServicesTest, AWorkFolderWithoutItsMarkerIsOutside)
{
    writeFile(work / "tmp1.TMP" / "a.fbi", "x");
    // Without its marker file the work folder counts as outside, so the purge ends the program and
    // leaves a.fbi in place.
    fs::remove(work / WorkFolderMarkerName);
    recordErrorBoxes();

    EXPECT_THROW(PurgeDir(text(work / "tmp1.TMP") + "/", "*.*"), platform::EndedAtOnce);
    EXPECT_EQ(headings, QStringList({"ACK!"}));
    EXPECT_TRUE(fs::exists(work / "tmp1.TMP" / "a.fbi"));
}

TEST_F(FileServicesTest, PurgingTheWholeWorkFolderRemovesItsMarkerLast)
{
    writeFile(work / "units" / "armcom.fbi", "x");
    writeFile(work / "zzz.txt", "x");

    // Purging TempDir itself empties everything including the marker. CreateWorkFolderMarker then
    // has to restore it so IsMarkedWorkFolder passes again.
    EXPECT_TRUE(PurgeDir(TempDir, "*.*"));
    EXPECT_TRUE(tree(work).empty());
    EXPECT_FALSE(terminator.ended());

    EXPECT_TRUE(CreateWorkFolderMarker(TempDir));
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    EXPECT_FALSE(IsMarkedWorkFolder(text(outside)));
}

// ---- temporary names ----------------------------------------------------------------------

TEST_F(FileServicesTest, MakeTempSubfolderCreatesAFreshPrivateFolder)
{
    // 0.5 x 2147483646 = 1073741823, low 16 bits FFFF; 0.000001 gives 2147 = 863 hex.
    system.randomValues = {0.5, 0.5, 0.000001};
    // The taken-name check ignores case. The first two draws both give FFFF and are rejected
    // because of this folder, so the third draw's 863 is used.
    fs::create_directories(work / "tmpffff.tmp"); // taken, in another case

    const QString name = MakeTempSubfolder();
    EXPECT_EQ(name, "tmp863.TMP");
    EXPECT_TRUE(fs::is_directory(work / name.toStdString()));
    struct stat st {};
    ASSERT_EQ(::stat((work / name.toStdString()).c_str(), &st), 0);
    // The new folder may be read only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileServicesTest, MakeTempSubfolderGivesUpWithAnErrorWhenTheWorkFolderIsGone)
{
    // The work folder points at a missing path, so no name is made and one critical message names
    // that folder.
    TempDir = text(root.path() / "missing") + "/";

    EXPECT_EQ(MakeTempSubfolder(), "");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
    EXPECT_TRUE(dialogs.last().request.text.contains(TempDir));
}

TEST_F(FileServicesTest, MakeTempNameFormsNamesLikeTheSystemService)
{
    system.randomValues = {0.5, 0.25};
    // Hex digits are upper case here, in contrast to the lower-case folder at 732.
    EXPECT_EQ(MakeTempName(), "tmpFFFF.TMP");
    // 0.25 gives 536870911.5, rounded to the even 536870912, whose low 16 bits are 0: the
    // first free number is taken and its file created.
    EXPECT_EQ(MakeTempName(), "tmp1.TMP");
    // MakeTempName also creates the file, which reserves the name.
    EXPECT_TRUE(fs::is_regular_file(work / "tmp1.TMP"));

    // With no work folder set, no name can be formed.
    TempDir.clear();
    EXPECT_EQ(MakeTempName(), "");
}

// ---- probes and helpers ----------------------------------------------------------------------

TEST_F(FileServicesTest, FileExistsOnlyForFilesLongerThanNothing)
{
    // FileExists is false for an empty file, a folder, a missing name and an empty path.
    writeFile(work / "empty.txt", "");
    writeFile(work / "Full.TXT", "x");
    fs::create_directories(work / "folder");

    EXPECT_FALSE(FileExists(TempDir + "empty.txt"));
    EXPECT_TRUE(FileExists(TempDir + "Full.TXT"));
    EXPECT_TRUE(FileExists(TempDir + "full.txt")); // names match without regard to case
    EXPECT_FALSE(FileExists(TempDir + "missing.txt"));
    EXPECT_FALSE(FileExists(TempDir + "folder"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileServicesTest, TrimAtNullCutsBuffers)
{
    // Text is cut at the first NUL, and blanks after that point are removed. Blanks before the NUL
    // ("ab ") and leading blanks stay.
    EXPECT_EQ(TrimAtNull(QString("abc") + QChar(0) + "def"), "abc");
    EXPECT_EQ(TrimAtNull("abc   "), "abc");
    EXPECT_EQ(TrimAtNull(QString("ab ") + QChar(0) + "  "), "ab ");
    EXPECT_EQ(TrimAtNull("  abc"), "  abc");
    EXPECT_EQ(TrimAtNull(QString(255, QLatin1Char(' '))), "");
}

TEST_F(FileServicesTest, UnitNameExistsIgnoresCaseAndLooksOnlyAtLoadedUnits)
{
    // Entries start at index 1 and only 1..NumberOfUnits count, so Units[3] is outside the loaded
    // range.
    Units[1].UnitName = "armcom";
    Units[2].UnitName = "CORCOM";
    Units[3].UnitName = "armpw";
    NumberOfUnits = 2;

    EXPECT_TRUE(UnitNameExists("ARMCOM"));
    EXPECT_TRUE(UnitNameExists("corcom"));
    EXPECT_FALSE(UnitNameExists("armpw"));
    EXPECT_FALSE(UnitNameExists(""));
}

TEST_F(FileServicesTest, OpenURLHandsTheAddressToTheLauncher)
{
    // DebugMode makes OpenURL write its debug log line.
    DebugMode = true;
    // The address, quotes included, must reach the launcher unchanged, and no program is started.
    OpenURL("mailto:someone@example.invalid?subject=\"x\"");
    EXPECT_EQ(launcher.addresses, QStringList({"mailto:someone@example.invalid?subject=\"x\""}));
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_TRUE(DebugLogText().contains("starting weblink mailto:someone@example.invalid"));
}

// ---- ShellFileOp ------------------------------------------------------------------------------

TEST_F(FileServicesTest, ShellFileOpCopiesMatchingFilesIntoAFolderOfAnyCase)
{
    const fs::path program = root.path() / "prog";
    writeFile(program / "precache" / "armcom_01.bmp", "new");
    writeFile(program / "precache" / "CORCOM_01.BMP", "new2");
    writeFile(program / "precache" / "notes.txt", "no");
    writeFile(work / "BMPICS" / "armcom_01.bmp", "old");

    ShellFileOpRecord op;
    op.operation = ShellFileOpCopy;
    // Sources and targets are NUL-separated lists ending in two NULs. "PreCache" and "bmpics"
    // differ in case from the folders on disk yet must match them.
    op.sources = text(program) + "/PreCache/*.bmp" + QChar(0) + QChar(0);
    op.targets = TempDir + "bmpics" + QChar(0) + QChar(0);
    op.flags = ShellFileOpSimpleProgress;
    op.progressTitle = "Copying precache files...";

    // notes.txt is not copied, and the existing armcom_01.bmp is overwritten with the new
    // contents.
    EXPECT_EQ(ShellFileOp(op), ShellFileOpOk);
    EXPECT_EQ(tree(work / "BMPICS"), (std::set<std::string>{"CORCOM_01.BMP", "armcom_01.bmp"}));
    EXPECT_EQ(readFile(work / "BMPICS" / "armcom_01.bmp"), "new");

    op.sources = text(program) + "/nothing/*.bmp" + QChar(0) + QChar(0);
    // When no source file matches, the result is NotFound.
    EXPECT_EQ(ShellFileOp(op), ShellFileOpNotFound);
}

TEST_F(FileServicesTest, ShellFileOpMovesAndDeletes)
{
    writeFile(work / "a" / "one.txt", "1");
    writeFile(work / "a" / "deep" / "two.txt", "2");

    ShellFileOpRecord move;
    move.operation = ShellFileOpMove;
    move.flags = ShellFileOpSilent;
    move.sources = TempDir + "a" + QChar(0) + QChar(0);
    move.targets = TempDir + "b" + QChar(0) + QChar(0);
    // Moving a folder carries its whole tree and removes the source.
    EXPECT_EQ(ShellFileOp(move), ShellFileOpOk);
    EXPECT_EQ(readFile(work / "b" / "deep" / "two.txt"), "2");
    EXPECT_FALSE(fs::exists(work / "a"));

    ShellFileOpRecord del;
    del.operation = ShellFileOpDelete;
    del.flags = ShellFileOpSilent;
    del.sources = TempDir + "b" + QChar(0) + QChar(0);
    // Delete removes the folder together with its contents.
    EXPECT_EQ(ShellFileOp(del), ShellFileOpOk);
    EXPECT_FALSE(fs::exists(work / "b"));
}

} // namespace
