// An archive edit works on the archive itself: the edit reads the files it asks for, and
// the new archive takes every other file's stored data from the old one, with nothing
// extracted to the work folder.
#include "support/WorkFolderFixture.h"

#include "ExtractionFixture.h"
#include "FileSizeLimit.h"
#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"
#include "archive/EditRun.h"
#include "files/TaggedFiles.h"
#include "platform/ExchangeFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace files;
using namespace gamedata;
using fixtures::ArchiveEntry;

namespace {

class ArchiveEditTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::create_directories(game);
        TADir = text(game) + "/";
    }
    void TearDown() override
    {
        archive::setEditStepProbe({});
        platform::setExchangeUnsupported(false);
        platform::setExchangeFailure(0, 0);
        WorkFolderTest::TearDown();
    }

    // Every entry: path -> bytes, and "\" after a folder's path.
    static std::map<std::string, std::string> contents(const fs::path& archive)
    {
        return fixtures::readArchive(archive);
    }

    static hpi::Method methodOf(const fs::path& archive, const std::string& entry)
    {
        hpi::Reader reader;
        EXPECT_TRUE(reader.open(archive.string()));
        const long i = reader.find(entry);
        EXPECT_GE(i, 0) << entry;
        return i < 0 ? hpi::Method::Stored : reader.entries()[std::size_t(i)].method;
    }

    fs::path game = root.path() / "game";
};

TEST_F(ArchiveEditTest, AnEditReadsReplacesAddsAndRemovesFilesOfTheArchiveItself)
{
    const std::string model = fixtures::noise(200000, 4);
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\ARMCOM.FBI", "old unit"),
                            ArchiveEntry::file("weapons\\gun.tdf", "[GUN]\r\n{\r\n}\r\n"),
                            ArchiveEntry::file("readme.txt", "read me"), ArchiveEntry::dir("sounds"),
                            ArchiveEntry::file("objects3d\\big.3do", model)},
                           1);
    const std::set<std::string> workBefore = tree(work);
    bool probed = false;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step == archive::EditStep::Pack || step == archive::EditStep::Verify) {
            probed = true;
            EXPECT_EQ(tree(work), workBefore) << "something was extracted to the work folder";
        }
    });

    const archive::ArchiveEditResult result = archive::EditArchive(
        {QStringLiteral("mod.ufo"), false, 2, [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string bytes;
             QString error;
             // Names match without regard to case, with either separator and a leading one.
             EXPECT_TRUE(edit.find(QStringLiteral("\\units\\armcom.fbi")));
             EXPECT_TRUE(edit.find(QStringLiteral("UNITS/ArmCom.fbi")));
             EXPECT_FALSE(edit.find(QStringLiteral("units")));
             EXPECT_TRUE(edit.read(QStringLiteral("units\\armcom.fbi"), bytes, &error)) << error.toStdString();
             EXPECT_EQ(bytes, "old unit");
             EXPECT_TRUE(edit.write(QStringLiteral("Units\\ArmCom.fbi"), "new unit", &error));
             EXPECT_TRUE(edit.read(QStringLiteral("units\\armcom.fbi"), bytes, &error));
             EXPECT_EQ(bytes, "new unit");
             EXPECT_TRUE(edit.write(QStringLiteral("download\\new.tdf"), "added", &error));
             EXPECT_TRUE(edit.remove(QStringLiteral("README.TXT"), &error));
             EXPECT_FALSE(edit.find(QStringLiteral("readme.txt")));
             EXPECT_FALSE(edit.read(QStringLiteral("readme.txt"), bytes, &error));
             EXPECT_FALSE(edit.remove(QStringLiteral("readme.txt"), &error));
             EXPECT_FALSE(edit.write(QStringLiteral("units"), "a folder", &error));
             EXPECT_FALSE(edit.write(QStringLiteral("..\\outside.txt"), "x", &error));
             EXPECT_EQ(edit.files(), (QStringList{"objects3d\\big.3do", "units\\ARMCOM.FBI", "weapons\\gun.tdf",
                                                  "download\\new.tdf"}));
             return {3, {}};
         }});

    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_TRUE(probed);
    const std::map<std::string, std::string> expected = {
        {"download\\", ""},
        {"download\\new.tdf", "added"},
        {"objects3d\\", ""},
        {"objects3d\\big.3do", model},
        {"sounds\\", ""},
        {"units\\", ""},
        {"units\\ARMCOM.FBI", "new unit"}, // the name it was stored under
        {"weapons\\", ""},
        {"weapons\\gun.tdf", "[GUN]\r\n{\r\n}\r\n"},
    };
    EXPECT_EQ(contents(game / "mod.ufo"), expected);
    // Unchanged files keep their stored data, LZ77; the files the edit wrote are packed with zlib.
    EXPECT_EQ(methodOf(game / "mod.ufo", "objects3d\\big.3do"), hpi::Method::Lz77);
    EXPECT_EQ(methodOf(game / "mod.ufo", "units\\armcom.fbi"), hpi::Method::Zlib);
    EXPECT_EQ(tree(work), workBefore);
    EXPECT_TRUE(dialogs.messages().empty());
}

