// The conflict scans: pairs, their orientation and order, list lines, the weapon merge and
// filter, name clashes. The scans group records by key; a plain transcription of the
// all-pairs search below checks that they give exactly its pairs on random tables.
#include "conflicts/CheckPhases.h"
#include "conflicts/ConflictScans.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"
#include "support/Records.h"
#include "support/TestPlatform.h"
#include "windows/MainWindowLink.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace gamedata;

using conflicts::ConflictKind;

namespace {

// One list row: the item text plus the integer stored under `Qt::UserRole`, which the scans set to
// the pair number.
struct Line {
    QString text;
    int data = 0;
    bool operator==(const Line&) const = default;
};

// GoogleTest calls this to print a `Line` in failure messages.
void PrintTo(const Line& line, std::ostream* os) { *os << line.text.toStdString() << " [" << line.data << "]"; }

// What a list holds when it has no pair to show; its data is 0.
const Line Sentinel{QStringLiteral("No conflicts found."), 0};

// A stand-in for the main window: the three lists and the two pictures.
class ScanTest : public testing_platform::PlatformTest {
protected:
    // Builds a widget tree with the object names the link expects: three lists holding a
    // placeholder item, and two hidden pictures. It installs the link and puts every list into its
    // no-conflicts state before any test scans.
    void SetUp() override
    {
        // A `QApplication` must exist before any `QWidget` is made.
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
        ResetGameData();
        m_window = std::make_unique<QWidget>();
        windows::MainWindowControls controls;
        for (auto [name, slot] : {std::pair{"List1", &controls.List1}, std::pair{"List2", &controls.List2},
                                  std::pair{"List3", &controls.List3}}) {
            auto* list = new QListWidget(m_window.get());
            list->setObjectName(QString::fromLatin1(name));
            list->addItem(QStringLiteral("[Data not checked yet]"));
            *slot = list;
        }
        for (auto [name, slot] : {std::pair{"noticelabel", &controls.noticelabel}, std::pair{"tdf", &controls.tdf}}) {
            auto* picture = new QLabel(m_window.get());
            picture->setObjectName(QString::fromLatin1(name));
            // Pictures start hidden, so `shown()` reports only what a scan revealed.
            picture->hide();
            *slot = picture;
        }
        m_link = std::make_unique<windows::WidgetMainWindowLink>(m_window.get(), nullptr, nullptr, controls);
        // The returned link is kept so `TearDown` can put it back.
        m_previous = windows::installMainWindowLink(m_link.get());
        for (ConflictKind kind : {ConflictKind::Units, ConflictKind::Weapons, ConflictKind::BuildMenus})
            conflicts::ShowNoConflicts(kind);
    }
    void TearDown() override
    {
        // The old link goes back before this one is destroyed, so the global never points at a
        // deleted object.
        windows::installMainWindowLink(m_previous);
        m_link.reset();
        m_window.reset();
        ResetGameData();
        PlatformTest::TearDown();
    }

    // Finds the list by object name and reads every item's text and pair number.
    std::vector<Line> lines(const char* name) const
    {
        std::vector<Line> out;
        const auto* list = m_window->findChild<QListWidget*>(QString::fromLatin1(name));
        for (int i = 0; i < list->count(); ++i)
            out.push_back({list->item(i)->text(), list->item(i)->data(Qt::UserRole).toInt()});
        return out;
    }
    bool shown(const char* picture) const
    {
        // Tests `isHidden` rather than `isVisible`, because the parent window is never shown and
        // `isVisible` would be false for every child.
        return !m_window->findChild<QLabel*>(QString::fromLatin1(picture))->isHidden();
    }
    // Used between random runs, since an earlier scan may have revealed a picture.
    void hidePictures()
    {
        for (const char* name : {"noticelabel", "tdf"})
            m_window->findChild<QLabel*>(QString::fromLatin1(name))->hide();
    }

private:
    // Owns the lists and pictures as Qt children, so resetting it deletes them.
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
    windows::MainWindowLink* m_previous = nullptr;
};

// Traces the outer-record, inner-partner search. One (7) finds Four before Five, giving A=4, B=1.
// Two finds Three (A=3, B=2). Five's partners are both marked, so it stays unpaired. Six and Seven
// pair because -0.0f == 0.0f.
TEST_F(ScanTest, UnitPairsTakeTheLaterRecordAsA)
{
    addUnit({.Name = "One", .Side = "ARM", .UnitNumber = 7});   // x
    addUnit({.Name = "Two", .Side = "CORE", .UnitNumber = 9});  // y
    addUnit({.Name = "Three", .Side = "ARM", .UnitNumber = 9}); // y
    addUnit({.Name = "Four", .Side = "CORE", .UnitNumber = 7}); // x
    addUnit({.Name = "Five", .Side = "ARM", .UnitNumber = 7});  // x, partner taken: reported after the next reload
    addUnit({.Name = "Six", .Side = "ARM", .UnitNumber = 0});
    addUnit({.Name = "Seven", .Side = "ARM", .UnitNumber = -0.0f}); // "no number" twice: they conflict too

    EXPECT_EQ(conflicts::ScanUnitConflicts(), 3);
    EXPECT_EQ(UnitConflicts[1].A, 4);
    EXPECT_EQ(UnitConflicts[1].B, 1);
    EXPECT_EQ(UnitConflicts[2].A, 3);
    EXPECT_EQ(UnitConflicts[2].B, 2);
    EXPECT_EQ(UnitConflicts[3].A, 7);
    EXPECT_EQ(UnitConflicts[3].B, 6);
    // Each line names B's side and name first, then A's, and carries the pair number.
    EXPECT_EQ(lines("List1"),
              (std::vector<Line>{{"ARM One & CORE Four", 1}, {"CORE Two & ARM Three", 2}, {"ARM Six & ARM Seven", 3}}));
    std::vector<int> marks;
    for (int k = 1; k <= NumberOfUnits; ++k)
        marks.push_back(Units[k].Conflict);
    // Only Five, which found no free partner, stays unmarked.
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 1, 1, 0, 1, 1}));
    EXPECT_EQ(conflicts::scanCounts().units, 3);
}

