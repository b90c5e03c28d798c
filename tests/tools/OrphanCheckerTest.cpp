// The orphan detector on a game folder read as a user reads it: the three lists, the
// detail texts, each repair read back from its archive, Delete ALL, the weapon chooser and
// the map scan.
#include "support/ToolsTestBase.h"

#include "support/FailedSwapBack.h"
#include "support/FullWorkCopies.h"
#include "support/ListGestures.h"
#include "tools/MapEffectScan.h"
#include "tools/WeaponSelector.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace gamedata;
using namespace tools;
using namespace windows;

namespace {

using namespace tools_tests;

// Builds an FBI unit text with CRLF line ends: one UNITINFO block with Side ARM, a display name of
// the unit name plus " name", a fixed description and the unit number. The weapons text goes in
// verbatim just before the closing brace, so each field in it must carry its own TAB and CRLF. For
// example, unitFile("KEEP", "7", "") gives a unit named "KEEP name" that names no weapon at all.
std::string unitFile(const std::string& name, const std::string& number, const std::string& weapons)
{
    return "[UNITINFO]\r\n\t{\r\n\tUnitName=" + name + ";\r\n\tSide=ARM;\r\n\tName=" + name +
           " name;\r\n\tDescription=Does things;\r\n\tUnitNumber=" + number + ";\r\n" + weapons + "\t}\r\n";
}

// Named by ARMZAP as ZAP_GUN and by ARMFIX as zap_gun, so it is never an orphan. Its nested DAMAGE
// block has the same shape as Orphan Ray's.
const std::string ZapGun = "[ZAP_GUN]\r\n\t{\r\n\tname=Zap Gun;\r\n\tid=101;\r\n\t[DAMAGE]\r\n\t\t{\r\n"
                           "\t\tdefault=10;\r\n\t\t}\r\n\t}\r\n";
// No unit names this weapon, so it is the first line of the weapon list. The delete tests expect
// its nested DAMAGE block to go with it.
const std::string OrphanRay = "[ORPHAN_RAY]\r\n\t{\r\n\tname=Orphan Ray;\r\n\tid=102;\r\n\t[DAMAGE]\r\n\t\t{\r\n"
                              "\t\tdefault=5;\r\n\t\t}\r\n\t}\r\n";
// Also unnamed by any unit, so it is the second orphan. It follows Orphan Ray directly, so a
// delete of Orphan Ray must stop at this header.
const std::string CoreDamageRay = "[CORE_DAMAGE_RAY]\r\n\t{\r\n\tname=Core Damage Ray;\r\n\tid=103;\r\n\t}\r\n";
// Only the meteorweapon line of maps\ROCKS.OTA uses this weapon. It shows in the weapon list only
// when Option1 asks for map effects.
const std::string Rockfall = "[ROCKFALL]\r\n\t{\r\n\tname=Rockfall;\r\n\tid=104;\r\n\t}\r\n";
// Has no id line. It appears in none of the expected lists, whatever the option.
const std::string NoID = "[NO_ID]\r\n\t{\r\n\tname=No ID;\r\n\t}\r\n";
// Named by ExplodeAs and SelfDestructAs, in upper case by ARMZAP and in both cases by ARMFIX.
const std::string BigBoom = "[BIG_BOOM]\r\n\t{\r\n\tname=Big Boom;\r\n\tid=105;\r\n\t}\r\n";
// Like Rockfall, this is listed only when map effects are shown. No map names it, so it is one of
// the game's own map effects.
const std::string Gasbag = "[GASBAG]\r\n\t{\r\n\tname=Gas Bag;\r\n\tid=106;\r\n\t}\r\n";

// Builds one MENUENTRY<n> block on menu 2. The list shows it as "builder (2,button) - unit" in
// lower case, so menuEntry(1, "ARMZAP", 0, "GHOSTUNIT") shows as "armzap (2,0) - ghostunit".
std::string menuEntry(int n, const std::string& builder, int button, const std::string& unit)
{
    return "[MENUENTRY" + std::to_string(n) + "]\r\n\t{\r\n\tUNITMENU=" + builder +
           ";\r\n\tMENU=2;\r\n\tBUTTON=" + std::to_string(button) + ";\r\n\tUNITNAME=" + unit + ";\r\n\t}\r\n";
}

// Units of an add-on: ARMZAP names a missing Weapon 2 and a missing self-destruct weapon;
// ARMFIX names only weapons that exist (in another case). Weapons: two orphans, one that
// only a map's meteor line uses, one without an ID, one map effect of the game's own.
std::vector<ArchiveEntry> addOn()
{
    // ARMFIX spells its weapons in lower case and still misses none, so names are matched without
    // regard to case. No FBI defines GHOSTUNIT, which makes menu entry 1 the one orphan menu.
    // readme.txt belongs to no list; the byte comparisons after a repair use it to show that
    // unrelated entries stay as they were.
    return {
        ArchiveEntry::file("units\\ARMZAP.FBI",
                           unitFile("ARMZAP", "500",
                                    "\tWeapon1=ZAP_GUN;\r\n\tWeapon2=LOST_GUN;\r\n\tExplodeAs=BIG_BOOM;\r\n"
                                    "\tSelfDestructAs=NO_SUCH_BOOM;\r\n")),
        ArchiveEntry::file("units\\ARMFIX.FBI", unitFile("ARMFIX", "501",
                                                         "\tWeapon1=zap_gun;\r\n\tExplodeAs=big_boom;\r\n"
                                                         "\tSelfDestructAs=BIG_BOOM;\r\n")),
        ArchiveEntry::file("weapons\\ADDON.TDF",
                           ZapGun + OrphanRay + CoreDamageRay + Rockfall + NoID + BigBoom + Gasbag),
        ArchiveEntry::file("download\\ARMZAP.TDF",
                           menuEntry(1, "ARMZAP", 0, "GHOSTUNIT") + menuEntry(2, "ARMZAP", 1, "ARMFIX")),
        ArchiveEntry::file("maps\\ROCKS.OTA", "[GlobalHeader]\r\n\t{\r\n\tmeteorweapon=ROCKFALL;\r\n\t}\r\n"),
        ArchiveEntry::file("readme.txt", "An add-on for tests.\r\n"),
    };
}

// One orphan weapon in an archive of the game's own, which is protected.
std::vector<ArchiveEntry> cavedog()
{
    // Its one weapon is an orphan that Delete ALL must leave in place, with this archive left byte
    // for byte as it was.
    return {
        ArchiveEntry::file("weapons\\CAVE.TDF", "[CAVE_ORPHAN]\r\n\t{\r\n\tname=Cave Orphan;\r\n\tid=120;\r\n\t}\r\n")};
}

// Builds a game folder on disk, loads it, and drives the single OrphanChecker window. The lists,
// buttons and status label read by the tests all belong to that one instance.
class OrphanCheckerTest : public ToolsTest {
protected:
    // readData runs after the folder is written so that the loaded records describe that folder.
    // Tests that build their own folder call readData themselves before scanning.
    void build(bool withCavedog = false)
    {
        fixtures::GameFolderBuilder builder(gameFolder());
        builder.totalaExe().archive("addon.ufo", addOn());
        if (withCavedog)
            builder.archive("cavedog.ufo", cavedog());
        readData();
    }