// Work copies that cannot be written once the archive is in place are held in memory, the
// held ones together at most HeldWorkFilesMax bytes; the box says which are held and which
// are not up to date. While warnings are gathered, the box waits for the run's own.
TEST_F(ArchiveEditTest, WorkCopiesThatCannotBeWrittenAreHeldUpToTheirLimit)
{
    fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\mod.fbi", "old unit")}, 1);
    fs::create_directories(work / "UNITS");
    fs::create_directories(work / "DOWNLOAD");
    const QString unit = text(work / "UNITS" / "mod.fbi");
    const QString menu = text(work / "DOWNLOAD" / "mod.tdf");
    const std::string unitCopy = "the unit's new work copy";
    const auto edit = [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
        QString error;
        if (!edit.write(QStringLiteral("units\\mod.fbi"), "new unit", &error))
            return {0, error};
        edit.replaceWorkCopy(unit, unitCopy);
        edit.replaceWorkCopy(menu, std::string(HeldWorkFilesMax + 1, 'm'));
        return {1, {}};
    };
    std::unique_ptr<fixtures::FileSizeLimit> full;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step == archive::EditStep::WorkCopies)
            full = std::make_unique<fixtures::FileSizeLimit>(16);
    });

    archive::ArchiveEditResult result = archive::EditArchive({QStringLiteral("mod.ufo"), false, 1, edit});
    full.reset();
    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_FALSE(fs::exists(work / "UNITS" / "mod.fbi"));
    std::string held;
    EXPECT_TRUE(ReadHeldWorkFile(unit, held));
    EXPECT_EQ(held, unitCopy);
    EXPECT_FALSE(ReadHeldWorkFile(menu, held)) << "more than the limit is held";
    EXPECT_EQ(HeldWorkFilesIn(text(work / "units")), QStringList{"mod.fbi"});
    EXPECT_TRUE(HeldWorkFilesIn(text(work / "DOWNLOAD")).isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Work files not updated");
    const QString said = dialogs.last().request.text;
    EXPECT_TRUE(said.startsWith("The archive mod.ufo was changed, but its new work files could not be written:\rcannot "
                                "write " +
                                unit))
        << said.toStdString();
    EXPECT_TRUE(said.contains("\r\rThe archive mod.ufo was changed, but these work files could not be brought up to "
                              "date, so the lists may show the old state until the data are read again:\rcannot "
                              "write " +
                              menu))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(" (too much is kept in memory already)")) << said.toStdString();
    EXPECT_EQ(result.warning, said);

    // Gathered: no box, the same account for the run's owner.
    dialogs.clear();
    {
        archive::EditRun warnings(archive::EditRun::Kind::WritesEach);
        result = archive::EditArchive({QStringLiteral("mod.ufo"), false, 1, edit, false, &warnings});
        full.reset();
        ASSERT_TRUE(result.done) << result.error.toStdString();
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
        ASSERT_EQ(warnings.workCopyWarnings().size(), 1);
        const archive::WorkCopyWarning& w = warnings.workCopyWarnings().front();
        EXPECT_EQ(w.archive, "mod.ufo");
        EXPECT_EQ(w.unwritten.size(), 1);
        EXPECT_EQ(w.notUpdated.size(), 1);
    }
    archive::setEditStepProbe({});
    ReleaseWorkFile(unit);
}