// Every unit shares number 5, and every weapon shares ID 9. Each record pairs with the next free
// one, so the one-based pair tables must grow to 1001 and 513 entries.
TEST_F(ScanTest, PairTablesGrowPastTheirDesignSize)
{
    for (int k = 0; k < 2002; ++k)
        addUnit({.Name = QString::number(k), .Side = "ARM", .UnitNumber = 5});
    for (int k = 0; k < 1026; ++k)
        addWeapon({.Section = QStringLiteral("W%1").arg(k), .ID = 9});
    EXPECT_EQ(conflicts::ScanUnitConflicts(), 1001);
    EXPECT_EQ(conflicts::ScanWeaponConflicts(false), 513);
    // The last unit pair is records 2001 and 2002, with the later record as A.
    EXPECT_EQ(UnitConflicts[1001].A, 2002);
    EXPECT_EQ(UnitConflicts[1001].B, 2001);
    // Weapon pairs have the opposite orientation: the earlier record is A.
    EXPECT_EQ(WeaponConflicts[513].A, 1025);
    EXPECT_EQ(WeaponConflicts[513].B, 1026);
    EXPECT_EQ(lines("List1").size(), 1001u);
    // Record 1026 has section W1025 and record 1025 has W1024. The line names B first, then the
    // shared ID.
    EXPECT_EQ(lines("List2").back(), (Line{"W1025 & W1024 (9)", 513}));
}

TEST_F(ScanTest, ListsWithoutPairsKeepTheSentinel)
{
    addUnit({.Name = "One", .Side = "ARM", .UnitNumber = 1});
    addUnit({.Name = "Two", .Side = "ARM", .UnitNumber = 2});
    addWeapon({.Section = "GUN", .Name = "Gun", .ID = 5});
    addWeapon({.Section = "LASER", .Name = "Laser", .ID = 0});
    addWeapon({.Section = "BEAM", .Name = "Beam", .ID = 0}); // ID 0 is no ID
    // Button 0 on a menu whose text starts with 0 counts as no position. Records c and d share
    // menu 2 but differ in button.
    addMenuEntry({.SourceUFO = "pack.ufo", .UnitMenu = "armlab", .UnitName = "a", .Menu = "0", .Button = 0});
    addMenuEntry({.SourceUFO = "pack.ufo",
                  .UnitMenu = "armlab",
                  .UnitName = "b",
                  .Menu = "0",
                  .Button = 0}); // no position given: no conflict
    addMenuEntry({.SourceUFO = "pack.ufo", .UnitMenu = "armlab", .UnitName = "c", .Menu = "2", .Button = 0});
    addMenuEntry({.SourceUFO = "pack.ufo", .UnitMenu = "armlab", .UnitName = "d", .Menu = "2", .Button = 1});

    EXPECT_EQ(conflicts::ScanUnitConflicts(), 0);
    EXPECT_EQ(conflicts::ScanWeaponConflicts(true), 0);
    EXPECT_EQ(conflicts::ScanNameClashes(), 0);
    EXPECT_EQ(conflicts::ScanBuildMenuConflicts(), 0);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(lines(list), std::vector<Line>{Sentinel}) << list;
    EXPECT_FALSE(shown("noticelabel"));
    EXPECT_FALSE(shown("tdf"));
    EXPECT_EQ(TdfNameClashCount(), 0);
}

