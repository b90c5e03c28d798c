/*
 * Tests the check phases that read unit, weapon and build-menu files from a temporary work folder,
 * with a game folder holding STINGER.UFO. Each phase fills the global 1-based tables Units,
 * Weapons and BuildMenus and their counts. It reports progress through CheckHooks and records
 * where it is in CheckTrace. It returns a CheckFailure, or nothing on success. A run that is not
 * digested reads tagged files and rewrites them as digests. A digested run reads those digests
 * back into the same records and writes nothing. The fixture resets the global game data before
 * and after each test so tables never carry over.
 */
#include "ExtractionFixture.h"
#include "support/ConflictTestUtil.h"

#include "TempDir.h"
#include "conflicts/CheckPhases.h"
#include "gamedata/GameData.h"
#include "support/TestPlatform.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

using namespace gamedata;
using namespace windows;

using conflict_tests::taggedUnit;
using conflict_tests::taggedWeapon;
using fixtures::writeFile;

namespace {

class CheckPhasesTest : public testing_platform::PlatformTest {
protected:
    // Game data is reset first so the tables start empty. TADir and TempDir end in '/' and point
    // inside the temporary root. The folders are created because the phases list them. STINGER.UFO
    // is the archive that tags are verified against.
    void SetUp() override
    {
        PlatformTest::SetUp();
        ResetGameData();
        TADir = QString::fromStdString((m_root / "game").string()) + '/';
        TempDir = QString::fromStdString((m_root / "work").string()) + '/';
        for (const char* folder : {"game", "work/units", "work/weapons", "work/download"})
            std::filesystem::create_directories(m_root / folder);
        writeFile(m_root / "game" / "STINGER.UFO", "archive");
    }
    void TearDown() override
    {
        // Only the debug-log test loads the Debugger, so it is unloaded only when present.
        if (Debugger::isLoaded())
            Debugger::unload();
        ResetGameData();
        PlatformTest::TearDown();
    }

    std::filesystem::path work(const std::string& name) const { return m_root / "work" / name; }
    std::filesystem::path game(const std::string& name) const { return m_root / "game" / name; }

    // digested=false reads the tagged files and writes their digests. true reads digests and
    // leaves the files unchanged, as the first test checks at its end.
    std::optional<conflicts::CheckFailure> units(bool digested)
    {
        return conflicts::ParseUnitFiles(digested, hooks, trace);
    }
    std::optional<conflicts::CheckFailure> weapons(bool digested)
    {
        return conflicts::ParseWeaponFiles(digested, hooks, trace);
    }
    std::optional<conflicts::CheckFailure> buildMenus() { return conflicts::ParseBuildMenuFiles(hooks, trace); }

    // Shared by every phase call. Tests set the hooks' callbacks, and trace keeps the phase and
    // file where a failure happened.
    conflicts::CheckHooks hooks;
    conflicts::CheckTrace trace;

private:
    fixtures::TempFolder m_root;
};

// Every compared unit field in one tuple, so records from two runs compare with a single equality
// and one failure message per record.
auto unitFields(const UnitRecord& u)
{
    return std::tuple(u.SourceUFO, u.FileName, u.UnitName, u.Name, u.Description, u.Side, u.Weapon1, u.Weapon2,
                      u.Weapon3, u.SelfDestructAs, u.ExplodeAs, u.UnitNumber, u.Conflict, u.SourceVerified);
}

// The same for weapons. Conflict is included, so conflict marks must also match between runs.
auto weaponFields(const WeaponRecord& w)
{
    return std::tuple(w.SourceUFO, w.Section, w.FileName, w.Name, w.ID, w.Conflict, w.SourceVerified);
}

} // namespace