    // Every helper and assertion goes through this one shared instance, so state left by one call
    // (selection, lists, status) is what the next call sees.
    OrphanChecker* checker() { return OrphanChecker::instance(); }

    // Opens the detector as the user does and runs its scan.
    void scan()
    {
        checker()->show();
        // Command1 starts the scan. After a scan it is disabled and the lists and delete buttons
        // are enabled.
        checker()->Command1()->click();
    }
    // Selects the first line whose text matches exactly. If no line matches, the test is marked
    // failed and the selection stays as it was, so the command that follows acts on whatever was
    // already selected.
    void select(QListWidget* list, const QString& line)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == line) {
                windows::selectLine(list, i);
                return;
            }
        ADD_FAILURE() << "no line " << line.toStdString();
    }
};

// These follow the order of the sections in ADDON.TDF. Rockfall and Gas Bag are hidden as map
// effects, and No ID is never listed.
const QStringList OrphanWeapons = {"Orphan Ray (ORPHAN_RAY)", "Core Damage Ray (CORE_DAMAGE_RAY)"};
// Menu lines are shown in lower case, unlike the other two lists.
const QStringList OrphanMenus = {"armzap (2,0) - ghostunit"};
// Each line is the unit's side, its display name, and the field that names a missing weapon;
// ARMZAP has two such fields.
const QStringList MissingWeapons = {"ARM ARMZAP name - Weapon 2", "ARM ARMZAP name - Self Destruct"};

TEST_F(OrphanCheckerTest, ScanListsTheThreeKindsOfOrphan)
{
    build();
    scan();

    // Each of the three lists is compared line for line, in order.
    EXPECT_EQ(lines(checker()->List1()), OrphanWeapons);
    EXPECT_EQ(lines(checker()->List2()), OrphanMenus);
    EXPECT_EQ(lines(checker()->List3()), MissingWeapons);
    EXPECT_EQ(checker()->status()->text(), "Orphan scan complete!");
    EXPECT_EQ(checker()->bar1()->value(), 100);
    // Once the scan has run, its button is disabled and the weapon list with the delete buttons
    // Command2 and Command5 is enabled.
    EXPECT_FALSE(checker()->Command1()->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(checker()->List1()), static_cast<QWidget*>(checker()->Command2()),
                       static_cast<QWidget*>(checker()->Command5())})
        EXPECT_TRUE(w->isEnabled());
    // The map's meteor weapon now counts as used, once, after the game's own eight.
    EXPECT_EQ(checker()->MapEffectCount, 9);
    // The map's name is stored in lower case at index 9, so the table starts at 1 and the game's
    // own entries take 1 to 8.
    EXPECT_EQ(MapEffects[9], "rockfall");
    // The scan click plays button.wav and nothing else.
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
}

TEST_F(OrphanCheckerTest, AWeaponNamedWithBlanksIsTheWeaponItsUnitNames)
{
    // The unit names its weapons with blanks after the "=", the weapon file puts blanks and
    // TABs inside its headers' brackets: the weapons are used, and the unit misses none.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive(
            "spaced.ufo",
            {ArchiveEntry::file("units\\SPACED.FBI",
                                unitFile("SPACED", "600", "\tWeapon1= SPACED_GUN;\r\n\tExplodeAs = SPACED_BOOM ;\r\n")),
             ArchiveEntry::file("weapons\\SPACED.TDF", "[ SPACED_GUN ]\r\n\t{\r\n\tname = Spaced Gun;\r\n\tid = 130;"
                                                       "\r\n\t}\r\n[\tSPACED_BOOM\t]\r\n\t{\r\n\tname=Spaced Boom;"
                                                       "\r\n\tid=131;\r\n\t}\r\n"),
             ArchiveEntry::file("weapons\\LONELY.TDF", "[ LONELY_GUN ]\r\n\t{\r\n\tname = Lonely Gun;\r\n"
                                                       "\tid = 132;\r\n\t}\r\n")});
    // This folder was written by hand rather than by build(), so it is loaded here before the
    // scan.
    readData();
    scan();
    // SPACED_GUN and SPACED_BOOM count as used once the blanks and TABs around the names are
    // trimmed; only LONELY_GUN is left over.
    EXPECT_EQ(lines(checker()->List1()), QStringList{"Lonely Gun (LONELY_GUN)"});
    // An empty list here shows that " SPACED_BOOM " in the unit matched the "[\tSPACED_BOOM\t]"
    // header.
    EXPECT_EQ(lines(checker()->List3()), QStringList{});
}

TEST_F(OrphanCheckerTest, ShowingMapEffectsListsThemAndReadsNoMap)
{
    build();
    // With Option1 checked, map effects count as orphans too, so the scan does not need the maps.
    checker()->Option1()->setChecked(true);
    scan();
    EXPECT_EQ(lines(checker()->List1()), (QStringList{"Orphan Ray (ORPHAN_RAY)", "Core Damage Ray (CORE_DAMAGE_RAY)",
                                                      "Rockfall (ROCKFALL)", "Gas Bag (GASBAG)"}));
    // No map is read, and MapEffects[9] stays empty, unlike in the plain scan where the map added
    // rockfall.
    EXPECT_EQ(checker()->MapScanned, 0);
    EXPECT_TRUE(MapEffects[9].isEmpty());
}