// Trace: records 1 and 2 pair on ID 10. Record 3 repeats record 1's ID, section and name, so it is
// erased, and record 4 moves into slot 3 with its own file, ID and flag. Because the table shrank,
// the marks are cleared and the search runs again. It finds only the 1-2 pair, since the new
// record 3 has ID 11.
TEST_F(ScanTest, WeaponShippedTwiceIsMergedWithItsWholeRecord)
{
    addUnit({.Name = "Gunner", .Side = "ARM", .Weapon1 = "ARM_GUN", .UnitNumber = 1});
    addUnit({.Name = "Laserer", .Side = "ARM", .Weapon1 = "arm_laser", .UnitNumber = 2});
    addWeapon({.Section = "ARM_GUN", .FileName = "a.tdf", .Name = "Gun", .ID = 10});
    addWeapon({.Section = "ARM_LASER", .FileName = "a.tdf", .Name = "Laser", .ID = 10});
    addWeapon({.Section = "ARM_GUN", .FileName = "b.tdf", .Name = "Gun", .ID = 10}); // the same weapon again
    Weapons[3].SourceVerified = true;
    addWeapon({.Section = "ARM_LASER",
               .FileName = "b.tdf",
               .Name = "Laser",
               .ID = 11}); // same name, another ID: a name clash only
    Weapons[4].SourceVerified = true;

    EXPECT_EQ(conflicts::ScanWeaponConflicts(true), 1);
    ASSERT_EQ(NumberOfWeapons, 3);
    EXPECT_EQ(Weapons[3].Section, "ARM_LASER");
    EXPECT_EQ(Weapons[3].ID, 11);
    EXPECT_EQ(Weapons[3].FileName, "b.tdf");
    EXPECT_TRUE(Weapons[3].SourceVerified);
    EXPECT_FALSE(Weapons[4].SourceVerified); // nothing left over past the count
    EXPECT_EQ(WeaponConflicts[1].A, 1);
    EXPECT_EQ(WeaponConflicts[1].B, 2);
    EXPECT_EQ(lines("List2"), (std::vector<Line>{{"ARM_LASER & ARM_GUN (10)", 1}}));
    EXPECT_FALSE(shown("noticelabel")); // units name both, the laser without regard to case

    // Records 2 and 3 share section ARM_LASER, so each is listed once for the other. The slot
    // after the last entry reads 0.
    EXPECT_EQ(conflicts::ScanNameClashes(), 2);
    EXPECT_EQ(TdfNameClashes[1], 2);
    EXPECT_EQ(TdfNameClashes[2], 3);
    EXPECT_EQ(TdfNameClashes[3], 0);
    EXPECT_TRUE(shown("tdf"));
}

// Pairs are (1,2), (3,4) and (5,6). None is merged, because 1 and 5 differ in ID and 5 and 6
// differ in the case of their section. ORPHAN and Crate_Blast are used by no unit and no exactly
// matching map effect, so their pairs' lines are dropped. ARM_GUN and arm_gun both match Gunner's
// weapon without regard to case.
TEST_F(ScanTest, PairsWithAnUnusedWeaponAreHidden)
{
    addUnit({.Name = "Gunner", .Side = "ARM", .Weapon1 = "ARM_GUN", .UnitNumber = 1});
    MapEffects[1] = QStringLiteral("crate_blast");
    addWeapon({.Section = "ARM_GUN", .Name = "Gun", .ID = 10});
    addWeapon({.Section = "ORPHAN", .Name = "Nobody", .ID = 10}); // pair 1: hidden
    addWeapon({.Section = "crate_blast", .Name = "Crate", .ID = 20});
    addWeapon({.Section = "Crate_Blast", .Name = "Crate", .ID = 20}); // pair 2: map effects match case-exactly
    addWeapon({.Section = "ARM_GUN", .Name = "Gun", .ID = 30});
    addWeapon({.Section = "arm_gun", .Name = "Gun", .ID = 30}); // pair 3: units match without regard to case

    EXPECT_EQ(conflicts::ScanWeaponConflicts(true), 3);
    // Only the list line is removed. The pair tables and marks keep all three pairs.
    EXPECT_EQ(lines("List2"), (std::vector<Line>{{"arm_gun & ARM_GUN (30)", 3}}));
    EXPECT_TRUE(shown("noticelabel"));
    // Pairs and marks stay.
    EXPECT_EQ(WeaponConflicts[1].B, 2);
    EXPECT_EQ(Weapons[2].Conflict, 1);

    // "Show All": marks cleared, the search again without the filter.
    for (int k = 1; k <= NumberOfWeapons; ++k)
        Weapons[k].Conflict = 0;
    EXPECT_EQ(conflicts::ScanWeaponConflicts(false), 3);
    EXPECT_EQ(lines("List2"),
              (std::vector<Line>{
                  {"ORPHAN & ARM_GUN (10)", 1}, {"Crate_Blast & crate_blast (20)", 2}, {"arm_gun & ARM_GUN (30)", 3}}));
}

// Neither weapon is used, so the only line is removed and the sentinel takes its place, while the
// pair stays in the table.
TEST_F(ScanTest, OnlyHiddenLinesLeaveTheSentinel)
{
    addWeapon({.Section = "LONELY", .Name = "One", .ID = 4});
    addWeapon({.Section = "LONELIER", .Name = "Two", .ID = 4});
    EXPECT_EQ(conflicts::ScanWeaponConflicts(true), 1);
    EXPECT_EQ(lines("List2"), std::vector<Line>{Sentinel});
    EXPECT_EQ(WeaponConflicts[1].A, 1);
    EXPECT_EQ(WeaponConflicts[1].B, 2);
    EXPECT_TRUE(shown("noticelabel"));
}