TEST_F(CheckPhasesTest, LaterChecksReadTheRecordsOfTheFirst)
{
    writeFile(work("units/ARMSTING.FBI"),
              taggedUnit("[UNITINFO]\n{\n\tUnitName=ARMSTING;\n\tSide=ARM;\n\tName=Stinger;\n\tUnitNumber=12345678;\n"
                         "\tWeapon1=ARM_LASER;\n\tExplodeAs=BIG;\n}",
                         "stinger.ufo"));
    // The tag names "../stinger.ufo", which is not an archive of the game folder, so the record
    // stays unverified. The number 12.5 is kept as written in the digest.
    writeFile(work("units/corbad.fbi"), taggedUnit("\tUnitName=CORBAD;\r\n\tUnitNumber=12.5;", "../stinger.ufo"));
    // No tag at all. Its own SourceUFO line is read as an ordinary key.
    writeFile(work("units/bare.fbi"), "\tUnitName=BARE;\r\n\tSourceUFO=STINGER.UFO;\r\n");
    // Not a .fbi file, so it is never listed. That is why three units and five started files are
    // expected.
    writeFile(work("units/notaunit.txt"), "\tUnitName=NONE;");
    writeFile(work("weapons/arm.tdf"), taggedWeapon("[ARM_LASER]\r\n{\r\nid=12;\r\nname=Laser;\r\n[ DAMAGE "
                                                    "]\r\n{\r\nid=3;\r\n}\r\n}\r\n[ARM_GUN]\r\n{\r\nid=13;\r\n}",
                                                    "stinger.ufo"));
    // A key before any section, an unclosed section header, an ID of 70000 and an archive that
    // does not exist. Each still yields a record, and the ID clamps to 32767.
    writeFile(work("weapons/Core.TDF"), taggedWeapon("name=orphan;\r\n[CORE_GUN\r\nid=70000;", "missing.ufo"));

    int started = 0, yields = 0;
    std::vector<int> shown;
    hooks.fileStarted = [&](conflicts::CheckPhase) { ++started; };
    hooks.yield = [&] { ++yields; };
    hooks.unitRead = [&](int k) { shown.push_back(k); };

    ASSERT_FALSE(units(false));
    ASSERT_FALSE(weapons(false));
    ASSERT_EQ(NumberOfUnits, 3);
    ASSERT_EQ(NumberOfWeapons, 3);
    EXPECT_EQ(started, 5);
    // Once per file at least; waiting on a slow worker thread may yield more.
    EXPECT_GE(yields, 3 * 2 + 2);
    // unitRead receives each unit's record index in order as it is read.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));

    // Record order is the listing's, without regard to case.
    EXPECT_EQ(Units[1].FileName, "ARMSTING.FBI");
    EXPECT_EQ(Units[1].UnitNumber, 12345678.0f);
    EXPECT_EQ(Units[1].SourceUFO, "stinger.ufo");
    EXPECT_TRUE(Units[1].SourceVerified);
    EXPECT_EQ(Units[2].FileName, "bare.fbi");
    EXPECT_EQ(Units[2].SourceUFO, "");     // its own "SourceUFO" line is not a tag
    EXPECT_FALSE(Units[2].SourceVerified); // listed, but no fix goes through it
    EXPECT_EQ(Units[3].SourceUFO, "../stinger.ufo");
    EXPECT_FALSE(Units[3].SourceVerified);
    EXPECT_EQ(Weapons[1].Section, "ARM_LASER");
    EXPECT_EQ(Weapons[1].ID, 12);
    EXPECT_EQ(Weapons[3].Section, "CORE_GUN");
    EXPECT_EQ(Weapons[3].ID, 32767);
    EXPECT_EQ(Weapons[3].Name, "");
    EXPECT_FALSE(Weapons[3].SourceVerified);
    // The digest drops the tabs, adds empty Side, Name and Description keys, and ends with the
    // tag's archive as a SourceUFO line.
    EXPECT_EQ(
        fixtures::readFile(work("units/corbad.fbi")),
        "UnitName=CORBAD;\r\nSide=;\r\nName=;\r\nDescription=;\r\nUnitNumber=12.5;\r\nSourceUFO=../stinger.ufo;\r\n");

    // The first run's records are snapshotted so the digested run can be compared field by field.
    std::vector<decltype(unitFields(Units[1]))> firstUnits;
    for (int k = 1; k <= NumberOfUnits; ++k)
        firstUnits.push_back(unitFields(Units[k]));
    std::vector<decltype(weaponFields(Weapons[1]))> firstWeapons;
    for (int k = 1; k <= NumberOfWeapons; ++k)
        firstWeapons.push_back(weaponFields(Weapons[k]));
    const std::string digest = fixtures::readFile(work("units/ARMSTING.FBI"));

    // Tables are emptied so the digested run fills them again from index 1.
    EmptyRecordAndConflictTables();
    ASSERT_FALSE(units(true));
    ASSERT_FALSE(weapons(true));
    ASSERT_EQ(NumberOfUnits, 3);
    ASSERT_EQ(NumberOfWeapons, 3);
    for (int k = 1; k <= NumberOfUnits; ++k)
        EXPECT_EQ(unitFields(Units[k]), firstUnits[static_cast<std::size_t>(k) - 1]) << "unit " << k;
    for (int k = 1; k <= NumberOfWeapons; ++k)
        EXPECT_EQ(weaponFields(Weapons[k]), firstWeapons[static_cast<std::size_t>(k) - 1]) << "weapon " << k;
    EXPECT_EQ(fixtures::readFile(work("units/ARMSTING.FBI")), digest); // digest mode writes nothing
}