// The files of folder that a descriptor of this process still holds after their last name
// went ("... (deleted)").
std::vector<std::string> heldRemovedFilesIn(const fs::path& folder)
{
    std::vector<std::string> held;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)"))
            held.push_back(target);
    }
    return held;
}

// Edits in a row, each replacing the backup the one before made: the archive holds the
// last state, its backup the one before, and of every earlier state nothing is left, neither
// a name in the game folder nor the storage it took, whether the new archive was swapped in
// or renamed in, with backups or without.
TEST_F(ArchiveEditTest, EditsInARowLeaveOnlyTheArchiveAndItsLastBackup)
{
    const auto state = [](int k) { return "state " + std::to_string(k) + " " + fixtures::noise(300000, unsigned(k)); };
    for (const bool swap : {true, false}) {
        SCOPED_TRACE(swap ? "swapped in" : "renamed in");
        platform::setExchangeUnsupported(!swap);
        fs::remove_all(game);
        fs::create_directories(game);
        fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\mod.fbi", state(0))}, 1);
        fixtures::writeFile(game / "mod.ufo.bak", "an old backup");
        for (int k = 1; k <= 4; ++k) {
            const bool backup = k != 4;
            const std::string before = fixtures::readFile(game / "mod.ufo");
            const std::string backupBefore = fixtures::readFile(game / "mod.ufo.bak");
            const archive::ArchiveEditResult result = archive::EditArchive(
                {QStringLiteral("mod.ufo"), backup, 1, [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                     QString error;
                     return {edit.write(QStringLiteral("units\\mod.fbi"), state(k), &error) ? 1 : 0, error};
                 }});
            ASSERT_TRUE(result.done) << result.error.toStdString();
            EXPECT_EQ(contents(game / "mod.ufo").at("units\\mod.fbi"), state(k));
            EXPECT_EQ(fixtures::readFile(game / "mod.ufo.bak"), backup ? before : backupBefore) << k;
            EXPECT_EQ(tree(game), (std::set<std::string>{"mod.ufo", "mod.ufo.bak"})) << k;
        }
        // The storage of what went is freed off the calling thread, at once.
        std::vector<std::string> held = heldRemovedFilesIn(game);
        for (int wait = 0; wait < 200 && !held.empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            held = heldRemovedFilesIn(game);
        }
        EXPECT_TRUE(held.empty()) << held.front();
    }
    platform::setExchangeUnsupported(false);
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// A unit file's value set and read back: an edit of a run, told to the game's check.
archive::EditOutcome setUnitValue(archive::ArchiveEditContext& edit, const std::string& key, const std::string& value)
{
    const QString path = QStringLiteral("units\\mod.fbi");
    std::string unit;
    QString error;
    if (!edit.read(path, unit, &error))
        return {0, error};
    const std::size_t at = unit.find(key + "=") + key.size() + 1;
    unit.replace(at, unit.find(';', at) - at, value);
    edit.expectGameValue(path, {"UNITINFO"}, key, value);
    return {edit.write(path, unit, &error) ? 1 : 0, error};
}

std::string modUnit(const std::string& number, const std::string& name)
{
    return "[UNITINFO]\r\n{\r\n\tUnitNumber=" + number + ";\r\n\tName=" + name + ";\r\n}\r\n";
}

// In a run each edit starts from the archive as the run's earlier edits of it left it (its
// files, and the game's reading it is checked against), while the archive itself stays as it
// was until the run ends; then it is written once, with the archive before the run as its
// backup, whatever case of its name each edit used.
TEST_F(ArchiveEditTest, ARunsEditsBuildOnEachOtherAndTheArchiveIsWrittenOnce)
{
    const std::string model = fixtures::noise(200000, 6);
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\mod.fbi", modUnit("10", "Old")),
                            ArchiveEntry::file("readme.txt", "read me"), ArchiveEntry::dir("sounds"),
                            ArchiveEntry::file("objects3d\\big.3do", model)},
                           1);
    fixtures::writeFile(game / "mod.ufo.bak", "an old backup");
    const std::string before = fixtures::readFile(game / "mod.ufo");
    std::map<archive::EditStep, int> steps;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) { ++steps[step]; });
    {
        archive::EditRun run;
        archive::ArchiveEditResult result = archive::EditArchive(
            {QStringLiteral("mod.ufo"), true, 2,
             [](archive::ArchiveEditContext& edit) { return setUnitValue(edit, "UnitNumber", "5"); }, false, &run});
        ASSERT_TRUE(result.done) << result.error.toStdString();
        // The game's reading of the second edit is compared with the first one's result: a
        // check against the archive on disk would find UnitNumber changed behind its back.
        result =
            archive::EditArchive({QStringLiteral("MOD.UFO"), true, 2,
                                  [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                                      QString error;
                                      EXPECT_TRUE(edit.write(QStringLiteral("download\\new.tdf"), "added", &error));
                                      EXPECT_TRUE(edit.remove(QStringLiteral("readme.txt"), &error));
                                      return setUnitValue(edit, "Name", "New");
                                  },
                                  false, &run});
        ASSERT_TRUE(result.done) << result.error.toStdString();
        result = archive::EditArchive(
            {QStringLiteral("mod.ufo"), true, 2,
             [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                 std::string bytes;
                 QString error;
                 EXPECT_TRUE(edit.read(QStringLiteral("units\\MOD.FBI"), bytes, &error));
                 EXPECT_EQ(bytes, modUnit("5", "New"));
                 EXPECT_TRUE(edit.read(QStringLiteral("download\\new.tdf"), bytes, &error));
                 EXPECT_EQ(bytes, "added");
                 EXPECT_FALSE(edit.find(QStringLiteral("readme.txt")));
                 EXPECT_FALSE(edit.write(QStringLiteral("download"), "a folder", &error));
                 EXPECT_TRUE(edit.write(QStringLiteral("download\\new.tdf"), "added, then changed", &error));
                 QStringList files = edit.files();
                 files.sort();
                 EXPECT_EQ(files, (QStringList{"download\\new.tdf", "objects3d\\big.3do", "units\\mod.fbi"}));
                 return {1, {}};
             },
             false, &run});
        ASSERT_TRUE(result.done) << result.error.toStdString();
        EXPECT_TRUE(fixtures::readFile(game / "mod.ufo") == before) << "the archive was written before the run ended";
        EXPECT_EQ(steps[archive::EditStep::Pack], 0);
        EXPECT_TRUE(run.finish());
    }
    archive::setEditStepProbe({});

    EXPECT_EQ(steps[archive::EditStep::Pack], 1);
    EXPECT_EQ(steps[archive::EditStep::Replace], 1);
    const std::map<std::string, std::string> expected = {
        {"download\\", ""},
        {"download\\new.tdf", "added, then changed"},
        {"objects3d\\", ""},
        {"objects3d\\big.3do", model},
        {"sounds\\", ""},
        {"units\\", ""},
        {"units\\mod.fbi", modUnit("5", "New")},
    };
    EXPECT_EQ(contents(game / "mod.ufo"), expected);
    EXPECT_TRUE(fixtures::readFile(game / "mod.ufo.bak") == before);
    EXPECT_EQ(tree(game), (std::set<std::string>{"mod.ufo", "mod.ufo.bak"}));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// The program killed at any point of a run that edits one archive twice and another once:
// after the next start's clean-up each archive is as it was before the run with its old
// backup, or holds every edit of the run with the archive before the run as its backup, never
// the state between two edits; no temporary file is left.
TEST_F(ArchiveEditTest, AKillAtAnyPointOfARunLeavesEachArchiveAsBeforeOrAfterIt)
{
    const auto edit = [](const std::string& key, const std::string& value) {
        return [key, value](archive::ArchiveEditContext& edit) { return setUnitValue(edit, key, value); };
    };
    bool finished = false;
    int kills = 0;
    for (int k = 1; !finished && k < 100; ++k) {
        SCOPED_TRACE(k);
        fs::remove_all(game);
        fs::create_directories(game);
        for (const char* name : {"one.ufo", "two.ufo"}) {
            fixtures::writeArchive(game / name, {ArchiveEntry::file("units\\mod.fbi", modUnit("10", "Old"))}, 1);
            fixtures::writeFile(game / (std::string(name) + ".bak"), "the backup before");
        }
        const std::map<std::string, std::string> before = {{"one.ufo", fixtures::readFile(game / "one.ufo")},
                                                           {"two.ufo", fixtures::readFile(game / "two.ufo")}};

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int calls = 0;
            archive::setEditStepProbe([&](archive::EditStep, const QString&) {
                if (++calls == k)
                    ::raise(SIGKILL);
            });
            archive::EditRun run;
            const bool done =
                archive::EditArchive({QStringLiteral("one.ufo"), true, 1, edit("UnitNumber", "5"), false, &run}).done &&
                archive::EditArchive({QStringLiteral("two.ufo"), true, 1, edit("UnitNumber", "6"), false, &run}).done &&
                archive::EditArchive({QStringLiteral("one.ufo"), true, 1, edit("Name", "New"), false, &run}).done;
            ::_exit(done && run.finish() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            finished = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++kills;
        }

        archive::CleanUpAfterStoppedEdits(TADir);

        for (const auto& [name, after] : {std::pair<std::string, std::string>{"one.ufo", modUnit("5", "New")},
                                          std::pair<std::string, std::string>{"two.ufo", modUnit("6", "Old")}}) {
            SCOPED_TRACE(name);
            const std::string archive = fixtures::readFile(game / name);
            const std::string backup = fixtures::readFile(game / (name + ".bak"));
            if (archive == before.at(name)) {
                EXPECT_EQ(backup, "the backup before");
                EXPECT_FALSE(finished);
            } else {
                EXPECT_TRUE(backup == before.at(name)) << "the state before the run is gone";
                EXPECT_EQ(contents(game / name).at("units\\mod.fbi"), after);
            }
        }
        EXPECT_EQ(tree(game), (std::set<std::string>{"one.ufo", "one.ufo.bak", "two.ufo", "two.ufo.bak"}));
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, 10);
}

