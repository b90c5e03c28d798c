// Fixing build-menu conflicts on a game folder read and checked as a user does it: a move
// chosen in the new-position chooser, a move made by the automatic mode, and "Auto Check and
// &fix" working every list through to the end.
#include "support/FixChainTestBase.h"
#include "support/FixingTestBase.h"

#include "DemoGameFolder.h"
#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "conflicts/BuildMenuParser.h"
#include "files/TaggedFiles.h"
#include "fixing/AutoFixer.h"
#include "fixing/FixPipeline.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "platform/LineReader.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include <map>
#include <set>

using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

const QString NoConflicts = QStringLiteral("No conflicts found.");

std::string weaponFile(const std::string& section, int id)
{
    return "[" + section + "]\r\n{\r\n\tname=" + section + " name;\r\n\tid=" + std::to_string(id) + ";\r\n}\r\n";
}

// The entries of a build-menu file of an archive as the check reads them: "unit menu/button".
std::vector<std::string> positionsIn(const fs::path& archive, const std::string& file)
{
    const std::optional<std::string> bytes = archiveEntry(archive, file);
    EXPECT_TRUE(bytes) << archive << " " << file;
    const std::optional<std::string> copy = TaggedDownloadBytes(bytes.value_or(""), "x");
    std::vector<std::string> found;
    for (const auto& e :
         conflicts::ParseBuildMenuFile(copy.value_or(""), [](const std::string&) { return true; }).entries)
        found.push_back(e.UnitName + " " + e.Menu + "/" + std::to_string(e.Button));
    return found;
}

class BuildMenuFixTest : public chain_tests::FixChainTestBase {
protected:
    void SetUp() override
    {
        setUpFixes(true, false);
        readFixedBoxes();
    }

    // The builder's unit file is vrnfac.fbi, its unit name VRNLAB: the menus name VRNLAB.
    static ArchiveEntry builder() { return ArchiveEntry::file("units\\vrnfac.fbi", menuUnitFile("VRNLAB", 1)); }

    // An add-on of one unit and its entry on VRNLAB's menu.
    static std::vector<ArchiveEntry> addOn(const std::string& unit, int number, int menu, int button)
    {
        return {ArchiveEntry::file("units\\" + unit + ".fbi", menuUnitFile(unit, number)),
                ArchiveEntry::file("download\\" + unit + ".tdf", menuEntryBlock(1, "VRNLAB", menu, button, unit))};
    }
};

TEST_F(BuildMenuFixTest, TheChosenPositionIsWrittenConfirmedAndReloaded)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {builder()})
        .archive("alpha.ufo", addOn("ALPHA", 500, 2, 1))
        .archive("bravo.ufo", addOn("BRAVO", 501, 2, 1));
    const std::string bravo = fixtures::readFile(game("bravo.ufo"));
    check();
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{NoConflicts});

    QStringList chooser;
    modal.thenDo([](QWidget* w) { w->findChild<QPushButton*>("Command1")->click(); }); // side 1: bravo
    modal.thenDo([&](QWidget* w) {
        auto* c = qobject_cast<SelectNewMenu*>(w);
        ASSERT_TRUE(c);
        chooser << c->Label2()->text() << c->Label4()->text();
        c->Command2()->click();
    });
    selectListLine("List3", 0);

    // The builder's file name is not its unit name, so the list found no builder record;
    // the grid still holds VRNLAB's entries, and the first free button is menu 2, button 0.
    EXPECT_EQ(chooser, (QStringList{"Menu 2", "0"}));
    EXPECT_EQ(fixedBox, (QStringList{"vrnlab", "Menu=2, Button=1", "Menu=2, Button=0"}));
    EXPECT_EQ(archiveEntry(game("bravo.ufo"), "download\\BRAVO.tdf"), menuEntryBlock(1, "VRNLAB", 2, 0, "BRAVO"));
    EXPECT_EQ(archiveEntry(game("alpha.ufo"), "download\\ALPHA.tdf"), menuEntryBlock(1, "VRNLAB", 2, 1, "ALPHA"));
    EXPECT_EQ(fixtures::readFile(game("bravo.ufo.bak")), bravo);
    EXPECT_EQ(listLines("List3"), QStringList{NoConflicts});
    EXPECT_TRUE(sound.names().contains("success.wav"));
    EXPECT_EQ(form()->statusText(), "Data has been reloaded!");
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(ConflictBuildDialog::instance()->isVisible());
}