TEST_F(CheckPhasesTest, TablesGrowPastTheirDesignCapacities)
{
    // 1001 unit files and 600 weapon sections. The IDs repeat every 200 (i % 200 + 1), so
    // duplicates are present.
    for (int i = 0; i < 1001; ++i)
        writeFile(work("units/u" + std::to_string(i) + ".fbi"),
                  taggedUnit("\tUnitName=U" + std::to_string(i) + ";", "stinger.ufo"));
    std::string sections;
    for (int i = 0; i < 600; ++i)
        sections += "[W" + std::to_string(i) + "]\r\nid=" + std::to_string(i % 200 + 1) + ";\r\n";
    writeFile(work("weapons/many.tdf"), taggedWeapon(sections, "stinger.ufo"));
    ASSERT_FALSE(units(false));
    ASSERT_FALSE(weapons(false));
    EXPECT_EQ(NumberOfUnits, 1001);
    EXPECT_EQ(Units[1001].UnitName, "U999"); // u999 sorts after u1000 ... u998
    EXPECT_EQ(NumberOfWeapons, 600);
    EXPECT_EQ(Weapons[600].Section, "W599");

    // Build-menu entries and the game's rows together past 5000.
    for (int f = 0; f < 6; ++f) {
        // Six copies of 1000 accepted entries each. The builder U0 is among the units read above.
        std::string copy = "stinger.ufo\r\n";
        for (int i = 0; i < 1000; ++i)
            copy +=
                "[MENUENTRY" + std::to_string(i + 1) + "]\r\nUNITMENU=U0;\r\nUNITNAME=X;\r\nMENU=2;\r\nBUTTON=1;\r\n";
        writeFile(work("download/m" + std::to_string(f) + ".tdf"), copy);
    }
    NumberOfUnits = 10; // keeps the builder lookups short
    ASSERT_FALSE(buildMenus());
    // The 6000 entries come first, then the game's own 263 rows, since no CCDATA.CCX exists here.
    EXPECT_EQ(NumberOfBM, 6000 + 263);
    // The last entry of the last copy read. The copies are taken in listing order, m0 through m5.
    EXPECT_EQ(BuildMenus[6000].MenuEntry, 1000);
    EXPECT_TRUE(BuildMenus[6000].SourceVerified);
}

// A folder of thousands of files is listed in parts on threads of the check: the same names
// in the same order as on one thread, only those with the phase's extension in any case.
TEST_F(CheckPhasesTest, ThousandsOfFilesAreListedAsOnOneThread)
{
    // Every fifth name ends in ".FBI" and every third starts with "U". The listing must accept
    // both cases and sort them together, so "U0.FBI" (i = 0) comes first.
    for (int i = 0; i < 2500; ++i)
        writeFile(work("units/" + std::string(i % 3 ? "u" : "U") + std::to_string(i) + (i % 5 ? ".fbi" : ".FBI")), "");
    // Only the UTF-8 name ends in ".fbi", making 2500 + 1 = 2501. It sorts last.
    for (const char* other : {"units/readme.txt", "units/fbi", "units/\xc3\xa9t\xc3\xa9.fbi"})
        writeFile(work(other), "");
    // Sets the thread count only for the listing, then restores 0 so later tests run with the
    // default.
    const auto listed = [](int threads) {
        conflicts::setCheckThreads(threads);
        conflicts::CheckRun run;
        run.listAll();
        conflicts::setCheckThreads(0);
        return run.files(conflicts::CheckPhase::Units);
    };
    const QStringList one = listed(1);
    ASSERT_EQ(one.size(), 2501);
    EXPECT_EQ(one.front(), QStringLiteral("U0.FBI"));
    EXPECT_EQ(one.back(), QStringLiteral("\u00e9t\u00e9.fbi"));
    // Eight threads must give exactly the names and order of one thread.
    EXPECT_EQ(listed(8), one);
}