// Case-exact sections: SAME is held by records 1, 3 and 5, and each is listed once per other
// holder, giving 3 × 2 = 6 entries.
TEST_F(ScanTest, NameClashesRepeatEachRecordPerOtherHolder)
{
    addWeapon({.Section = "SAME", .Name = "a", .ID = 1});
    addWeapon({.Section = "OTHER", .Name = "b", .ID = 2});
    addWeapon({.Section = "SAME", .Name = "c", .ID = 3});
    addWeapon({.Section = "same", .Name = "d", .ID = 4}); // case-exact: no clash
    addWeapon({.Section = "SAME", .Name = "e", .ID = 5});
    EXPECT_EQ(conflicts::ScanNameClashes(), 6);
    std::vector<int> entries;
    for (int k = 1; k <= TdfNameClashCount(); ++k)
        entries.push_back(TdfNameClashes[k]);
    EXPECT_EQ(entries, (std::vector<int>{1, 1, 3, 3, 5, 5}));

    // Seventeen holders give 272 entries: the table grows instead of failing.
    ResetGameData();
    for (int k = 0; k < 17; ++k)
        addWeapon({.Section = "MANY", .Name = QString::number(k), .ID = static_cast<std::int16_t>(k + 1)});
    // 17 holders × 16 others = 272. The last entry comes from record 17.
    EXPECT_EQ(conflicts::ScanNameClashes(), 272);
    EXPECT_EQ(TdfNameClashCount(), 272);
    EXPECT_EQ(TdfNameClashes[272], 17);
}

// Record 1 takes the same builder, menu and button as the game's own record 6, so they pair.
// Records 2 and 3 come from different files on menu 3, button 1. Records 4 and 5 give no position.
// Record 7 has no rival.
TEST_F(ScanTest, BuildMenuPairsIncludeTheGamesOwnRows)
{
    addMenuEntry({.SourceUFO = "stinger.ufo",
                  .UnitMenu = "armlab",
                  .UnitName = "armsting",
                  .Menu = "2",
                  .Button = 0}); // on a built-in row's button
    addMenuEntry({.SourceUFO = "stinger.ufo", .UnitMenu = "armlab", .UnitName = "armstong", .Menu = "3", .Button = 1});
    addMenuEntry({.SourceUFO = "stunger.ufo", .UnitMenu = "armlab", .UnitName = "armstang", .Menu = "3", .Button = 1});
    addMenuEntry({.SourceUFO = "pack.ufo", .UnitMenu = "corlab", .UnitName = "x", .Menu = "0", .Button = 0});
    addMenuEntry({.SourceUFO = "pack.ufo", .UnitMenu = "corlab", .UnitName = "y", .Menu = "0", .Button = 0});
    addMenuEntry({.SourceUFO = "Cavedog Unit", .UnitMenu = "armlab", .UnitName = "armck", .Menu = "2", .Button = 0});
    addMenuEntry({.SourceUFO = "Cavedog Unit", .UnitMenu = "armlab", .UnitName = "armpw", .Menu = "2", .Button = 1});

    EXPECT_EQ(conflicts::ScanBuildMenuConflicts(), 2);
    EXPECT_EQ(BuildMenuConflicts[1].A, 1);
    EXPECT_EQ(BuildMenuConflicts[1].B, 6);
    EXPECT_EQ(BuildMenuConflicts[2].A, 2);
    EXPECT_EQ(BuildMenuConflicts[2].B, 3);
    EXPECT_EQ(lines("List3"), (std::vector<Line>{{"armlab: Menu 2 Button 0(armsting & armck)", 1},
                                                 {"armlab: Menu 3 Button 1(armstong & armstang)", 2}}));
    // The built-in row on menu 2, button 1 meets no other record and stays unmarked.
    EXPECT_EQ(BuildMenus[7].Conflict, 0);
    EXPECT_EQ(conflicts::scanCounts().buildMenus, 2);
}

// ---- the all-pairs search, as plain nested loops ----------------------------------------------

struct Reference {
    // Index 0 is a placeholder, so these tables are one-based like the game data.
    std::vector<UnitRecord> units{1};
    std::vector<WeaponRecord> weapons{1};
    std::vector<BuildMenuRecord> menus{1};
    std::vector<QString> mapEffects;
    // The pair tables also keep an empty slot 0. A list line with data 0 therefore maps to a pair
    // with no record.
    std::vector<ConflictPair> unitPairs{1}, weaponPairs{1}, menuPairs{1};
    std::vector<Line> list1{Sentinel}, list2{Sentinel}, list3{Sentinel};
    std::vector<int> clashes;
    int unitCount = 0, weaponCount = 0, menuCount = 0;
    bool notice = false, tdf = false;