TEST_F(BuildMenuFixTest, AWorkCopyThatIsALinkIsNotReadAndTheFixChangesNothing)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {builder()})
        .archive("alpha.ufo", addOn("ALPHA", 500, 2, 1))
        .archive("bravo.ufo", addOn("BRAVO", 501, 2, 1));
    const std::string alpha = fixtures::readFile(game("alpha.ufo"));
    const std::string bravo = fixtures::readFile(game("bravo.ufo"));
    check();
    ASSERT_EQ(listLines("List3").size(), 1);

    // Both work copies become links to a file outside the work folder holding what they held.
    fixtures::TempFolder outside;
    int linked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(workFolder())) {
        const std::string name = QString::fromStdString(entry.path().filename().string()).toLower().toStdString();
        if (name != "alpha.tdf" && name != "bravo.tdf")
            continue;
        const fs::path target = outside.path() / name;
        fs::copy_file(entry.path(), target);
        fs::remove(entry.path());
        fs::create_symlink(target, entry.path());
        ++linked;
    }
    ASSERT_EQ(linked, 2);

    modal.thenDo([](QWidget* w) { w->findChild<QPushButton*>("Command1")->click(); });
    modal.thenDo([](QWidget* w) { qobject_cast<SelectNewMenu*>(w)->Command2()->click(); });
    selectListLine("List3", 0);

    EXPECT_EQ(fixtures::readFile(game("alpha.ufo")), alpha);
    EXPECT_EQ(fixtures::readFile(game("bravo.ufo")), bravo);
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_FALSE(dialogs.messages().empty());
}

TEST_F(BuildMenuFixTest, AutomaticModeMovesTheFirstSideThatMayBeMovedWithoutAWord)
{
    // Side 1 (the later entry) comes from an archive of the game's own.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {builder()})
        .archive("alpha.ufo", addOn("ALPHA", 500, 2, 1))
        .archive("cavedog.ufo", addOn("ZULU", 501, 2, 1));
    const std::string cavedog = fixtures::readFile(game("cavedog.ufo"));
    check();
    AutoFixing = 1;
    selectListLine("List3", 0);

    EXPECT_EQ(archiveEntry(game("alpha.ufo"), "download\\ALPHA.tdf"), menuEntryBlock(1, "VRNLAB", 2, 0, "ALPHA"));
    EXPECT_EQ(fixtures::readFile(game("cavedog.ufo")), cavedog);
    EXPECT_EQ(listLines("List3"), QStringList{NoConflicts});
    EXPECT_TRUE(modal.shownNames().isEmpty()) << modal.shownNames().join(',').toStdString();
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ConflictBuildDialog::isLoaded());
}