TEST_F(CheckPhasesTest, BuildMenuEntriesThenTheGameRows)
{
    // ARMLAB is read as a unit, so it counts as a loaded builder. CORLAB does not, so entry 2 of
    // a.tdf is rejected and not stored.
    writeFile(work("units/armlab.fbi"), taggedUnit("\tUnitName=ARMLAB;", "stinger.ufo"));
    writeFile(work("download/a.tdf"),
              "STINGER.UFO\r\n[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=ARMSTING;\r\nMENU=2;\r\nBUTTON=0;\r\n"
              "[MENUENTRY2]\r\nUNITMENU=CORLAB;\r\nUNITNAME=CORSTING;\r\n"
              "[MENUENTRY3]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=ARMSTONG;\r\nMENU=3;\r\nBUTTON=1;\r\n");
    // b.tdf's builder is loaded, but its archive does not exist. The entry is stored as the third
    // row, unverified.
    writeFile(work("download/b.tdf"), "nowhere.ufo\r\n[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=X;\r\n");

    struct Case {
        const char* name;
        const char* ccdata; // nullptr: no file
        int rows;
    };
    // The game's rows number 263 with no CCDATA.CCX or an empty one, and 462 when the file has
    // content.
    const Case cases[] = {{"no expansion", nullptr, 263}, {"empty expansion", "", 263}, {"expansion", "cc", 462}};
    ASSERT_FALSE(units(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time so a case never sees the previous case's file.
        std::filesystem::remove(game("CCDATA.CCX"));
        if (c.ccdata)
            writeFile(game("CCDATA.CCX"), c.ccdata);
        ASSERT_FALSE(buildMenus());
        ASSERT_EQ(NumberOfBM, 3 + c.rows);
        EXPECT_EQ(BuildMenus[1].UnitName, "armsting");
        EXPECT_EQ(BuildMenus[1].MenuEntry, 1);
        EXPECT_EQ(BuildMenus[1].SourceUFO, "STINGER.UFO");
        EXPECT_TRUE(BuildMenus[1].SourceVerified);
        EXPECT_EQ(BuildMenus[2].UnitName, "armstong");
        EXPECT_EQ(BuildMenus[2].MenuEntry, 3); // the rejected entry still counts
        EXPECT_EQ(BuildMenus[2].Menu, "3");
        EXPECT_EQ(BuildMenus[3].FileName, "b.tdf");
        EXPECT_FALSE(BuildMenus[3].SourceVerified);

        // The first game row follows the three entries. It names no file, has entry 0 and is never
        // verified.
        const BuildMenuRecord& row = BuildMenus[4];
        EXPECT_EQ(row.SourceUFO, "Cavedog Unit");
        EXPECT_EQ(row.UnitMenu, "armaap");
        EXPECT_EQ(row.UnitName, "armaca");
        EXPECT_EQ(row.Menu, "2");
        EXPECT_EQ(row.FileName, "");
        EXPECT_EQ(row.MenuEntry, 0);
        EXPECT_FALSE(row.SourceVerified);
        // The last row shows whether the expansion's rows were appended.
        EXPECT_EQ(BuildMenus[NumberOfBM].UnitMenu, c.rows == 462 ? "armcsa" : "corvp");
    }
}

TEST_F(CheckPhasesTest, UnreadableFileFailsTheCheck)
{
    writeFile(work("units/a.fbi"), taggedUnit("\tUnitName=A;", "stinger.ufo"));
    // A link to a path that does not exist, so reading b.fbi fails. The failure and the trace both
    // name it.
    std::filesystem::create_symlink(work("nowhere"), work("units/b.fbi"));
    const auto failure = units(false);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, conflicts::CheckFailureUnreadableFile);
    EXPECT_TRUE(failure->description.contains("b.fbi"));
    EXPECT_EQ(trace.phase, conflicts::CheckPhase::Units);
    EXPECT_TRUE(trace.currentFile.endsWith("b.fbi"));
}