TEST_F(ArchiveEditTest, AFileLargerThanTheReadLimitIsNotReadAndNothingChanges)
{
    fixtures::writeRawArchive(game / "mod.ufo",
                              {ArchiveEntry::file("units\\small.fbi", "small"),
                               ArchiveEntry::zlibBomb("units\\huge.fbi", archive::ArchiveEditContext::ReadLimit + 1)});
    const std::string before = fixtures::readFile(game / "mod.ufo");
    QString readError;
    const archive::ArchiveEditResult result = archive::EditArchive(
        {QStringLiteral("mod.ufo"), false, 2, [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string bytes;
             EXPECT_TRUE(edit.read(QStringLiteral("units\\small.fbi"), bytes, &readError));
             if (!edit.read(QStringLiteral("units\\huge.fbi"), bytes, &readError))
                 return {0, readError};
             return {1, {}};
         }});
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(readError.contains("more than the 16777216 allowed")) << readError.toStdString();
    EXPECT_EQ(fixtures::readFile(game / "mod.ufo"), before);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
}

// A repack compresses every file anew from a whole extraction, with the edit's changes.
TEST_F(ArchiveEditTest, ARepackPacksEveryFileAnewWithTheChangesOfTheEdit)
{
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\a.fbi", "a"), ArchiveEntry::file("units\\b.fbi", "b"),
                            ArchiveEntry::file("gone\\c.txt", "c")},
                           1);
    archive::ArchiveEdit request{QStringLiteral("mod.ufo"), false, 2, [](archive::ArchiveEditContext& edit) {
                                     QString error;
                                     edit.write(QStringLiteral("units\\b.fbi"), "B", &error);
                                     edit.remove(QStringLiteral("gone\\c.txt"), &error);
                                     edit.removeEmptyFolders();
                                     return archive::EditOutcome{2, {}};
                                 }};
    request.recompress = true;
    const archive::ArchiveEditResult result = archive::EditArchive(request);
    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_EQ(contents(game / "mod.ufo"),
              (std::map<std::string, std::string>{{"units\\", ""}, {"units\\a.fbi", "a"}, {"units\\b.fbi", "B"}}));
    EXPECT_EQ(methodOf(game / "mod.ufo", "units\\a.fbi"), hpi::Method::Zlib);
    EXPECT_EQ(tree(work), (std::set<std::string>{WorkFolderMarkerName}));
}