TEST_F(OrphanCheckerTest, DetailTexts)
{
    build();
    scan();
    QStringList texts;
    // Gathers the text of every GenericForm viewer opened while the handlers below run; other
    // modal windows are ignored.
    modal.whileShown = [&](QWidget* w) {
        if (auto* viewer = qobject_cast<GenericForm*>(w))
            texts << viewer->text();
    };
    // Row 1 is Core Damage Ray, the second orphan.
    checker()->List1()->setCurrentRow(1);
    checker()->ShowOrphanWeaponInfo();
    checker()->List2()->setCurrentRow(0);
    checker()->ShowOrphanMenuInfo();
    // Row 1 of List3 is ARMZAP's self-destruct field, which names NO_SUCH_BOOM.
    checker()->List3()->setCurrentRow(1);
    checker()->ShowMissingWeaponInfo();
    checker()->List3()->clearSelection();
    checker()->ShowMissingWeaponInfo(); // no selected line: nothing

    // Three texts for four calls: the call made with no selected line opened no viewer.
    ASSERT_EQ(texts.size(), 3);
    // The HPI file name is the archive, while the TDF file name is the entry's base name without
    // its folder.
    EXPECT_EQ(texts[0], "Orphan Weapon\r\nName: Core Damage Ray\r\nInternal Name: CORE_DAMAGE_RAY\r\nID: 103\r\n"
                        "HPI Filename: addon.ufo\r\nTDF Filename: ADDON.TDF\r\n");
    EXPECT_EQ(texts[1],
              "Orphan Build Menu\r\nOn the armzap's menu 2, button 0. This build menu position is trying to "
              "build the ghostunit, but it doesn't exist.\r\n\r\nFilename: addon.ufo\r\nTDF Name: ARMZAP.TDF\r\n");
    EXPECT_EQ(texts[2], "Missing Unit Weapon!\r\nThe Self Destruct Weapon (NO_SUCH_BOOM) does not exist for this "
                        "unit.\r\n\r\nName:\t\tARMZAP name\r\nDescription:\tDoes things\r\nSide:\t\tARM\r\n"
                        "HPI Filename:\taddon.ufo\r\nFBI Filename:\tARMZAP.FBI\r\nUnit ID:\t\t500\r\n");
}

TEST_F(OrphanCheckerTest, DeletingAWeaponTakesOnlyItsSectionFromArchiveAndWorkFolder)
{
    build();
    // This snapshot of the archive's entries is taken before the scan, so the comparison below
    // covers everything the scan and the delete did.
    const auto before = contents("addon.ufo");
    scan();
    // Clears the sounds of the first scan so that only the delete's sounds are checked below.
    sound.paths.clear();
    select(checker()->List1(), "Orphan Ray (ORPHAN_RAY)");
    EXPECT_EQ(checker()->DeleteOrphanWeapon(), OrphanChecker::DeleteResult::Deleted);

    // The section and its damage block are gone; the "[CORE_DAMAGE_RAY]" after it stays.
    auto after = contents("addon.ufo");
    // The remaining sections come back in their original order and bytes, with only Orphan Ray's
    // bytes removed.
    EXPECT_EQ(after.at("weapons\\ADDON.TDF"), ZapGun + CoreDamageRay + Rockfall + NoID + BigBoom + Gasbag);
    // Putting the old text back into the edited entry lets the whole archive be compared, so any
    // change to another entry shows up.
    after["weapons\\ADDON.TDF"] = before.at("weapons\\ADDON.TDF");
    EXPECT_TRUE(after == before) << "another entry changed";
    // The archive is backed up as addon.ufo.bak beside it before it is rewritten.
    EXPECT_TRUE(fs::exists(game("addon.ufo.bak")));
    // The work copy lives under upper-case folder and file names, and it loses the section too.
    EXPECT_EQ(fixtures::readFile(workFolder() / "WEAPONS" / "ADDON.TDF").find("[ORPHAN_RAY]"), std::string::npos);

    // Reloaded and scanned again.
    EXPECT_EQ(lines(checker()->List1()), QStringList{"Core Damage Ray (CORE_DAMAGE_RAY)"});
    EXPECT_EQ(lines(checker()->List3()), MissingWeapons);
    EXPECT_EQ(checker()->status()->text(), "Weapon orphan deleted!");
    // The delete plays button.wav and then success.wav.
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "success.wav"}));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(OrphanCheckerTest, TheLastWeaponOfAFileTakesTheFileOut)
{
    // The TDF holds only a comment line and one weapon, while KEEP.FBI keeps the archive from
    // ending up empty.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("one.ufo", {ArchiveEntry::file("weapons\\ONE.TDF", "// my weapon\r\n" + OrphanRay),
                             ArchiveEntry::file("units\\KEEP.FBI", unitFile("KEEP", "7", ""))});
    readData();
    scan();
    ASSERT_EQ(lines(checker()->List1()), QStringList{"Orphan Ray (ORPHAN_RAY)"});
    select(checker()->List1(), "Orphan Ray (ORPHAN_RAY)");
    EXPECT_EQ(checker()->DeleteOrphanWeapon(), OrphanChecker::DeleteResult::Deleted);
    const auto after = contents("one.ufo");
    // Once its only weapon is deleted, the file is taken out of the archive even though its
    // comment line was left.
    EXPECT_FALSE(after.contains("weapons\\ONE.TDF"));
    EXPECT_TRUE(after.contains("units\\KEEP.FBI"));
    // The file's work copy is removed along with the entry.
    EXPECT_FALSE(fs::exists(workFolder() / "WEAPONS" / "ONE.TDF"));
    EXPECT_EQ(checker()->List1()->count(), 0);
}