TEST_F(BuildMenuFixTest, AutoCheckAndFixFixesEveryListedConflict)
{
    // Units ALPHA and BRAVO share a number and their weapons an ID; ALPHA, BRAVO and
    // CHARLIE (whose header holds its brace) sit on one button of VRNLAB, DELTA and ECHO on
    // another; FOXTROT takes the button a chooser without VRNLAB's entries would offer.
    const std::string charlie =
        "[MENUENTRY1] {\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=CHARLIE;\r\n}\r\n";
    const std::string delta = menuEntryBlock(1, "VRNLAB", 3, 0, "DELTA") + menuEntryBlock(2, "VRNLAB", 3, 0, "ECHO") +
                              menuEntryBlock(3, "VRNLAB", 2, 0, "FOXTROT");
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {builder()})
        .archive("a.ufo", {ArchiveEntry::file("units\\alpha.fbi", menuUnitFile("ALPHA", 500, "ALPHA_GUN")),
                           ArchiveEntry::file("weapons\\alpha.tdf", weaponFile("ALPHA_GUN", 100)),
                           ArchiveEntry::file("download\\a.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "ALPHA"))})
        .archive("b.ufo", {ArchiveEntry::file("units\\bravo.fbi", menuUnitFile("BRAVO", 500, "BRAVO_GUN")),
                           ArchiveEntry::file("weapons\\bravo.tdf", weaponFile("BRAVO_GUN", 100)),
                           ArchiveEntry::file("download\\b.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "BRAVO"))})
        .archive("c.ufo", {ArchiveEntry::file("units\\charlie.fbi", menuUnitFile("CHARLIE", 501)),
                           ArchiveEntry::file("download\\c.tdf", charlie)})
        .archive("d.ufo", {ArchiveEntry::file("units\\delta.fbi", menuUnitFile("DELTA", 502)),
                           ArchiveEntry::file("units\\echo.fbi", menuUnitFile("ECHO", 503)),
                           ArchiveEntry::file("units\\foxtrot.fbi", menuUnitFile("FOXTROT", 504)),
                           ArchiveEntry::file("download\\d.tdf", delta)});
    const std::string patch = fixtures::readFile(game("rev31.gp3"));

    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_TRUE(AutoFixer::isLoaded());
    AutoFixer* fixer = AutoFixer::instance();
    EXPECT_FALSE(form()->isEnabled());
    dialogs.clear();
    fixer->Command2()->click();

    EXPECT_EQ(fixer->statusthingy()->text(), "Auto Fixing completed!");
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{NoConflicts}) << list;
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(modal.shownNames().isEmpty()) << modal.shownNames().join(',').toStdString();

    // Side 1 of the unit pair (the earlier unit) has the lowest free number; one weapon of
    // the pair the lowest free ID; the files hold nothing else new.
    const std::string alphaUnit = archiveEntry(game("a.ufo"), "units\\alpha.fbi").value_or("");
    const std::string bravoUnit = archiveEntry(game("b.ufo"), "units\\bravo.fbi").value_or("");
    EXPECT_EQ(alphaUnit, menuUnitFile("ALPHA", 2, "ALPHA_GUN"));
    EXPECT_EQ(bravoUnit, menuUnitFile("BRAVO", 500, "BRAVO_GUN"));
    const std::string alphaGun = archiveEntry(game("a.ufo"), "weapons\\alpha.tdf").value_or("");
    const std::string bravoGun = archiveEntry(game("b.ufo"), "weapons\\bravo.tdf").value_or("");
    std::string bravoMoved = weaponFile("BRAVO_GUN", 100);
    bravoMoved.replace(bravoMoved.find("\tid=100;"), 8, "\tID=1;");
    std::string alphaMoved = weaponFile("ALPHA_GUN", 100);
    alphaMoved.replace(alphaMoved.find("\tid=100;"), 8, "\tID=1;");
    EXPECT_TRUE((alphaGun == weaponFile("ALPHA_GUN", 100) && bravoGun == bravoMoved) ||
                (alphaGun == alphaMoved && bravoGun == weaponFile("BRAVO_GUN", 100)))
        << alphaGun << bravoGun;

    // Every entry of VRNLAB on a button of its own: the three of one button and the two of
    // another spread over the first free buttons, FOXTROT's left alone.
    std::vector<std::string> entries;
    for (const auto& [archive, file] : std::vector<std::pair<std::string, std::string>>{{"a.ufo", "download\\a.tdf"},
                                                                                        {"b.ufo", "download\\b.tdf"},
                                                                                        {"c.ufo", "download\\c.tdf"},
                                                                                        {"d.ufo", "download\\d.tdf"}})
        for (const std::string& e : positionsIn(game(archive), file))
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[5], "foxtrot 2/0");
    std::set<std::string> places;
    for (const std::string& e : entries)
        places.insert(e.substr(e.find(' ') + 1));
    EXPECT_EQ(places, (std::set<std::string>{"2/0", "2/1", "2/2", "2/3", "2/4", "3/0"}));
    // CHARLIE's file keeps its form, whatever its place now.
    const std::string charlieNow = archiveEntry(game("c.ufo"), "download\\c.tdf").value_or("");
    EXPECT_TRUE(charlieNow.starts_with("[MENUENTRY1] {\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=")) << charlieNow;
    EXPECT_EQ(fixtures::readFile(game("rev31.gp3")), patch);

    // A second check finds nothing new.
    EraseAndReload();
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{NoConflicts}) << list;

    fixer->Command2()->click(); // "Done"
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
}

TEST_F(BuildMenuFixTest, WhatCannotBeFixedStaysListedAndTheRunEnds)
{
    // A unit-number pair of two archives of the game's own, and one that can be fixed.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("cavedog.ufo", {ArchiveEntry::file("units\\zcave.fbi", menuUnitFile("ZCAVE", 700))})
        .archive("totala2.hpi", {ArchiveEntry::file("units\\ztotal.fbi", menuUnitFile("ZTOTAL", 700))})
        .archive("one.ufo", {ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 800))})
        .archive("two.ufo", {ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 800))});
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 2);
    AutoFixer::instance()->Command2()->click();
    EXPECT_EQ(AutoFixer::instance()->Command2()->text(), "Done");
    ASSERT_EQ(listLines("List1").size(), 1);
    EXPECT_TRUE(listLines("List1")[0].contains("ZCAVE")) << listLines("List1")[0].toStdString();
    EXPECT_EQ(listLines("List2"), QStringList{NoConflicts});
}

// Several of the demo's add-ons are fixed more than once (a unit number, then a build-menu
// place): each archive the run changed has one backup, the add-on as it was installed.
TEST_F(BuildMenuFixTest, TheDemoFolderEndsWithoutConflicts)
{
    fixtures::buildDemoGameFolder(gameFolder());
    const std::map<std::string, std::string> installed = fixtures::readTree(gameFolder());
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_TRUE(AutoFixer::isLoaded());
    AutoFixer::instance()->Command2()->click();
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{NoConflicts}) << list;
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    int backups = 0;
    for (const auto& [name, bytes] : fixtures::readTree(gameFolder())) {
        if (!name.ends_with(".bak"))
            continue;
        ++backups;
        const std::string archive = name.substr(0, name.size() - 4);
        ASSERT_TRUE(installed.count(archive)) << name;
        EXPECT_TRUE(bytes == installed.at(archive)) << name << " is not the add-on as it was installed";
        EXPECT_FALSE(fixtures::readFile(gameFolder() / archive) == installed.at(archive)) << archive;
    }
    EXPECT_GE(backups, 3);
}

} // namespace