// ---- when the swap back fails ----------------------------------------------------------------

// True when the file system of folder swaps two names in one step.
bool swapsIn(const fs::path& folder)
{
    fixtures::writeFile(folder / "swap-a", "a");
    fixtures::writeFile(folder / "swap-b", "b");
    const bool swapped =
        platform::exchangeFiles(text(folder / "swap-a"), text(folder / "swap-b")) == platform::Exchange::Done;
    fs::remove(folder / "swap-a");
    fs::remove(folder / "swap-b");
    return swapped;
}

struct SwapBackCase {
    const char* what;
    bool backup;
    bool earlierBackup;   // aa.ufo.bak is there before the edit
    bool keptNameTaken;   // aa.ufo.kept is there before the edit
    const char* keptName; // where the other program's file is to be kept
};

// Another program puts its own file under the archive's name just as the new archive goes in
// place; the swap of the two sees it, and swapping them back fails (a disk error). The new
// archive stands under the name: the box says so first, and where that file is kept, under
// a name that the clean-up at the next start leaves alone; the backup holds the archive as
// it was read.
TEST_F(ArchiveEditTest, AFailedSwapBackSaysTheNewArchiveStandsAndKeepsTheOtherFile)
{
    if (!swapsIn(game))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    const SwapBackCase cases[] = {
        {"with a backup replacing an earlier one", true, true, false, "aa.ufo.kept"},
        {"with a first backup", true, false, false, "aa.ufo.kept"},
        {"with backups off", false, true, false, "aa.ufo.kept"},
        {"with the first kept name taken", true, true, true, "aa.ufo.kept-2"},
    };
    for (const SwapBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game);
        fs::create_directories(game);
        dialogs.clear();
        fixtures::writeArchive(game / "aa.ufo", {ArchiveEntry::file("units\\aa.fbi", "old unit")}, 1);
        if (c.earlierBackup)
            fixtures::writeFile(game / "aa.ufo.bak", "an earlier backup");
        if (c.keptNameTaken)
            fixtures::writeFile(game / "aa.ufo.kept", "kept by an earlier edit");
        const std::string read = fixtures::readFile(game / "aa.ufo");
        archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
            if (step != archive::EditStep::Replace)
                return;
            fixtures::writeFile(game / "other", "another program's archive");
            fs::rename(game / "other", game / "aa.ufo");
            platform::setExchangeFailure(2, EIO); // the swap back
        });
        const archive::ArchiveEditResult result = archive::EditArchive(
            {QStringLiteral("aa.ufo"), c.backup, 1, [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                 QString error;
                 return {edit.write(QStringLiteral("units\\aa.fbi"), "new unit", &error) ? 1 : 0, error};
             }});
        archive::setEditStepProbe({});

        const fs::path kept = game / c.keptName;
        EXPECT_FALSE(result.done);
        EXPECT_TRUE(result.newArchiveStands);
        EXPECT_EQ(result.otherFileKept, text(kept));
        EXPECT_EQ(result.step, archive::EditStep::Replace);
        EXPECT_EQ(contents(game / "aa.ufo").at("units\\aa.fbi"), "new unit");
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        const QString backupNote = c.backup ? " Its backup aa.ufo.bak holds the archive as it was read." : "";
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  ("The new archive stands under the name aa.ufo, and the file found there is kept as " + text(kept) +
                   ": another program renamed, moved or replaced the archive while it was being changed, and that "
                   "file could not be put back (cannot replace " +
                   text(game / "aa.ufo") + ": " + QString::fromLocal8Bit(std::strerror(EIO)) + ")." + backupNote +
                   " Read all data again before anything else is changed.")
                      .toStdString());
        EXPECT_EQ(dialogs.last().request.title.toStdString(), "Archive replaced, another file kept");

        // The next start's clean-up leaves every file in place.
        archive::CleanUpAfterStoppedEdits(text(game));
        std::set<std::string> expected = {"aa.ufo", c.keptName};
        if (c.backup || c.earlierBackup)
            expected.insert("aa.ufo.bak");
        if (c.keptNameTaken)
            expected.insert("aa.ufo.kept");
        EXPECT_EQ(tree(game), expected);
        EXPECT_TRUE(fs::is_regular_file(kept) && fixtures::readFile(kept) == "another program's archive");
        if (c.backup || c.earlierBackup) {
            EXPECT_TRUE(fs::is_regular_file(game / "aa.ufo.bak") &&
                        fixtures::readFile(game / "aa.ufo.bak") == (c.backup ? read : "an earlier backup"))
                << "the backup is not the archive as it was read (or left as it was with backups off)";
        }
        if (c.keptNameTaken) {
            EXPECT_EQ(fixtures::readFile(game / "aa.ufo.kept"), "kept by an earlier edit");
        }
    }
}