TEST_F(CheckPhasesTest, ALinkInTheWorkFolderIsNeverFollowedAndNothingOutsideChanges)
{
    namespace fs = std::filesystem;
    fixtures::TempFolder outside;
    const std::string unitFile = taggedUnit("\tUnitName=OUTSIDE;\r\n\tUnitNumber=7;", "stinger.ufo");
    const std::string weaponFile = taggedWeapon("[GUN]\r\nid=3;", "stinger.ufo");
    writeFile(outside / "units" / "armcom.fbi", unitFile);
    writeFile(outside / "weapons" / "gun.tdf", weaponFile);
    writeFile(outside / "loose.fbi", unitFile);
    const auto outsideBefore = fixtures::readTree(outside.path());

    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<std::optional<conflicts::CheckFailure>()> phase;
        int code;
    };
    // A linked units or weapons folder must fail the listing. A linked unit file must fail the
    // reading. In no case may a digest reach the outside tree, which the loop compares before and
    // after.
    const Case cases[] = {
        {"the units folder replaced by a link",
         [&] {
             fs::remove_all(work("units"));
             fs::create_directory_symlink(outside / "units", work("units"));
         },
         [&] { return units(false); }, conflicts::CheckFailureUnlistableFolder},
        {"the weapons folder replaced by a link",
         [&] {
             fs::remove_all(work("weapons"));
             fs::create_directory_symlink(outside / "weapons", work("weapons"));
         },
         [&] { return weapons(false); }, conflicts::CheckFailureUnlistableFolder},
        {"a unit file replaced by a link", [&] { fs::create_symlink(outside / "loose.fbi", work("units/loose.fbi")); },
         [&] { return units(false); }, conflicts::CheckFailureUnreadableFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are rebuilt for each case so a link planted by the case before is gone.
        for (const char* folder : {"units", "weapons"}) {
            fs::remove_all(work(folder));
            fs::create_directories(work(folder));
        }
        // A real unit file sits beside the planted link.
        writeFile(work("units/inside.fbi"), taggedUnit("\tUnitName=INSIDE;", "stinger.ufo"));
        c.plant();

        const auto failure = c.phase();

        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code) << failure->description.toStdString();
        EXPECT_EQ(fixtures::readTree(outside.path()), outsideBefore);
    }
}

TEST_F(CheckPhasesTest, RulesAppliedGoToTheDebugLog)
{
    // The log needs an application object, and it is written only with DebugMode on.
    testing_platform::ensureApplication();
    DebugMode = true;
    writeFile(work("units/armfoo.fbi"),
              taggedUnit("\tUnitName=ARMFOO;\r\n\tUnitNumber=1e99;\r\n\tSide=", "stinger.ufo"));
    writeFile(work("weapons/w.tdf"), taggedWeapon("[GUN]\r\nid=1e9;", "stinger.ufo"));
    ASSERT_FALSE(units(false));
    ASSERT_FALSE(weapons(false));
    const QString log = DebugLogText();
    EXPECT_TRUE(log.contains("armfoo.fbi line 2: unit number out of range, clamped")) << log.toStdString();
    EXPECT_TRUE(log.contains("armfoo.fbi line 3: key without a value, read as empty")) << log.toStdString();
    EXPECT_TRUE(log.contains("w.tdf line 4: weapon ID out of range, clamped to 32767")) << log.toStdString();
    EXPECT_TRUE(log.contains("init do"));
}