TEST_F(OrphanCheckerTest, DeleteAllWithAProtectedArchiveEndsWithItsCount)
{
    build(true);
    scan();
    // The protected archive's orphan is listed last, after the add-on's two.
    ASSERT_EQ(lines(checker()->List1()), OrphanWeapons + QStringList{"Cave Orphan (CAVE_ORPHAN)"});
    const std::string cave = fixtures::readFile(game("cavedog.ufo"));
    sound.paths.clear();

    checker()->DeleteAllOrphanWeapons();

    EXPECT_EQ(lines(checker()->List1()), QStringList{"Cave Orphan (CAVE_ORPHAN)"});
    EXPECT_EQ(contents("addon.ufo").at("weapons\\ADDON.TDF"), ZapGun + Rockfall + NoID + BigBoom + Gasbag);
    // The protected archive is not rewritten at all.
    EXPECT_EQ(fixtures::readFile(game("cavedog.ufo")), cave);
    // Delete ALL shows the protection box once for the whole run, not once per refused line.
    EXPECT_EQ(modal.shownNames().count("ErrorDialog"), 1); // the protection box, once
    EXPECT_EQ(checker()->status()->text(), "1 orphaned weapons could not be deleted.");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // The closing message begins with the same count that the status label shows.
    EXPECT_TRUE(dialogs.last().request.text.startsWith("1 orphaned weapons could not be deleted."));
    // A run that left any orphan undeleted plays no success sound.
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

// As Delete ALL writes the archive it deleted in, the new archive stands without being done:
// its box is the one box, the lists no longer say what that archive holds, and nothing is
// counted from them.
TEST_F(OrphanCheckerTest, DeleteAllEndsStoppedWhenItsWriteLeavesTheNewArchiveStanding)
{
    // The sabotage needs a file system that can swap two names; where it cannot, the case is
    // skipped rather than failed.
    if (!chain_tests::FailedSwapBack::possibleIn(gameFolder()))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    build();
    scan();
    sound.paths.clear();
    // Set up after the scan, so the scan reads the folder as built. It stays in effect for the
    // whole of Delete ALL.
    chain_tests::FailedSwapBack sabotage(gameFolder());

    checker()->DeleteAllOrphanWeapons();

    // If the sabotage never fired, the checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(sabotage.replaced);
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Archive replaced, another file kept");
    // The status tells the user to read all data again, because the lists no longer match the
    // replaced archive.
    EXPECT_EQ(checker()->status()->text(), "Deleting stopped; read all data again.");
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

TEST_F(OrphanCheckerTest, DeleteAllOfUnprotectedOrphansEmptiesTheList)
{
    build();
    scan();
    // These are the archive's bytes before Delete ALL, kept to compare with the backup.
    const std::string before = fixtures::readFile(game("addon.ufo"));
    sound.paths.clear();
    checker()->DeleteAllOrphanWeapons();
    EXPECT_EQ(checker()->List1()->count(), 0);
    EXPECT_EQ(checker()->status()->text(), "All weapon orphans have been deleted!");
    // A whole run plays success.wav once, not once for each delete.
    EXPECT_EQ(sound.names().count("success.wav"), 1);
    // Both deletes changed addon.ufo: its backup is the add-on as it was before Delete ALL.
    EXPECT_EQ(contents("addon.ufo").at("weapons\\ADDON.TDF"), ZapGun + Rockfall + NoID + BigBoom + Gasbag);
    // Both orphans are in addon.ufo, so it is written twice. The backup still holds the bytes from
    // before the first delete; the second write does not replace it.
    EXPECT_TRUE(fixtures::readFile(game("addon.ufo.bak")) == before);
}

TEST_F(OrphanCheckerTest, ARecordWhoseArchiveTheProgramDidNotTagIsRefused)
{
    build();
    scan();
    const std::string before = fixtures::readFile(game("addon.ufo"));
    // Weapons is indexed from 1 to NumberOfWeapons. Clearing SourceVerified on every record makes
    // each one's archive untagged.
    for (int i = 1; i <= NumberOfWeapons; ++i)
        Weapons[i].SourceVerified = false;
    select(checker()->List1(), "Orphan Ray (ORPHAN_RAY)");
    // Refused means no write was attempted: the archive is unchanged and no .bak exists.
    EXPECT_EQ(checker()->DeleteOrphanWeapon(), OrphanChecker::DeleteResult::Refused);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Repair refused");
    EXPECT_EQ(fixtures::readFile(game("addon.ufo")), before);
    EXPECT_FALSE(fs::exists(game("addon.ufo.bak")));
}

TEST_F(OrphanCheckerTest, AFailedEditChangesNothingAndListsStay)
{
    build();
    scan();
    const auto gameBefore = fixtures::readTree(gameFolder());
    const auto workBefore = fixtures::readTree(workFolder());
    // The probe removes the packed archive when the edit reaches its Replace step, so the edit
    // fails partway through.
    archive::setEditStepProbe([](archive::EditStep step, const QString& packed) {
        if (step == archive::EditStep::Replace)
            fs::remove(packed.toStdString());
    });
    select(checker()->List1(), "Orphan Ray (ORPHAN_RAY)");
    // After the failure, both the whole game folder and the whole work folder must match their
    // earlier trees, and the lists stay as they were.
    EXPECT_EQ(checker()->DeleteOrphanWeapon(), OrphanChecker::DeleteResult::Failed);
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore);
    EXPECT_TRUE(fixtures::readTree(workFolder()) == workBefore);
    EXPECT_EQ(lines(checker()->List1()), OrphanWeapons);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

TEST_F(OrphanCheckerTest, DeletingAMenuEntryTakesOnlyItsBlock)
{
    build();
    const auto before = contents("addon.ufo");
    scan();
    select(checker()->List2(), OrphanMenus[0]);
    EXPECT_EQ(checker()->DeleteOrphanMenu(), OrphanChecker::DeleteResult::Deleted);

    auto after = contents("addon.ufo");
    // Only entry 2 is left, byte for byte as it was built.
    EXPECT_EQ(after.at("download\\ARMZAP.TDF"), menuEntry(2, "ARMZAP", 1, "ARMFIX"));
    after["download\\ARMZAP.TDF"] = before.at("download\\ARMZAP.TDF");
    EXPECT_TRUE(after == before) << "another entry changed";
    const std::string work = fixtures::readFile(workFolder() / "DOWNLOAD" / "ARMZAP.TDF");
    // The work copy loses the orphan entry and keeps the ARMFIX entry.
    EXPECT_EQ(work.find("GHOSTUNIT"), std::string::npos);
    EXPECT_NE(work.find("ARMFIX"), std::string::npos);
    EXPECT_EQ(checker()->List2()->count(), 0);
    EXPECT_EQ(checker()->status()->text(), "Build menu orphan deleted!");
    EXPECT_TRUE(sound.names().contains("success.wav"));
}

TEST_F(OrphanCheckerTest, AnEntryThatIsNotTheRecordsIsNeverRemoved)
{
    build();
    scan();
    const std::string before = fixtures::readFile(game("addon.ufo"));
    // The record's ordinal now names the entry of ARMFIX.
    const int record = checker()->List2()->item(0)->data(Qt::UserRole).toInt();
    // With MenuEntry set to 2, the record now points at the block that builds ARMFIX, which does
    // not match the selected line.
    BuildMenus[record].MenuEntry = 2;
    select(checker()->List2(), OrphanMenus[0]);
    // The mismatch makes the delete report NotFound without writing. The message names what the
    // entry at that position actually builds.
    EXPECT_EQ(checker()->DeleteOrphanMenu(), OrphanChecker::DeleteResult::NotFound);
    EXPECT_EQ(fixtures::readFile(game("addon.ufo")), before);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.last().request.text.contains("builds armfix for armzap"))
        << dialogs.last().request.text.toStdString();
}

TEST_F(OrphanCheckerTest, DeleteAllMenusTakesTheFileOutWithItsLastEntry)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("lone.ufo", {ArchiveEntry::file("units\\ARMLAB.FBI", unitFile("ARMLAB", "40", "")),
                              ArchiveEntry::file("download\\LONE.TDF", menuEntry(1, "ARMLAB", 0, "GONE1") +
                                                                           menuEntry(2, "ARMLAB", 1, "GONE2"))});
    readData();
    scan();
    // Both entries build units that do not exist, so both are orphans.
    ASSERT_EQ(lines(checker()->List2()), (QStringList{"armlab (2,0) - gone1", "armlab (2,1) - gone2"}));
    sound.paths.clear();
    checker()->DeleteAllOrphanMenus();
    EXPECT_EQ(checker()->List2()->count(), 0);
    // Deleting the file's last entry takes the file out of the archive and removes its work copy
    // too.
    EXPECT_FALSE(contents("lone.ufo").contains("download\\LONE.TDF"));
    EXPECT_FALSE(fs::exists(workFolder() / "DOWNLOAD" / "LONE.TDF"));
    EXPECT_EQ(checker()->status()->text(), "All build menu orphans have been deleted!");
    EXPECT_EQ(sound.names().count("success.wav"), 1);
}