    // Highest one-based index, i.e. the record count.
    static int last(const auto& table) { return static_cast<int>(table.size()) - 1; }
    // Grows the table on demand, so any pair count fits.
    static void put(std::vector<ConflictPair>& pairs, int k, int a, int b)
    {
        if (static_cast<int>(pairs.size()) <= k)
            pairs.resize(k + 1);
        pairs[k] = {a, b};
    }

    // For each record j, it takes the first unmarked, different record i with an equal number, and
    // A is that i. Records marked before the scan are skipped as if already paired. The first pair
    // replaces the sentinel.
    void scanUnits()
    {
        int count = 0;
        for (int j = 1; j <= last(units); ++j)
            for (int i = 1; i <= last(units); ++i)
                if (units[i].UnitNumber == units[j].UnitNumber && units[i].Conflict != 1 && units[j].Conflict != 1 &&
                    i != j) {
                    if (count == 0)
                        list1.clear();
                    units[i].Conflict = units[j].Conflict = 1;
                    put(unitPairs, ++count, i, j);
                    list1.push_back(
                        {units[j].Side + " " + units[j].Name + " & " + units[i].Side + " " + units[i].Name, count});
                }
        unitCount = count;
    }

    // Repeats the pair search and the merge until a merge pass removes nothing. Only the last
    // pass's count and lines count.
    void scanWeapons(bool hideOrphans)
    {
        int count = 0;
        for (;;) {
            count = 0;
            const int n = last(weapons);
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    if (weapons[a].ID == weapons[b].ID && weapons[a].ID != 0 && weapons[a].Conflict != 1 &&
                        weapons[b].Conflict != 1 && a != b) {
                        if (count == 0)
                            list2.clear();
                        weapons[a].Conflict = weapons[b].Conflict = 1;
                        put(weaponPairs, ++count, a, b);
                        list2.push_back({weapons[b].Section + " & " + weapons[a].Section + " (" +
                                             QString::number(weapons[a].ID) + ")",
                                         count});
                    }
            // The size before merging shows whether this pass removed a record.
            const int before = last(weapons);
        again:
            // For each marked record, it erases any other record with the same ID and the same
            // section-plus-name string. After each erase it restarts from the top, because indexes
            // shift.
            for (int a = 1; a <= last(weapons); ++a) {
                if (weapons[a].Conflict != 1)
                    continue;
                for (int b = 1; b <= last(weapons); ++b)
                    if (b != a && weapons[b].ID == weapons[a].ID &&
                        weapons[a].Section + weapons[a].Name == weapons[b].Section + weapons[b].Name) {
                        weapons.erase(weapons.begin() + b);
                        goto again;
                    }
            }
            // When nothing was merged, this pass's pairs stand.
            if (last(weapons) == before)
                break;
            // Clears every mark, including marks set before the scan. Then the search restarts on
            // the shrunken table.
            for (auto& w : weapons)
                w.Conflict = 0;
            list2 = {Sentinel};
        }
        weaponCount = count;
        if (!hideOrphans)
            return;
        // Orphan filter: a marked weapon counts as used if any unit's weapon, explode or
        // self-destruct field matches its section without regard to case, or if any map effect
        // matches it exactly.
        for (int k = 1; k <= last(weapons); ++k) {
            if (weapons[k].Conflict != 1)
                continue;
            bool used = false;
            for (int u = 1; u <= last(units); ++u)
                for (const QString* name : {&units[u].Weapon1, &units[u].Weapon2, &units[u].Weapon3,
                                            &units[u].ExplodeAs, &units[u].SelfDestructAs})
                    used = used || platform::lower1252(*name) == platform::lower1252(weapons[k].Section);
            for (const QString& effect : mapEffects)
                used = used || effect == weapons[k].Section;
            if (used)
                continue;
            notice = true;
            // Removes the first line whose pair holds this record. Pairs and marks stay, and the
            // sentinel returns if the list empties.
            for (std::size_t row = 0; row < list2.size(); ++row) {
                const ConflictPair pair = list2[row].data < static_cast<int>(weaponPairs.size())
                                              ? weaponPairs[list2[row].data]
                                              : ConflictPair{};
                if (pair.A == k || pair.B == k) {
                    list2.erase(list2.begin() + static_cast<long>(row));
                    break;
                }
            }
            if (list2.empty())
                list2 = {Sentinel};
        }
    }

    // Case-exact section match. Each record is appended once per other record with its section.
    void scanNames()
    {
        clashes.clear();
        for (int a = 1; a <= last(weapons); ++a)
            for (int b = 1; b <= last(weapons); ++b)
                if (weapons[a].Section == weapons[b].Section && a != b) {
                    clashes.push_back(a);
                    tdf = true;
                }
    }