// The new archive cannot go in place, and the earlier backup cannot be put back either (a
// folder stands in the way): the box says where the earlier backup is kept, and the clean-up
// at the next start leaves it there.
TEST_F(ArchiveEditTest, AnEarlierBackupThatCannotBePutBackIsKeptWhereTheBoxSays)
{
    fixtures::writeArchive(game / "aa.ufo", {ArchiveEntry::file("units\\aa.fbi", "old unit")}, 1);
    fixtures::writeFile(game / "aa.ufo.bak", "an earlier backup");
    archive::setEditStepProbe([&](archive::EditStep step, const QString& path) {
        if (step == archive::EditStep::Replace)
            fs::remove(path.toStdString()); // the new archive
        if (step == archive::EditStep::RestoreBackup) {
            fs::remove(game / "aa.ufo.bak");
            fs::create_directories(game / "aa.ufo.bak" / "in the way");
        }
    });
    const archive::ArchiveEditResult result = archive::EditArchive(
        {QStringLiteral("aa.ufo"), true, 1, [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             QString error;
             return {edit.write(QStringLiteral("units\\aa.fbi"), "new unit", &error) ? 1 : 0, error};
         }});
    archive::setEditStepProbe({});
    EXPECT_FALSE(result.done);
    EXPECT_FALSE(result.newArchiveStands);
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    const QString said = dialogs.last().request.text;
    const fs::path kept = game / "aa.ufo.bak.kept";
    EXPECT_TRUE(said.startsWith("The archive aa.ufo was not changed: it could not be replaced ("))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith("; its backup aa.ufo.bak was changed meanwhile by another program, and the earlier "
                              "backup could not be put back (cannot replace " +
                              text(game / "aa.ufo.bak") + ": " + QString::fromLocal8Bit(std::strerror(EISDIR)) +
                              "): it is kept as " + text(kept) + "."))
        << said.toStdString();

    archive::CleanUpAfterStoppedEdits(text(game));
    EXPECT_TRUE(fs::is_regular_file(kept) && fixtures::readFile(kept) == "an earlier backup")
        << "the kept backup is gone";
    EXPECT_EQ(tree(game), (std::set<std::string>{"aa.ufo", "aa.ufo.bak", "aa.ufo.bak/in the way", "aa.ufo.bak.kept"}));
}

// ---- names that differ only in case ----------------------------------------------------------

using Listing = std::vector<std::pair<std::string, std::string>>; // path ("\" after a folder), bytes

// Every entry in the order the archive holds it, each file read by its place (a path finds
// only the first of names equal without regard to case).
Listing listing(const fs::path& archive)
{
    hpi::Reader reader;
    EXPECT_TRUE(reader.open(archive.string()));
    Listing list;
    for (std::size_t i = 0; i < reader.entries().size(); ++i) {
        const hpi::Entry& e = reader.entries()[i];
        std::vector<std::uint8_t> bytes;
        if (!e.isFolder) {
            EXPECT_TRUE(reader.extractAt(i, bytes)) << e.path;
        }
        list.emplace_back(e.isFolder ? e.path + "\\" : e.path, std::string(bytes.begin(), bytes.end()));
    }
    return list;
}

struct TwinCase {
    const char* what;
    std::vector<ArchiveEntry> entries; // in the order the new archive sorts them
    const char* read;                  // what the edit reads of units\one.fbi
    bool remove = false;               // the edit removes that file instead of rewriting it
};