// Over a full work folder every delete's work copy fails to be written: Delete ALL says so in
// one box at its end, not one box per delete.
TEST_F(OrphanCheckerTest, DeleteAllOverAFullWorkFolderTellsItInOneBox)
{
    // lone.ufo adds two more orphan menus, so the menu case spans addon.ufo and lone.ufo while the
    // weapon case touches only addon.ufo.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("addon.ufo", addOn())
        .archive("lone.ufo", {ArchiveEntry::file("units\\ARMLAB.FBI", unitFile("ARMLAB", "40", "")),
                              ArchiveEntry::file("download\\LONE.TDF", menuEntry(1, "ARMLAB", 0, "GONE1") +
                                                                           menuEntry(2, "ARMLAB", 1, "GONE2"))});
    readData();
    scan();
    // Each case names the command to call through a member pointer, the list it empties, and the
    // start of the one message it must show.
    const struct {
        const char* what;
        void (OrphanChecker::*command)();
        QListWidget* list;
        const char* head;
    } cases[] = {
        {"weapons", &OrphanChecker::DeleteAllOrphanWeapons, checker()->List1(),
         "Deleting all orphaned weapons changed 1 archive whose work files could not all be brought up to date: "
         "addon.ufo.\rIts new work files could not be written (cannot write "},
        {"menus", &OrphanChecker::DeleteAllOrphanMenus, checker()->List2(),
         "Deleting all orphan menus changed 2 archives whose work files could not all be brought up to date: "
         "addon.ufo, lone.ufo.\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.list->count(), 2);
        // Clearing the dialogs for each case makes the single-message check count only that case's
        // messages.
        dialogs.clear();
        {
            // The work folder is full only inside this block. When the block ends, the next case
            // starts with a work folder that can be written again.
            const chain_tests::FullWorkCopies full;
            (checker()->*c.command)();
        }
        // The archives were still changed, so the lists empty even though the work copies could
        // not be written.
        EXPECT_EQ(c.list->count(), 0);
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, "Work files not updated");
        // Only the start of the text is compared. For the weapon case, that start also holds the
        // beginning of the write error.
        EXPECT_TRUE(dialogs.last().request.text.startsWith(QString::fromLatin1(c.head)))
            << dialogs.last().request.text.toStdString();
    }
}

TEST_F(OrphanCheckerTest, ReplacingAMissingWeaponRewritesOnlyThatField)
{
    build();
    const auto before = contents("addon.ufo");
    scan();
    select(checker()->List3(), "ARM ARMZAP name - Weapon 2");
    QStringList offered;
    // Runs when the chooser opens as a modal window and answers it the way a user would.
    modal.thenDo([&](QWidget* w) {
        auto* chooser = qobject_cast<WeaponSelector*>(w);
        ASSERT_TRUE(chooser);
        // The chooser shows the missing name that the selected field held.
        EXPECT_EQ(chooser->missing()->text(), "LOST_GUN");
        offered = lines(chooser->List1()) + lines(chooser->List2());
        // The full weapon list shows lines as "INTERNAL (Name)"; picking ORPHAN_RAY fills the
        // panel with its name.
        for (int i = 0; i < chooser->List3()->count(); ++i)
            if (chooser->List3()->item(i)->text() == "ORPHAN_RAY (Orphan Ray)")
                windows::selectLine(chooser->List3(), i);
        EXPECT_EQ(chooser->Label6()->text(), "Orphan Ray");
        chooser->Command1()->click();
    });
    checker()->ReplaceMissingWeapon();

    // Each name once per list, as the first unit (ARMFIX) spells it.
    EXPECT_EQ(offered, (QStringList{"big_boom", "BIG_BOOM"}));
    auto after = contents("addon.ufo");
    std::string unit = before.at("units\\ARMZAP.FBI");
    // 18 is the length of "\tWeapon2=LOST_GUN;": 1 TAB, 8 for "Weapon2=", 8 for "LOST_GUN" and 1
    // for ";". That span is swapped for the new field.
    unit.replace(unit.find("\tWeapon2=LOST_GUN;"), 18, "\tWeapon2=ORPHAN_RAY;");
    EXPECT_EQ(after.at("units\\ARMZAP.FBI"), unit);
    after["units\\ARMZAP.FBI"] = before.at("units\\ARMZAP.FBI");
    EXPECT_TRUE(after == before) << "another entry changed";
    // The work copy of the unit is rewritten to the same field value.
    EXPECT_NE(fixtures::readFile(workFolder() / "UNITS" / "ARMZAP.FBI").find("Weapon2=ORPHAN_RAY;"), std::string::npos);
    // The weapon is used now, and the unit misses one weapon less.
    EXPECT_EQ(lines(checker()->List1()), QStringList{"Core Damage Ray (CORE_DAMAGE_RAY)"});
    EXPECT_EQ(lines(checker()->List3()), QStringList{"ARM ARMZAP name - Self Destruct"});
    EXPECT_EQ(checker()->status()->text(), "Missing weapon replaced!");
}