    // Pairs records of one builder on equal menu text and button, unless the button is 0 and the
    // menu's leading number is 0. Menu texts compare exactly, so "0" and "00" are different menus.
    void scanMenus()
    {
        int count = 0;
        for (int a = 1; a <= last(menus); ++a)
            for (int b = 1; b <= last(menus); ++b) {
                const BuildMenuRecord& x = menus[a];
                const BuildMenuRecord& y = menus[b];
                if (x.UnitMenu == y.UnitMenu && a != b && (x.Button != 0 || platform::numericPrefix(y.Menu) != 0) &&
                    x.Menu == y.Menu && x.Button == y.Button && x.Conflict != 1 && y.Conflict != 1) {
                    menus[a].Conflict = menus[b].Conflict = 1;
                    if (count == 0)
                        list3.clear();
                    put(menuPairs, ++count, a, b);
                    list3.push_back({x.UnitMenu + ": Menu " + x.Menu + " Button " + QString::number(x.Button) + "(" +
                                         x.UnitName + " & " + y.UnitName + ")",
                                     count});
                }
            }
        menuCount = count;
    }
};

TEST_F(ScanTest, GivesExactlyThePairsOfTheAllPairsSearch)
{
    const std::vector<float> numbers{0.0f, -0.0f, 1.0f, 2.0f, 2.5f, 16777216.0f};
    // "a", "b", "ab" and "" make joined section-and-name strings collide. "A" and "AB" differ from
    // others only in case.
    const std::vector<QString> sections{"a", "b", "ab", "A", "", "AB"};
    const std::vector<QString> names{"", "b", "x"};
    const std::vector<QString> builders{"armlab", "corlab", ""};
    const std::vector<QString> menus{"0", "2", "3", "0.5", "", "00"};

    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        const int size = 1 + static_cast<int>(random() % 40);
        // On every fourth seed, each record has a 15% chance of starting marked, which the scans
        // must skip.
        const int premarked = seed % 4 == 0 ? 15 : 0; // a few runs start with marks set

        ResetGameData();
        hidePictures();
        for (ConflictKind kind : {ConflictKind::Units, ConflictKind::Weapons, ConflictKind::BuildMenus})
            conflicts::ShowNoConflicts(kind);
        Reference ref;
        for (int k = 0; k < size; ++k) {
            UnitRecord u;
            u.Side = pick(sections);
            u.Name = QString::number(k);
            u.UnitNumber = pick(numbers);
            u.Weapon1 = pick(sections);
            u.ExplodeAs = pick(names);
            u.Conflict = chance(premarked) ? 1 : 0;
            addUnit(u);
            ref.units.push_back(u);

            WeaponRecord w;
            w.Section = pick(sections);
            w.Name = pick(names);
            // IDs run from -1 to 2, so ID 0, which means no ID, comes up often.
            w.ID = static_cast<std::int16_t>(static_cast<int>(random() % 4) - 1);
            w.FileName = QString::number(k);
            w.SourceVerified = chance(50);
            w.Conflict = chance(premarked) ? 1 : 0;
            addWeapon(w);
            ref.weapons.push_back(w);

            BuildMenuRecord e;
            e.UnitMenu = pick(builders);
            e.UnitName = QString::number(k);
            e.Menu = pick(menus);
            e.Button = static_cast<std::uint8_t>(random() % 3);
            e.Conflict = chance(premarked) ? 1 : 0;
            addMenuEntry(e);
            ref.menus.push_back(e);
        }
        // Sometimes the map effects leave no empty entry, so an empty section is not used.
        const bool fullEffects = chance(30);
        // Every map-effect slot is filled. When the rest are not "zz", an empty effect is left, so
        // weapons with an empty section count as used.
        for (int k = 1; k <= MapEffects.capacity(); ++k) {
            MapEffects[k] = k == 1        ? QStringLiteral("x")
                            : k == 2      ? QStringLiteral("AB")
                            : fullEffects ? QStringLiteral("zz")
                                          : QString();
            ref.mapEffects.push_back(MapEffects[k]);
        }
        const bool hide = chance(70);

        // Same order as the reference: name clashes are counted after the weapon merge has shrunk
        // the table.
        conflicts::ScanUnitConflicts();
        conflicts::ScanWeaponConflicts(hide);
        conflicts::ScanNameClashes();
        conflicts::ScanBuildMenuConflicts();
        ref.scanUnits();
        ref.scanWeapons(hide);
        ref.scanNames();
        ref.scanMenus();

        // `ASSERT` ends the run at the first mismatch, with the seed in the trace.
        ASSERT_EQ(lines("List1"), ref.list1);
        ASSERT_EQ(lines("List2"), ref.list2);
        ASSERT_EQ(lines("List3"), ref.list3);
        ASSERT_EQ(conflicts::scanCounts().units, ref.unitCount);
        ASSERT_EQ(conflicts::scanCounts().weapons, ref.weaponCount);
        ASSERT_EQ(conflicts::scanCounts().buildMenus, ref.menuCount);
        for (int k = 1; k <= conflicts::scanCounts().units; ++k)
            ASSERT_TRUE(UnitConflicts[k].A == ref.unitPairs[k].A && UnitConflicts[k].B == ref.unitPairs[k].B) << k;
        for (int k = 1; k <= conflicts::scanCounts().weapons; ++k)
            ASSERT_TRUE(WeaponConflicts[k].A == ref.weaponPairs[k].A && WeaponConflicts[k].B == ref.weaponPairs[k].B)
                << k;
        for (int k = 1; k <= conflicts::scanCounts().buildMenus; ++k)
            ASSERT_TRUE(BuildMenuConflicts[k].A == ref.menuPairs[k].A && BuildMenuConflicts[k].B == ref.menuPairs[k].B)
                << k;
        ASSERT_EQ(NumberOfUnits, Reference::last(ref.units));
        for (int k = 1; k <= NumberOfUnits; ++k)
            ASSERT_EQ(Units[k].Conflict, ref.units[k].Conflict) << k;
        ASSERT_EQ(NumberOfWeapons, Reference::last(ref.weapons));
        for (int k = 1; k <= NumberOfWeapons; ++k) {
            const WeaponRecord& w = Weapons[k];
            const WeaponRecord& r = ref.weapons[k];
            ASSERT_TRUE(w.Section == r.Section && w.Name == r.Name && w.ID == r.ID && w.FileName == r.FileName &&
                        w.SourceVerified == r.SourceVerified && w.Conflict == r.Conflict)
                << k;
        }
        for (int k = 1; k <= NumberOfBM; ++k)
            ASSERT_EQ(BuildMenus[k].Conflict, ref.menus[k].Conflict) << k;
        std::vector<int> clashes;
        for (int k = 1; k <= TdfNameClashCount(); ++k)
            clashes.push_back(TdfNameClashes[k]);
        ASSERT_EQ(clashes, ref.clashes);
        ASSERT_EQ(shown("noticelabel"), ref.notice);
        ASSERT_EQ(shown("tdf"), ref.tdf);
    }
}