// The edit changes the entry a reading of the archive finds, the first of equal names, and
// keeps every other as it is stored.
TEST_F(ArchiveEditTest, AnEditKeepsEntriesWhoseNamesDifferOnlyInCase)
{
    const TwinCase cases[] = {
        {"two names in one folder",
         {ArchiveEntry::file("units\\one.fbi", "lower"), ArchiveEntry::file("units\\ONE.FBI", "upper")},
         "lower"},
        {"the capitals first",
         {ArchiveEntry::file("units\\ONE.FBI", "upper"), ArchiveEntry::file("units\\one.fbi", "lower"),
          ArchiveEntry::file("units\\two.fbi", "two")},
         "upper"},
        {"two folders",
         {ArchiveEntry::file("units\\one.fbi", "lower"), ArchiveEntry::file("UNITS\\ONE.FBI", "upper"),
          ArchiveEntry::file("UNITS\\other.fbi", "other")},
         "lower"},
        {"equal names",
         {ArchiveEntry::file("units\\one.fbi", "first"), ArchiveEntry::file("units\\one.fbi", "second")},
         "first"},
        {"the first removed, its folder kept for the other",
         {ArchiveEntry::file("units\\one.fbi", "lower"), ArchiveEntry::file("units\\ONE.FBI", "upper")},
         "lower",
         true},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeRawArchive(game / "mod.ufo", c.entries);
        const Listing before = listing(game / "mod.ufo");
        const archive::ArchiveEditResult result = archive::EditArchive(
            {QStringLiteral("mod.ufo"), false, 2, [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
                 std::string bytes;
                 QString error;
                 EXPECT_TRUE(edit.read(QStringLiteral("units\\one.fbi"), bytes, &error)) << error.toStdString();
                 EXPECT_EQ(bytes, c.read);
                 if (c.remove) {
                     edit.removeEmptyFolders();
                     return {edit.remove(QStringLiteral("UNITS\\ONE.FBI"), &error) ? 1 : 0, error};
                 }
                 return {edit.write(QStringLiteral("Units\\One.fbi"), "changed", &error) ? 1 : 0, error};
             }});
        ASSERT_TRUE(result.done) << result.error.toStdString();

        Listing expected = before;
        const auto first =
            std::find_if(expected.begin(), expected.end(), [&](const auto& entry) { return entry.second == c.read; });
        ASSERT_NE(first, expected.end());
        if (c.remove)
            expected.erase(first);
        else
            first->second = "changed";
        EXPECT_EQ(listing(game / "mod.ufo"), expected);
        // A reading finds what the edit wrote, or the other file once the first is gone.
        std::vector<std::uint8_t> read;
        hpi::Reader reader;
        ASSERT_TRUE(reader.open((game / "mod.ufo").string()));
        ASSERT_TRUE(reader.extract("units\\one.fbi", read));
        EXPECT_EQ(std::string(read.begin(), read.end()), c.remove ? "upper" : "changed");
        EXPECT_TRUE(dialogs.messages().empty());
    }
}

// A repack goes through an extraction, where such names are one file: it is refused, and the
// archive stays as it is.
TEST_F(ArchiveEditTest, ARepackOfAnArchiveWithNamesDifferingOnlyInCaseIsRefused)
{
    fixtures::writeRawArchive(game / "mod.ufo", {ArchiveEntry::file("units\\one.fbi", "lower"),
                                                 ArchiveEntry::file("units\\ONE.FBI", "upper")});
    const std::string before = fixtures::readFile(game / "mod.ufo");
    archive::ArchiveEdit request{QStringLiteral("mod.ufo"), false, 2, [](archive::ArchiveEditContext&) {
                                     return archive::EditOutcome{1, {}};
                                 }};
    request.recompress = true;
    const archive::ArchiveEditResult result = archive::EditArchive(request);
    EXPECT_FALSE(result.done);
    EXPECT_EQ(fixtures::readFile(game / "mod.ufo"), before);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_EQ(dialogs.last().request.text,
              "The archive mod.ufo was not changed: it holds entries whose names differ only in case "
              "(units\\one.fbi, units\\ONE.FBI), which a repack cannot keep apart.");
    EXPECT_EQ(tree(work), (std::set<std::string>{WorkFolderMarkerName}));
}

} // namespace