TEST_F(OrphanCheckerTest, TheFieldComesFromTheLineNotFromItsText)
{
    // The unit's own name holds another field's tag.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("odd.ufo",
                 {ArchiveEntry::file("units\\ODD.FBI",
                                     "[UNITINFO]\r\n{\r\nUnitName=ODD;\r\nSide=CORE;\r\nName=Odd - Explosion;\r\n"
                                     "UnitNumber=9;\r\nWeapon1=GONE;\r\nExplodeAs=HERE;\r\n}\r\n"),
                  ArchiveEntry::file("weapons\\ODD.TDF", "[HERE]\r\n{\r\nname=Here;\r\nid=9;\r\n}\r\n")});
    readData();
    scan();
    // The list line ends in " - Weapon 1", although the name "Odd - Explosion" also looks like the
    // ExplodeAs tag.
    ASSERT_EQ(lines(checker()->List3()), QStringList{"CORE Odd - Explosion - Weapon 1"});
    select(checker()->List3(), "CORE Odd - Explosion - Weapon 1");
    modal.thenDo([](QWidget* w) {
        auto* chooser = qobject_cast<WeaponSelector*>(w);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->missing()->text(), "GONE");
        chooser->Command1()->click(); // no weapon chosen: the field is emptied
    });
    checker()->ReplaceMissingWeapon();
    // The Weapon1 line is rewritten as "\tWeapon1=;", with a leading TAB even though the file's
    // other lines have none, while ExplodeAs stays untouched.
    EXPECT_EQ(contents("odd.ufo").at("units\\ODD.FBI"),
              "[UNITINFO]\r\n{\r\nUnitName=ODD;\r\nSide=CORE;\r\nName=Odd - Explosion;\r\nUnitNumber=9;\r\n"
              "\tWeapon1=;\r\nExplodeAs=HERE;\r\n}\r\n");
}

TEST_F(OrphanCheckerTest, TheChooserOffersOnlyWeaponsThatExistAndCancelChangesNothing)
{
    build();
    scan();
    const std::string before = fixtures::readFile(game("addon.ufo"));
    select(checker()->List3(), "ARM ARMZAP name - Self Destruct");
    modal.thenDo([](QWidget* w) {
        auto* chooser = qobject_cast<WeaponSelector*>(w);
        ASSERT_TRUE(chooser);
        // NO_SUCH_BOOM is named by a unit but carried by no weapon: not offered.
        EXPECT_EQ(lines(chooser->List2()), QStringList{"BIG_BOOM"});
        // Selecting in List3 clears the selection in List1, so only one line across the chooser's
        // lists is selected at a time.
        windows::selectLine(chooser->List1(), 0);
        windows::selectLine(chooser->List3(), 2);
        EXPECT_FALSE(chooser->List1()->currentItem() && chooser->List1()->currentItem()->isSelected());
        // Command2 cancels the chooser.
        chooser->Command2()->click();
    });
    checker()->ReplaceMissingWeapon();
    // After Cancel, the answer field holds "BUGGER", and the archive is not touched.
    EXPECT_EQ(checker()->CUNNING()->text(), "BUGGER");
    EXPECT_EQ(fixtures::readFile(game("addon.ufo")), before);

    // An answer that names no loaded weapon is refused.
    modal.thenDo([this](QWidget*) { checker()->CUNNING()->setText(QString::number(NumberOfWeapons + 1)); });
    checker()->ReplaceMissingWeapon();
    EXPECT_EQ(fixtures::readFile(game("addon.ufo")), before);
    EXPECT_TRUE(dialogs.texts().contains("The chosen weapon is not one of the weapons read. Nothing was changed."));
}

TEST_F(OrphanCheckerTest, TheChoosersPanelFollowsTheSelectedLineHoweverItMoves)
{
    build();
    scan();
    select(checker()->List3(), "ARM ARMZAP name - Self Destruct");
    modal.thenDo([](QWidget* w) {
        auto* chooser = qobject_cast<WeaponSelector*>(w);
        ASSERT_TRUE(chooser);
        // The gestures need a visible window to act on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        QListWidget* all = chooser->List3();
        ASSERT_GE(all->count(), 4);
        for (const testing_platform::ListGesture& gesture : testing_platform::listGestures()) {
            SCOPED_TRACE(gesture.name);
            windows::selectLine(all, 0);
            gesture.act(all);
            const int line = gesture.lineIn(all);
            ASSERT_EQ(all->currentRow(), line);
            // OK answers the selected line's weapon: the panel shows that one.
            const WeaponRecord& weapon = Weapons[all->item(line)->data(Qt::UserRole).toInt()];
            EXPECT_EQ(chooser->Label6()->text(), weapon.Name);
            EXPECT_EQ(chooser->Label8()->text(), QString::number(weapon.ID));
        }
        chooser->Command2()->click();
    });
    checker()->ReplaceMissingWeapon();
    EXPECT_EQ(checker()->CUNNING()->text(), "BUGGER");
}