// After a few records are replaced with other unit numbers (as a reload of a run's fix leaves
// them), a rescan of their groups gives what a whole scan of the changed table gives: the pairs
// and their numbers, the marks and List1's lines; rescans follow one another as fixes do.
TEST_F(ScanTest, ARescanOfChangedUnitsGivesWhatAWholeScanGives)
{
    // NaN compares unequal to everything, itself included, so NaN units never pair.
    const std::vector<float> numbers{0.0f, -0.0f, 1.0f, 2.0f, 2.5f, 3.0f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<QString> sides{"ARM", "CORE"};
    int rescans = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
        ResetGameData();
        conflicts::ShowNoConflicts(ConflictKind::Units);
        Reference ref;
        const int size = 1 + static_cast<int>(random() % 30);
        for (int k = 0; k < size; ++k) {
            const UnitRecord u{.Name = QString::number(k), .Side = pick(sides), .UnitNumber = pick(numbers)};
            addUnit(u);
            ref.units.push_back(u);
        }
        conflicts::ScanUnitConflicts();

        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            std::vector<conflicts::ChangedUnit> changed;
            // One to three records change. A repeated record is skipped, so each appears at most
            // once.
            for (int c = 1 + static_cast<int>(random() % 3); c > 0; --c) {
                const int r = 1 + static_cast<int>(random() % size);
                if (std::any_of(changed.begin(), changed.end(), [r](const auto& u) { return u.record == r; }))
                    continue;
                // The number is read before the record is overwritten, so the rescan receives the
                // old value.
                changed.push_back({r, Units[r].UnitNumber});
                UnitRecord fresh = ref.units[static_cast<std::size_t>(r)];
                fresh.UnitNumber = pick(numbers);
                if (random() % 4 == 0)
                    fresh.Side = pick(sides);
                // A reloaded record carries no mark, as in the reference below.
                fresh.Conflict = 0;
                Units[r] = fresh;
                ref.units[static_cast<std::size_t>(r)] = fresh;
            }
            const int count = conflicts::RescanUnitConflicts(changed);
            ++rescans;

            // The expected result is a whole fresh scan: marks, pairs and lines all reset first.
            for (std::size_t k = 1; k < ref.units.size(); ++k)
                ref.units[k].Conflict = 0;
            ref.unitPairs = {ConflictPair{}};
            ref.list1 = {Sentinel};
            ref.scanUnits();
            ASSERT_EQ(count, ref.unitCount);
            ASSERT_EQ(conflicts::scanCounts().units, ref.unitCount);
            ASSERT_EQ(lines("List1"), ref.list1);
            for (int k = 1; k <= count; ++k)
                ASSERT_TRUE(UnitConflicts[k].A == ref.unitPairs[k].A && UnitConflicts[k].B == ref.unitPairs[k].B) << k;
            // Up to three slots past the new count must be empty, so a rescan that finds fewer
            // pairs leaves no stale pair behind.
            for (int k = count + 1; k <= count + 3 && UnitConflicts.has(k); ++k)
                ASSERT_TRUE(UnitConflicts[k].A == 0 && UnitConflicts[k].B == 0) << k;
            for (int k = 1; k <= NumberOfUnits; ++k)
                ASSERT_EQ(Units[k].Conflict, ref.units[static_cast<std::size_t>(k)].Conflict) << k;
        }
    }
    // Confirms that no seed or step ended early.
    EXPECT_EQ(rescans, 150 * 8);
}

