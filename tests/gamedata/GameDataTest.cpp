/*
 * Tests the global game-data tables, their counters and flags. Each table is numbered from 1 to
 * its design capacity and keeps element 0 unused. Reading outside the storage throws
 * TableIndexError, while append and slot grow a table past its design capacity.
 * EmptyRecordAndConflictTables clears only the unit, weapon, build-menu and conflict tables with
 * their counts; ResetGameData clears everything, including official menus, name clashes, paths and
 * flags. The fixture resets before and after each test, so globals written by one test never reach
 * the next.
 */
#include "gamedata/GameData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace gamedata;

namespace {

class GameDataTest : public ::testing::Test {
protected:
    // The tables are program-wide globals, so without a reset here one test's records or grown
    // capacity would change what the next test sees.
    void SetUp() override { ResetGameData(); }
    void TearDown() override { ResetGameData(); }
};

// Checks numbering on any table: 0 to the design capacity exist, nothing beyond.
template <typename Table> void expectNumberedFromOne(Table& table, int capacity)
{
    SCOPED_TRACE(table.name());
    EXPECT_EQ(table.capacity(), capacity);
    EXPECT_EQ(Table::designCapacity, capacity);
    // Element 0 is never filled by append, yet reading it must not throw.
    EXPECT_NO_THROW((void)table[0]);
    // Numbering from 1 means the storage holds capacity + 1 elements, so index `capacity` is still
    // inside it.
    EXPECT_NO_THROW((void)table[capacity]);
    EXPECT_THROW((void)table[capacity + 1], TableIndexError);
    EXPECT_THROW((void)table[-1], TableIndexError);
    // has() reports out-of-range numbers as false instead of throwing, while it returns true for
    // 1.
    EXPECT_FALSE(table.has(capacity + 1));
    EXPECT_TRUE(table.has(1));
}

TEST_F(GameDataTest, TablesAreNumberedFromOneUpToTheirCapacity)
{
    expectNumberedFromOne(Units, 1000);
    expectNumberedFromOne(Weapons, 512);
    expectNumberedFromOne(BuildMenus, 5000);
    expectNumberedFromOne(OfficialMenus, 500);
    expectNumberedFromOne(UnitConflicts, 1000);
    expectNumberedFromOne(WeaponConflicts, 512);
    expectNumberedFromOne(BuildMenuConflicts, 5000);
    expectNumberedFromOne(TdfNameClashes, 255);
    expectNumberedFromOne(MapEffects, 255);
    expectNumberedFromOne(OfficialArchives, 25);
}

TEST_F(GameDataTest, ProgramStartsWithEmptyTablesZeroCountsAndFlagsOff)
{
    EXPECT_EQ(NumberOfUnits, 0);
    EXPECT_EQ(NumberOfWeapons, 0);
    EXPECT_EQ(NumberOfBM, 0);
    EXPECT_TRUE(Units[1].UnitName.isEmpty());
    EXPECT_EQ(Units[1].UnitNumber, 0.0f);
    EXPECT_EQ(Weapons[512].ID, 0);
    EXPECT_EQ(UnitConflicts[1].A, 0);
    EXPECT_EQ(OfficialMenuCount(), 0);
    EXPECT_EQ(TdfNameClashCount(), 0);
    EXPECT_FALSE(DebugMode);
    EXPECT_EQ(Automatic, 0);
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(ShowAllWeaponConflicts);
    EXPECT_FALSE(WeaponIDsExhausted);
    EXPECT_EQ(MenusAligned, 0);
    EXPECT_EQ(VersionLabel, QString::fromUtf8("3.1 \xC3\x9F"
                                              "eta4"));
}

TEST_F(GameDataTest, ElementZeroStaysUnusedByAppend)
{
    WeaponRecord w;
    w.Section = QStringLiteral("LASER");
    w.ID = 7;
    // append takes the counter by reference, increments it and stores at the new number: the count
    // goes from 0 to 1 and 1 is returned, leaving 0 untouched.
    EXPECT_EQ(Weapons.append(NumberOfWeapons, w), 1);
    EXPECT_EQ(NumberOfWeapons, 1);
    EXPECT_EQ(Weapons[1].Section, QStringLiteral("LASER"));
    EXPECT_TRUE(Weapons[0].Section.isEmpty());
    EXPECT_EQ(Weapons[0].ID, 0);
}

TEST_F(GameDataTest, TablesGrowPastTheirDesignCapacityWithoutLosingRecords)
{
    // More unit files than the design allows: every one is kept.
    for (int i = 1; i <= 2500; ++i) {
        UnitRecord u;
        u.UnitName = QStringLiteral("unit%1").arg(i);
        u.UnitNumber = static_cast<float>(i);
        // Past 1000 appends the Units table grows; records 1001 to 2500 land in the new storage.
        Units.append(NumberOfUnits, u);
    }
    EXPECT_EQ(NumberOfUnits, 2500);
    EXPECT_GE(Units.capacity(), 2500);
    EXPECT_EQ(Units[1].UnitName, QStringLiteral("unit1"));
    EXPECT_EQ(Units[1000].UnitNumber, 1000.0f);
    EXPECT_EQ(Units[1001].UnitName, QStringLiteral("unit1001"));
    EXPECT_EQ(Units[2500].UnitName, QStringLiteral("unit2500"));
    // Still no read past the storage.
    EXPECT_THROW((void)Units[Units.capacity() + 1], TableIndexError);

    // A direct write to a far record number grows the table too.
    BuildMenuConflicts.slot(40000) = ConflictPair{39999, 40000};
    // slot(40000) grows the table to reach that number, where operator[] past the capacity would
    // throw instead.
    EXPECT_EQ(BuildMenuConflicts[40000].A, 39999);
    EXPECT_EQ(BuildMenuConflicts[40000].B, 40000); // record numbers beyond 16 bits stay right
}

TEST_F(GameDataTest, IndexErrorNamesTheTableAndIndex)
{
    try {
        (void)Weapons[513];
        FAIL() << "no error";
    } catch (const TableIndexError& e) {
        // The error carries the table's name and the requested index, and its what() text includes
        // the index.
        EXPECT_STREQ(e.table(), "Weapons");
        EXPECT_EQ(e.index(), 513);
        EXPECT_NE(std::string(e.what()).find("513"), std::string::npos);
    }
    // A negative number cannot be reached by growing, so ensure throws rather than resizing.
    EXPECT_THROW(Weapons.ensure(-5), TableIndexError);
}

TEST_F(GameDataTest, EmptyingTheRecordTablesClearsEveryFieldAndKeepsTheRest)
{
    UnitRecord u;
    u.SourceUFO = QStringLiteral("a.ufo");
    u.Weapon3 = QStringLiteral("GUN");
    u.UnitNumber = 12.5f;
    u.Conflict = 1;
    for (int i = 0; i < 1200; ++i)
        Units.append(NumberOfUnits, u);
    Weapons.append(NumberOfWeapons, WeaponRecord{QStringLiteral("a.ufo"), QStringLiteral("GUN"),
                                                 QStringLiteral("w.tdf"), QStringLiteral("Gun"), 3, 1});
    BuildMenuRecord b;
    b.Menu = QStringLiteral("2");
    b.Button = 5;
    BuildMenus.append(NumberOfBM, b);
    // Records written by number, far past the counted ones, are emptied too.
    BuildMenus[4999].Menu = QStringLiteral("3");
    // 512 is the last valid weapon number, so this write needs no growth.
    WeaponRecord& last = Weapons[512];
    last.Name = QStringLiteral("Far");
    UnitConflicts[1] = ConflictPair{2, 1};
    WeaponConflicts[1] = ConflictPair{1, 2};
    BuildMenuConflicts[1] = ConflictPair{1, 2};
    OfficialMenus[1] = OfficialMenuRecord{QStringLiteral("ARMCOM"), QStringLiteral("ARMSOLAR"), 2, 0};
    TdfNameClashes[1] = 4;
    MapEffects[1] = QStringLiteral("gasbag");
    OfficialArchives[1] = QStringLiteral("totala1.hpi");
    TADir = QStringLiteral("/games/ta/");
    Automatic = 1;
    ShowAllWeaponConflicts = true;

    // This empties only records, counts and conflict pairs, and shrinks grown tables back to their
    // design capacity.
    EmptyRecordAndConflictTables();

    EXPECT_EQ(NumberOfUnits, 0);
    EXPECT_EQ(NumberOfWeapons, 0);
    EXPECT_EQ(NumberOfBM, 0);
    // The 1200 appends had grown Units past 1000; emptying returns it to exactly 1000.
    EXPECT_EQ(Units.capacity(), 1000);
    for (int i : {1, 1000}) {
        EXPECT_TRUE(Units[i].SourceUFO.isEmpty());
        EXPECT_TRUE(Units[i].Weapon3.isEmpty());
        EXPECT_EQ(Units[i].UnitNumber, 0.0f);
        EXPECT_EQ(Units[i].Conflict, 0);
    }
    EXPECT_TRUE(Weapons[1].Section.isEmpty());
    EXPECT_EQ(Weapons[1].ID, 0);
    EXPECT_TRUE(BuildMenus[1].Menu.isEmpty());
    EXPECT_TRUE(BuildMenus[4999].Menu.isEmpty());
    EXPECT_TRUE(Weapons[512].Name.isEmpty());
    EXPECT_EQ(BuildMenus[1].Button, 0);
    EXPECT_EQ(UnitConflicts[1].A, 0);
    EXPECT_EQ(WeaponConflicts[1].B, 0);
    EXPECT_EQ(BuildMenuConflicts[1].A, 0);

    // Left alone by a reload.
    EXPECT_EQ(OfficialMenus[1].UnitMenu, QStringLiteral("ARMCOM"));
    EXPECT_EQ(TdfNameClashes[1], 4);
    EXPECT_EQ(MapEffects[1], QStringLiteral("gasbag"));
    EXPECT_EQ(OfficialArchives[1], QStringLiteral("totala1.hpi"));
    EXPECT_EQ(TADir, QStringLiteral("/games/ta/"));
    EXPECT_EQ(Automatic, 1);
    EXPECT_TRUE(ShowAllWeaponConflicts);

    // ResetGameData also clears what the emptying above kept: official menus, clashes, the game
    // folder and the flags.
    ResetGameData();
    EXPECT_TRUE(OfficialMenus[1].UnitMenu.isEmpty());
    EXPECT_EQ(TdfNameClashes[1], 0);
    EXPECT_TRUE(TADir.isEmpty());
    EXPECT_EQ(Automatic, 0);
    EXPECT_FALSE(ShowAllWeaponConflicts);
}

TEST_F(GameDataTest, OfficialMenusAndNameClashesEndAtTheirFirstEmptyEntry)
{
    for (int i = 1; i <= 263; ++i)
        OfficialMenus[i] = OfficialMenuRecord{QStringLiteral("B%1").arg(i), QStringLiteral("U"), 2, 0};
    // A row left over beyond the gap does not count.
    OfficialMenus[300].UnitMenu = QStringLiteral("OLD");
    // Counting stops at the first empty UnitMenu: 1 to 263 are filled and 264 is empty, so the
    // "OLD" row at 300 is never reached.
    EXPECT_EQ(OfficialMenuCount(), 263);

    TdfNameClashes[1] = 5;
    TdfNameClashes[2] = 9;
    TdfNameClashes[4] = 11;
    // Entries 1 and 2 are nonzero and entry 3 is zero, so the count is 2 and entry 4 is ignored.
    EXPECT_EQ(TdfNameClashCount(), 2);

    // Full tables end at their last element, never past it.
    for (int i = 1; i <= TdfNameClashes.capacity(); ++i)
        TdfNameClashes[i] = i;
    // With every entry nonzero the count stops at the last element, 255, without reading past it.
    EXPECT_EQ(TdfNameClashCount(), 255);
    for (int i = 1; i <= 700; ++i)
        OfficialMenus.slot(i).UnitMenu = QStringLiteral("B");
    // slot grew OfficialMenus beyond its design 500, and the count follows the filled rows up to
    // 700.
    EXPECT_EQ(OfficialMenuCount(), 700);
    for (int i = 701; i <= OfficialMenus.capacity(); ++i)
        OfficialMenus[i].UnitMenu = QStringLiteral("B");
    EXPECT_EQ(OfficialMenuCount(), OfficialMenus.capacity());
}

TEST_F(GameDataTest, FoldersEndWithOneSeparator)
{
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/games/ta")), QStringLiteral("/games/ta/"));
    EXPECT_EQ(withTrailingSeparator(QStringLiteral("/games/ta/")), QStringLiteral("/games/ta/"));
}

} // namespace