TEST_F(OrphanCheckerTest, AltWChangesTheUnitsWeaponAndTheOrphanWeaponsHaveAKeyOfTheirOwn)
{
    build();
    scan();
    checker()->activateWindow();
    // The Alt shortcuts reach the window only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(checker()));
    select(checker()->List3(), "ARM ARMZAP name - Weapon 2");
    // The chooser is cancelled as soon as it opens, so the shortcut's effect is just the window
    // that opened.
    modal.thenDo([](QWidget* w) { qobject_cast<WeaponSelector*>(w)->Command2()->click(); });
    QTest::keyClick(checker(), Qt::Key_W, Qt::AltModifier);
    // A button's key presses it the way a click does, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !modal.shown().empty(); }, 2000));
    EXPECT_EQ(modal.shownNames(), QStringList{"WeaponSelector"});

    QGroupBox* weapons = checker()->findChild<QGroupBox*>(QStringLiteral("Frame3"));
    ASSERT_TRUE(weapons);
    // The mnemonic's "&" is removed before the title is compared.
    EXPECT_EQ(weapons->title().remove('&'), "Orphaned weapons");
    checker()->List3()->setFocus();
    QTest::keyClick(checker(), Qt::Key_P, Qt::AltModifier);
    // Alt+P moves focus to a widget inside the weapon group, away from List3.
    EXPECT_TRUE(weapons->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(OrphanCheckerTest, TheScanTakesNoInputAndCannotBeClosed)
{
    build();
    // The window is made application-modal here, as the main window would show it.
    checker()->setWindowModality(Qt::ApplicationModal); // as shown by the main window
    checker()->show();
    bool tried = false;
    // The timer fires while the scan click is still running, so the scan must process events. The
    // close, Command6 and Escape inside it are all ignored.
    QTimer::singleShot(0, checker(), [&] {
        tried = true;
        EXPECT_FALSE(checker()->close());
        QTest::mouseClick(checker()->Command6(), Qt::LeftButton);
        QTest::keyClick(checker(), Qt::Key_Escape);
    });
    checker()->Command1()->click();
    // tried being true proves that the timer ran during the scan.
    EXPECT_TRUE(tried);
    EXPECT_TRUE(OrphanChecker::isLoaded());
    EXPECT_TRUE(checker()->isVisible());
    EXPECT_EQ(checker()->status()->text(), "Orphan scan complete!");
    // Afterwards the window closes as usual.
    EXPECT_TRUE(checker()->close());
    // Closing the window returns the main form to its idle status text.
    EXPECT_EQ(form()->statusText(), "Use the Ops menu to select the action(s) to perform.");
}

TEST_F(OrphanCheckerTest, TheUnitsArchiveGoesToTheViewerAsOneArgument)
{
    build();
    scan();
    // The viewer's path contains a blank, so passing it as a single program path is what the check
    // relies on.
    fixtures::writeFile(gameFolder() / "viewer tool", "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString((gameFolder() / "viewer tool").string());
    checker()->List3()->clearSelection();
    // With no line selected, nothing is launched.
    checker()->Command8()->click(); // no selected line: nothing
    EXPECT_TRUE(launcher.programs.empty());

    select(checker()->List3(), MissingWeapons[0]);
    checker()->Command8()->click();
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, HPIViewPath);
    // The archive's full path goes as one argument, not split at blanks.
    EXPECT_EQ(launcher.programs[0].arguments, QStringList{QString::fromStdString(game("addon.ufo").string())});
    // HPIViewPath is global, so it is cleared here to keep it out of later tests.
    HPIViewPath.clear();
}

TEST_F(OrphanCheckerTest, MapScanStoresEachNameOnceWhateverTheLineEnds)
{
    fixtures::writeFile(workFolder() / "MAPS" / "a.ota",
                        "meteorweapon=STONE;\nmeteorweapon=METEOR;\rmeteorweapon=Stone;");
    fixtures::writeFile(workFolder() / "MAPS" / "b.OTA", "[x]\r\n{\r\n\tMeteorWeapon=HAIL;\r\n}\r\n");
    // The count of 10 puts stone at 9 and hail at 10; METEOR adds no new entry.
    EXPECT_EQ(tools::ScanMapEffects(), 10);
    EXPECT_EQ(MapEffects[9], "stone");
    EXPECT_EQ(MapEffects[10], "hail");

    // A full table keeps its names and skips the rest.
    DebugMode = true;
    // 300 names are more than the table can take.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "meteorweapon=W" + std::to_string(i) + ";\r\n";
    fixtures::writeFile(workFolder() / "MAPS" / "c.ota", many);
    // The table stops at 255 entries: after the 10 already held, 245 more fit, W0 to W244, so W244
    // is last.
    EXPECT_EQ(tools::ScanMapEffects(), 255);
    EXPECT_EQ(MapEffects[255], "w244");
    // The table is never grown past 255.
    EXPECT_EQ(MapEffects.capacity(), 255);
    DebugMode = false;
}

TEST_F(OrphanCheckerTest, TheMainWindowOpensTheDetectorAfterTheCheck)
{
    build();
    // Command6 is enabled once data has been read.
    EXPECT_TRUE(control<QPushButton>("Command6")->isEnabled());
    QString shown;
    modal.thenDo([&](QWidget* w) { shown = w->objectName(); });
    ASSERT_TRUE(clickButton("Command6"));
    // The detector opens as the main window's modal window.
    EXPECT_EQ(shown, "OrphanChecker");
}

} // namespace

// Layouts whose delete the game would read otherwise than the check: two entries under one
// header name (the game reads one block, whose values the later one gave), an entry the game
// reads inside the block before it (whose "}" stands after it), a weapon whose last value the
// game reads on into the next section.
const std::string KeepHidden = menuEntry(1, "ARMLAB", 1, "KEEP") + menuEntry(1, "ARMLAB", 0, "GONE1");
// MENUENTRY1's closing brace stands after MENUENTRY2's block. Deleting entry 2 with that brace
// would leave block 1 unclosed.
const std::string KeepOpen =
    "[MENUENTRY1]\r\n\t{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=3;\r\n\tUNITNAME=KEEP2;\r\n" +
    menuEntry(2, "ARMLAB", 2, "GONE2") + "\t}\r\n";
// name=Lonely Gun has no ";", so the check shows the weapon as "Lonely Gu". Deleting either
// section changes what the game reads for the other.
const std::string RunOn = "[LONELY_GUN]\r\n\t{\r\n\tid=132;\r\n\tname=Lonely Gun\r\n\t}\r\n[LONELY_TWO]\r\n\t{\r\n"
                          "\tid=133;\r\n\tname=Lonely Two;\r\n\t}\r\n";

TEST_F(OrphanCheckerTest, ADeleteTheGameWouldReadOtherwiseChangesNothingAndIsToldInOneBox)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("base.ufo", {ArchiveEntry::file("units\\ARMLAB.FBI", unitFile("ARMLAB", "40", "")),
                              ArchiveEntry::file("units\\KEEP.FBI", unitFile("KEEP", "41", "")),
                              ArchiveEntry::file("units\\KEEP2.FBI", unitFile("KEEP2", "42", ""))})
        .archive("hidden.ufo", {ArchiveEntry::file("download\\HIDDEN.TDF", KeepHidden)})
        .archive("open.ufo", {ArchiveEntry::file("download\\OPEN.TDF", KeepOpen)})
        .archive("runon.ufo", {ArchiveEntry::file("weapons\\RUNON.TDF", RunOn)});
    readData();
    scan();
    // Each case gives the archive and entry to check, the list line to delete, and the reason the
    // box must give.
    const struct {
        const char* what;
        const char* archive;
        const char* entry;
        QString line;       // in List1 (weapons) or List2
        const char* reason; // what the box says the game would read
    } cases[] = {
        {"an entry whose block hid another of its name", "hidden.ufo", "download\\HIDDEN.TDF", "armlab (2,0) - gone1",
         "[MENUENTRY1] BUTTON would read \"1\" (before: \"0\", of the block taken out)"},
        {"an entry the game reads inside the block before it", "open.ufo", "download\\OPEN.TDF", "armlab (2,2) - gone2",
         "the game would refuse the file (line 7: the block [MENUENTRY1] is not closed)"},
        {"the weapon that takes the next one's lines", "runon.ufo", "weapons\\RUNON.TDF", "Lonely Gu (LONELY_GUN)",
         "[LONELY_GUN] id would no longer be read (before: \"132\")"},
        {"the weapon whose lines the one before takes", "runon.ufo", "weapons\\RUNON.TDF", "Lonely Two (LONELY_TWO)",
         "the game would refuse the file (line 4: a value without its \";\")"},
    };
    // Both lists are saved so each case can show they are unchanged after its refused delete.
    const QStringList weapons = lines(checker()->List1());
    const QStringList menus = lines(checker()->List2());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Weapon entries lie under the weapons folder; everything else is a menu.
        const bool weapon = std::string(c.entry).starts_with("weapons");
        QListWidget* list = weapon ? checker()->List1() : checker()->List2();
        ASSERT_TRUE(lines(list).contains(c.line)) << lines(list).join('|').toStdString();
        const std::string before = fixtures::readFile(game(c.archive));
        dialogs.clear();
        sound.paths.clear();

        select(list, c.line);
        // The delete is checked for how the game would read the edited file, and it fails before
        // the archive is written.
        EXPECT_EQ(weapon ? checker()->DeleteOrphanWeapon() : checker()->DeleteOrphanMenu(),
                  OrphanChecker::DeleteResult::Failed);

        EXPECT_EQ(fixtures::readFile(game(c.archive)), before);
        // No .bak is written, so the refusal came before any backup.
        EXPECT_FALSE(fs::exists(game(std::string(c.archive) + ".bak")));
        EXPECT_EQ(lines(checker()->List1()), weapons);
        EXPECT_EQ(lines(checker()->List2()), menus);
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, "Edit refused");
        // The message names the archive, the entry's path inside it, and the reason from the case.
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  "The archive " + std::string(c.archive) + " was not changed: after this edit, in its file " +
                      c.entry + ", " + c.reason +
                      ". The game reads the file otherwise than Varnholt's check; edit it by hand.");
        EXPECT_FALSE(sound.names().contains("success.wav"));
    }
}