// Thousands of pairs of each kind: the lines are made in parts on threads of the check, the
// weapons' keys hashed there and the units' weapon names gathered beside the pairing; the
// lines, the merged weapons and the name clashes come out as on one thread.
TEST_F(ScanTest, ThousandsOfPairsGiveTheSameLinesOnAnyNumberOfThreads)
{
    constexpr int records = 6000;
    struct Scanned {
        std::array<std::vector<Line>, 3> lists;
        QStringList weapons;
        std::vector<int> clashes;
    };
    // Units and weapons pair as records 2m and 2m+1, through number and ID k/2 + 1. Menu rows pair
    // through builder b(k/2).
    const auto scanAll = [&](int threads) {
        ResetGameData();
        for (ConflictKind kind : {ConflictKind::Units, ConflictKind::Weapons, ConflictKind::BuildMenus})
            conflicts::ShowNoConflicts(kind);
        // Every tenth weapon is unused, and each lies in a different pair. That hides 600 of the
        // 3000 weapon lines.
        for (int k = 0; k < records; ++k) {
            // Every tenth weapon is one no unit uses: its pair's line is left out. The units
            // name the others in lower case.
            addUnit({.Name = QString::number(k),
                     .Side = QStringLiteral("ARM"),
                     .Weapon1 = k % 10 == 0 ? QStringLiteral("none") : QStringLiteral("w%1").arg(k),
                     .UnitNumber = static_cast<float>(k / 2 + 1)});
            addWeapon({.Section = QStringLiteral("W%1").arg(k),
                       .Name = QStringLiteral("Weapon %1").arg(k),
                       .ID = static_cast<std::int16_t>(k / 2 + 1)});
            addMenuEntry({.UnitMenu = QStringLiteral("b%1").arg(k / 2),
                          .UnitName = QString::number(k),
                          .Menu = QStringLiteral("2"),
                          .Button = 1});
        }
        // Weapons shipped twice, merged into the first; and sections another weapon of no ID
        // shares, which clash by name only.
        for (int k = 0; k < records; k += 20)
            addWeapon({.Section = QStringLiteral("W%1").arg(k),
                       .Name = QStringLiteral("Weapon %1").arg(k),
                       .ID = static_cast<std::int16_t>(k / 2 + 1)});
        for (int k = 5; k < records; k += 30)
            addWeapon({.Section = QStringLiteral("W%1").arg(k), .Name = QStringLiteral("other")});
        // Set back to 0 right after, so the thread count does not carry over into later scans.
        conflicts::setCheckThreads(threads);
        conflicts::ScanUnitConflicts();
        conflicts::ScanWeaponConflicts(true);
        conflicts::ScanNameClashes();
        conflicts::ScanBuildMenuConflicts();
        conflicts::setCheckThreads(0);
        Scanned scanned{{lines("List1"), lines("List2"), lines("List3")}, {}, {}};
        for (int k = 1; k <= NumberOfWeapons; ++k)
            scanned.weapons << Weapons[k].Section + QLatin1Char('|') + QString::number(Weapons[k].Conflict);
        for (int k = 1; k <= TdfNameClashCount(); ++k)
            scanned.clashes.push_back(TdfNameClashes[k]);
        return scanned;
    };
    const Scanned one = scanAll(1);
    ASSERT_EQ(one.lists[0].size(), 3000u);
    ASSERT_EQ(one.lists[1].size(), 3000u - 600u);
    ASSERT_EQ(one.lists[2].size(), 3000u);
    EXPECT_EQ(one.lists[0][2999], (Line{"ARM 5998 & ARM 5999", 3000}));
    // Pair 1 holds the unused W0 and is hidden, so the list opens with pair 2.
    EXPECT_EQ(one.lists[1][0], (Line{"W3 & W2 (2)", 2}));
    EXPECT_EQ(one.lists[1][2399], (Line{"W5999 & W5998 (3000)", 3000}));
    EXPECT_EQ(one.lists[2][1500], (Line{"b1500: Menu 2 Button 1(3000 & 3001)", 1501}));
    // 6000 + 300 repeats + 200 no-ID weapons, less the 300 merged = 6200.
    ASSERT_EQ(one.weapons.size(), records + records / 30);
    // The last no-ID weapon, W(5 + 30 × 199), is unmarked because it has no ID.
    EXPECT_EQ(one.weapons.back(), QStringLiteral("W5975|0"));
    ASSERT_EQ(one.clashes.size(), 2u * (records / 30));
    // The first clash is record 6, W5, which shares its section with a no-ID weapon.
    EXPECT_EQ(one.clashes.front(), 6);
    const Scanned eight = scanAll(8);
    EXPECT_EQ(eight.lists, one.lists);
    EXPECT_EQ(eight.weapons, one.weapons);
    EXPECT_EQ(eight.clashes, one.clashes);
}

} // namespace