// A check answers the plain files of the game folder from one listing before its workers
// ask; a phase run on its own tests each name. Both give the same answers.
TEST_F(CheckPhasesTest, ArchivesNamedInTagsAreVerifiedAgainstTheGameFolder)
{
    namespace fs = std::filesystem;
    fixtures::TempFolder outside;
    writeFile(outside / "away.ufo", "archive");
    writeFile(game("Inner.ufo"), "archive");
    writeFile(game("Twin.ufo"), "archive");
    writeFile(game("TWIN.UFO"), "archive");
    writeFile(game("\xe2\x82\xacuro.ufo"), "archive"); // "€uro.ufo"
    fs::create_symlink(game("Inner.ufo"), game("alias.ufo"));
    fs::create_symlink(outside / "away.ufo", game("away.ufo"));
    fs::create_symlink(game("gone.ufo"), game("dangling.ufo"));
    fs::create_directories(game("folder.ufo"));
    const struct {
        const char* archive;
        bool verified;
    } cases[] = {
        {"STINGER.UFO", true},   {"stinger.ufo", true}, // names match without regard to case
        {"inner.UFO", true},     {"alias.ufo", true},   // a link to an archive of the folder
        {"away.ufo", false},                            // a link leading out of the folder
        {"dangling.ufo", false},                        // a link leading nowhere
        {"folder.ufo", false},   {"missing.ufo", false}, {"../game/stinger.ufo", false}, {"", false},
        {"Twin.ufo", true},      {"twin.ufo", true}, // two names that differ only in case
        {"\x80uro.ufo", true},                       // "€uro.ufo" in the tags' code page
    };
    // The case index is recovered from each record's unit name, since records come back in text
    // order.
    const int n = int(std::size(cases));
    // With no thread count, each phase lists for itself. Otherwise one CheckRun lists all folders
    // once and is passed to both phases.
    const auto check = [&](std::optional<int> threads) {
        EmptyRecordAndConflictTables();
        int k = 0;
        for (const auto& c : cases) { // the tagged files again, over the digests of the run before
            const std::string unit = "U" + std::to_string(k++);
            writeFile(work("units/" + unit + ".fbi"), taggedUnit("\tUnitName=" + unit + ";", c.archive));
            writeFile(work("weapons/" + unit + ".tdf"), taggedWeapon("[" + unit + "]\r\nid=1;", c.archive));
        }
        if (!threads) {
            ASSERT_FALSE(units(false));
            ASSERT_FALSE(weapons(false));
        } else {
            conflicts::setCheckThreads(*threads);
            conflicts::CheckRun run;
            run.listAll();
            ASSERT_FALSE(conflicts::ParseUnitFiles(false, hooks, trace, &run));
            ASSERT_FALSE(conflicts::ParseWeaponFiles(false, hooks, trace, &run));
            conflicts::setCheckThreads(0);
        }
        ASSERT_EQ(NumberOfUnits, n);
        ASSERT_EQ(NumberOfWeapons, n);
        for (int r = 1; r <= n; ++r) {
            // Records come in the listing's order: U0, U1, U10 ... sort as text.
            const int i = Units[r].UnitName.mid(1).toInt();
            SCOPED_TRACE(cases[i].archive);
            EXPECT_EQ(Units[r].SourceVerified, cases[i].verified);
            EXPECT_EQ(Weapons[r].SourceVerified, cases[i].verified);
        }
    };
    // Each configuration must verify the same archives.
    for (const std::optional<int> threads : {std::optional<int>(), std::optional<int>(1), std::optional<int>(8)}) {
        SCOPED_TRACE(threads ? std::to_string(*threads) + " threads" : std::string("a phase on its own"));
        check(threads);
    }
}

TEST_F(CheckPhasesTest, DigestsReplaceTheWorkFilesWithoutWritingThroughASecondName)
{
    // The work files are scratch copies: the digest goes where the file stands. A work file
    // that is also a file elsewhere (a second name of it) or that cannot be written gets the
    // digest all the same, and the file elsewhere keeps its content.
    namespace fs = std::filesystem;
    fixtures::TempFolder outside;
    const std::string tagged = taggedUnit("\tUnitName=ARMSTING;\r\n\tUnitNumber=12;", "stinger.ufo");
    writeFile(outside / "keep.fbi", tagged);
    // linked.fbi and keep.fbi are two names of one file. The digest must replace the work folder's
    // entry, not write into the shared content.
    fs::create_hard_link(outside / "keep.fbi", work("units/linked.fbi"));
    writeFile(work("units/plain.fbi"), tagged);
    writeFile(work("units/readonly.fbi"), tagged);
    // Only the owner may read it, yet its digest must still take its place.
    fs::permissions(work("units/readonly.fbi"), fs::perms::owner_read);

    ASSERT_FALSE(units(false));
    const std::string digest = "UnitName=ARMSTING;\r\nSide=;\r\nName=;\r\nDescription=;\r\nUnitNumber=12;\r\n"
                               "SourceUFO=stinger.ufo;\r\n";
    for (const char* name : {"linked.fbi", "plain.fbi", "readonly.fbi"})
        EXPECT_EQ(fixtures::readFile(work(std::string("units/") + name)), digest) << name;
    EXPECT_EQ(fixtures::readFile(outside / "keep.fbi"), tagged);

    // The next check reads the digests as they were written.
    EmptyRecordAndConflictTables();
    // All three digests read back as the same verified unit.
    ASSERT_FALSE(units(true));
    ASSERT_EQ(NumberOfUnits, 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Units[k].UnitName, "ARMSTING");
        EXPECT_EQ(Units[k].UnitNumber, 12.0f);
        EXPECT_TRUE(Units[k].SourceVerified);
    }
}