// Delete ALL tells every delete the game's reading refused in one box at its end, goes on with
// the other lines of the same archive (the box names the file left unchanged and says that the
// archive's other deletes were made), and plays no success.
TEST_F(OrphanCheckerTest, DeleteAllTellsTheRefusedDeletesInOneBox)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("lone.ufo",
                 {ArchiveEntry::file("units\\KEEP.FBI", unitFile("KEEP", "41", "")),
                  ArchiveEntry::file("weapons\\LONE.TDF", RunOn), ArchiveEntry::file("weapons\\MORE.TDF", OrphanRay)});
    readData();
    scan();
    ASSERT_EQ(lines(checker()->List1()),
              (QStringList{"Lonely Gu (LONELY_GUN)", "Lonely Two (LONELY_TWO)", "Orphan Ray (ORPHAN_RAY)"}));
    const std::string lone = contents("lone.ufo").at("weapons\\LONE.TDF");
    dialogs.clear();
    sound.paths.clear();

    checker()->DeleteAllOrphanWeapons();

    // LONE.TDF keeps all its bytes, since both of its deletes are refused.
    EXPECT_EQ(contents("lone.ufo").at("weapons\\LONE.TDF"), lone);
    // Delete ALL goes on with MORE.TDF and takes it out as its last weapon.
    EXPECT_FALSE(contents("lone.ufo").contains("weapons\\MORE.TDF")) << "the other line is deleted";
    EXPECT_EQ(lines(checker()->List1()), (QStringList{"Lonely Gu (LONELY_GUN)", "Lonely Two (LONELY_TWO)"}));
    // Two boxes: the refused edits first, then the count message with an empty title.
    ASSERT_EQ(dialogs.titles(), (QStringList{"Edits refused", ""})) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages()[0].request.text.toStdString(),
              "Deleting all orphaned weapons left 1 file unchanged, because the game would not read the edited "
              "file as meant (it reads the file otherwise than Varnholt's check; edit it by hand):\r"
              "lone.ufo: after this edit, in its file weapons\\LONE.TDF, [LONELY_GUN] id would no longer be read "
              "(before: \"132\"); the other changes to lone.ufo were made\r"
              "lone.ufo: after this edit, in its file weapons\\LONE.TDF, the game would refuse the file (line 4: a "
              "value without its \";\"); the other changes to lone.ufo were made");
    EXPECT_TRUE(dialogs.last().request.text.startsWith("2 orphaned weapons could not be deleted."));
    // The two refused deletes are counted as weapons that could not be deleted.
    EXPECT_EQ(checker()->status()->text(), "2 orphaned weapons could not be deleted.");
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

// The same, with the delete that is made in the very file of the refused ones: the box says
// which changes were not made, not that the file was left unchanged.
TEST_F(OrphanCheckerTest, DeleteAllNamesTheChangesNotMadeWhereItChangedTheirFile)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("lone.ufo", {ArchiveEntry::file("units\\KEEP.FBI", unitFile("KEEP", "41", "")),
                              ArchiveEntry::file("weapons\\LONE.TDF", RunOn + OrphanRay)});
    readData();
    scan();
    ASSERT_EQ(lines(checker()->List1()),
              (QStringList{"Lonely Gu (LONELY_GUN)", "Lonely Two (LONELY_TWO)", "Orphan Ray (ORPHAN_RAY)"}));
    dialogs.clear();

    checker()->DeleteAllOrphanWeapons();

    // Orphan Ray's section is deleted from the same file, leaving exactly RunOn.
    EXPECT_EQ(contents("lone.ufo").at("weapons\\LONE.TDF"), RunOn) << "the orphan ray is deleted";
    EXPECT_EQ(lines(checker()->List1()), (QStringList{"Lonely Gu (LONELY_GUN)", "Lonely Two (LONELY_TWO)"}));
    ASSERT_EQ(dialogs.titles(), (QStringList{"Edits refused", ""})) << dialogs.texts().join('|').toStdString();
    // With LONELY_TWO gone, LONELY_GUN's unended value runs on into ORPHAN_RAY's section. The game
    // would then read id 102 there instead of 132.
    EXPECT_EQ(dialogs.messages()[0].request.text.toStdString(),
              "Deleting all orphaned weapons could not make 2 changes, because the game would not read the edited "
              "file as meant (it reads the file otherwise than Varnholt's check; edit it by hand):\r"
              "lone.ufo: after this edit, in its file weapons\\LONE.TDF, [LONELY_GUN] id would no longer be read "
              "(before: \"132\"); the other changes to lone.ufo were made, to this file too\r"
              "lone.ufo: after this edit, in its file weapons\\LONE.TDF, [LONELY_GUN] id would read \"102\" (before: "
              "\"132\"); the other changes to lone.ufo were made, to this file too");
}
