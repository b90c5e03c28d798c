// The build-menu editor on a game folder made by the tests: its window, and each drop read
// back from the archives afterwards.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"
#include "support/FullWorkCopies.h"

#include "ExtractionFixture.h"
#include "FileSizeLimit.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "archive/ArchiveEdit.h"
#include "buildmenus/Lookups.h"
#include "buildmenus/MenuEntryBlocks.h"
#include "buildmenus/MoveMenu.h"
#include "buildmenus/PagePictures.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "gamedata/BuiltinLists.h"
#include "platform/Text1252.h"
#include "support/BuildMenusTestBase.h"
#include "support/WindowChecks.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"
#include "windows/WindowTable.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

using namespace buildmenus;
using namespace files;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using buildmenus::MenuImage;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

// Status text of the editor while it is idle or after a drop that changed nothing.
const QString Ready = QStringLiteral("Ready.");
// Status text after a drop that changed an archive. Its colour is then green.
const QString Done = QStringLiteral("Done.");

// The work-folder copy the editor is expected to write for raw, taken from the given archive. An
// empty string stands in when TaggedDownloadBytes gives no value, so the comparison then fails
// instead of throwing.
std::string tagged(const std::string& raw, const char* archive)
{
    return TaggedDownloadBytes(raw, archive).value_or(std::string());
}

// Each test starts with no build-menu window loaded, with precaching off and with backups switched
// on. Backups being on is what makes "these edits keep no backup" a real check.
class EditorTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        // Unloading every build-menu window, not only the editor, keeps windows from an earlier
        // test from answering this one.
        buildmenus_tests::unloadBuildMenuWindows();
        MoveMenu::unload();
        FillOfficialArchives();
        settings.values["Precache"] = "No";
        Preferences::instance()->makebackups()->setChecked(true);
    }
    void TearDown() override
    {
        MoveMenu::unload();
        buildmenus_tests::unloadBuildMenuWindows();
        ChainTestBase::TearDown();
    }

    // Builder VRNLAB and the units VRNU1 to VRNU6 in builder.ufo.
    static std::vector<ArchiveEntry> builderArchive()
    {
        // VRNLAB gets 900 and VRNU i gets 900 + i. builder.ufo has no download folder, so a unit's
        // own menu file is new when the editor first adds one.
        std::vector<ArchiveEntry> entries{ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900))};
        for (int i = 1; i <= 6; ++i)
            entries.push_back(ArchiveEntry::file("units\\vrnu" + std::to_string(i) + ".fbi",
                                                 menuUnitFile("VRNU" + std::to_string(i), 900 + i)));
        return entries;
    }

    // An archive holding one more build-menu file, download\more.tdf.
    struct MoreMenus {
        std::string archive;
        std::string file;
    };

    // The game folder with menus.ufo holding the file, then the check.
    void gameWith(const std::string& menus, const std::vector<MoreMenus>& more = {})
    {
        fixtures::GameFolderBuilder builder(gameFolder());
        builder.totalaExe().archive("builder.ufo", builderArchive());
        // readme.txt sits beside the menu file so tests can see that an edit leaves other entries
        // of the archive alone.
        builder.archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", menus),
                                      ArchiveEntry::file("readme.txt", "Menus for tests.\r\n")});
        for (const MoreMenus& m : more)
            builder.archive(m.archive, {ArchiveEntry::file("download\\more.tdf", m.file)});
        // The check has to run before the editor opens, because the editor works from the tables
        // it loads.
        ASSERT_TRUE(clickMenu("auto"));
        dialogs.clear();
        sound.paths.clear();
        modal.clear();
    }

    // The editor after its first activation, with VRNLAB chosen.
    MoveMenu* editor(bool chooseBuilder = true)
    {
        MoveMenu* w = MoveMenu::instance();
        w->Form_Activate();
        if (chooseBuilder) {
            const auto found = w->List1()->findItems(QStringLiteral("ARM VRNLAB name"), Qt::MatchExactly);
            // EXPECT is used rather than ASSERT, which cannot be used in a function that returns a
            // value. The selection is then guarded against an empty result.
            EXPECT_EQ(found.size(), 1);
            if (!found.isEmpty())
                windows::selectLine(w->List1(), w->List1()->row(found.front()));
        }
        return w;
    }

    std::string menusFile() const
    {
        // "(none)" stands in when the archive has no such entry, so a failed comparison prints
        // readable text.
        return archiveEntry(game("menus.ufo"), "download\\vrnmenus.tdf").value_or("(none)");
    }
    // The work folder keeps extracted download files under DOWNLOAD, where the editor writes its
    // work copies.
    std::string menusWork() const { return fixtures::readFile(workFolder() / "DOWNLOAD" / "vrnmenus.tdf"); }

    // The tests read edit outcomes from the status text's colour: green (0,255,0) after a done
    // drop, yellow (255,255,0) for a hint.
    static QColor statusColour(MoveMenu* w) { return w->status()->palette().color(QPalette::WindowText); }

    // The unit a slot holds, by its unit name.
    static QString slotUnit(MoveMenu* w, int slot)
    {
        // ScratchUnits holds a unit record index, with 0 for an empty slot. An empty slot gives an
        // empty name.
        const int u = w->ScratchUnits[std::size_t(slot)];
        return u ? Units[u].UnitName : QString();
    }
};

// Three VRNLAB blocks, numbered 1 to 3, put VRNU1 to VRNU3 on page 2, buttons 0 to 2. end replaces
// every "\r\n" pair, so "\n" turns "A\r\nB" into "A\nB".
std::string threeEntries(const char* end = "\r\n")
{
    std::string text;
    for (int i = 1; i <= 3; ++i)
        text += menuEntryBlock(i, "VRNLAB", 2, i - 1, "VRNU" + std::to_string(i));
    if (std::string(end) != "\r\n") {
        std::string converted;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\r\n") == 0) {
                converted += end;
                // The extra increment skips the '\n' of the pair just replaced.
                ++i;
            } else {
                converted += text[i];
            }
        }
        text = converted;
    }
    return text;
}

TEST_F(EditorTest, WindowOpensWithTheBuildersAndGrowsAtItsFirstActivation)
{
    gameWith(threeEntries());
    Preferences::instance()->noMiniProg()->setChecked(false);
    settings.values["No Mini Progress Bar"] = "0";

    // modal.thenDo acts on the modal windows in the order they are shown. The warning dialog comes
    // first, then the editor itself.
    modal.thenDo([](QWidget* warning) { EXPECT_EQ(warning->objectName(), "ErrorDialog"); });
    modal.thenDo([](QWidget* shown) {
        auto* w = qobject_cast<MoveMenu*>(shown);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), "Build Menu Modifier");
        // After the first activation the window stands at its grown height of 8592 twips.
        EXPECT_EQ(w->height(), windows::twips(8592));
        EXPECT_FALSE(w->Frame4()->isHidden());
        EXPECT_FALSE(w->Frame2()->isHidden());
        EXPECT_FALSE(w->Label3()->isHidden());
        EXPECT_TRUE(w->ccrpProgressBar1()->isHidden());
        EXPECT_EQ(linesOf(w->List1()), QStringList{"ARM VRNLAB name"});
        // While the editor is open the mini progress bar is switched off. The last assertion shows
        // the stored choice is put back when the window closes.
        EXPECT_TRUE(Preferences::instance()->noMiniProg()->isChecked());
        EXPECT_EQ(w->status()->text(), Ready);
        // The page box and CurrentPage both start on page 2, the first page of the grid.
        EXPECT_EQ(w->Text1()->text(), "2");
        EXPECT_EQ(w->CurrentPage, 2);
        EXPECT_FALSE(w->BackButton()->isEnabled());

        // Choosing the builder fills the grid; the arrows wrap 2..8.
        windows::selectLine(w->List1(), 0);
        EXPECT_EQ(w->Label9()->text(), "VRNLAB");
        // Choosing VRNLAB places block 2 (VRNU2, page 2, button 1) in slot [2][1], and MenuSlots
        // records which table entry fills it.
        EXPECT_EQ(w->MenuSlots[2][1].Used, 1);
        EXPECT_EQ(BuildMenus[w->MenuSlots[2][1].Entry].UnitName, "vrnu2");
        EXPECT_TRUE(w->BackButton()->isEnabled());
        // Page 2 is the lowest page, so going back wraps to 8, and going forward from 8 wraps to
        // 2.
        w->PreviousPage();
        EXPECT_EQ(w->CurrentPage, 8);
        w->NextPage();
        EXPECT_EQ(w->CurrentPage, 2);

        // A filled slot offers its unit and no insert; "Remove ALL units" empties them all.
        w->ScratchUnits[3] = 2;
        w->SlotPress(3, Qt::RightButton);
        EXPECT_FALSE(w->menuItem("insunit")->isVisible());
        EXPECT_TRUE(w->menuItem("unitnames")->isVisible());
        EXPECT_EQ(w->menuItem("unitnames")->text(), "ARM " + Units[2].Name);
        // Each popup is hidden before the next press, so the visibility checks read the menu of
        // the slot just pressed.
        w->LoadMenu()->hide();
        w->SlotPress(4, Qt::RightButton);
        EXPECT_TRUE(w->menuItem("insunit")->isVisible());
        EXPECT_FALSE(w->menuItem("unitnames")->isVisible());
        w->LoadMenu()->hide();
        w->menuItem("nukeall")->trigger();
        EXPECT_EQ(w->ScratchUnits[3], 0);
    });
    ASSERT_TRUE(clickMenu("menumodifier"));
    ASSERT_GE(modal.shownNames().size(), 2);
    // The warning is shown before the editor, and closing the editor unloads it, so every opening
    // builds a fresh window.
    EXPECT_EQ(modal.shownNames().front(), "ErrorDialog") << "the beta warning comes first";
    EXPECT_FALSE(MoveMenu::isLoaded()) << "every opening starts afresh";
    EXPECT_FALSE(Preferences::instance()->noMiniProg()->isChecked()) << "the stored choice is back";
}

TEST_F(EditorTest, GrowingAtItsFirstActivationKeepsTheWindowOnTheScreen)
{
    gameWith(threeEntries());
    QRect area;
    QRect grown;
    int height = 0;
    // The first modal window is the warning, which this test does not look at.
    modal.thenDo([](QWidget*) {}); // the beta warning
    modal.thenDo([&](QWidget* shown) {
        // The screen's free area and the window's outer frame are read while the window is shown,
        // after it has grown.
        area = shown->screen()->availableGeometry();
        grown = shown->frameGeometry();
        height = shown->height();
    });
    ASSERT_TRUE(clickMenu("menumodifier"));
    ASSERT_FALSE(area.isEmpty());
    EXPECT_EQ(height, windows::twips(8592));
    // The whole frame, title bar included, must lie within the screen's available area.
    EXPECT_TRUE(area.contains(grown)) << "the window at " << grown.x() << "," << grown.y() << " " << grown.width()
                                      << "x" << grown.height() << " on a screen area of " << area.width() << "x"
                                      << area.height();
}

TEST_F(EditorTest, AnAmpersandInAUnitsNameShowsAsItselfInThePopupMenus)
{
    // A unit named "Rapid&Repair Shield", on VRNLAB's first page.
    std::vector<ArchiveEntry> units = builderArchive();
    // The name holds a literal '&', which a menu caption would otherwise read as the mark for an
    // access key.
    units.push_back(ArchiveEntry::file("units\\vrnshld.fbi",
                                       "[UNITINFO]\r\n{\r\n\tUnitName=VRNSHLD;\r\n\tSide=ARM;\r\n\tName=Rapid&Repair "
                                       "Shield;\r\n\tDescription=Shields;\r\n\tUnitNumber=950;\r\n}\r\n"));
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", units)
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf",
                                                  threeEntries() + menuEntryBlock(4, "VRNLAB", 2, 3, "VRNSHLD"))});
    ASSERT_TRUE(clickMenu("auto"));
    dialogs.clear();
    MoveMenu* w = editor();
    const int shield = buildmenus::unitNamed(QStringLiteral("VRNSHLD"));
    ASSERT_GT(shield, 0);

    // A scratch slot's pop-up, and a build button's.
    w->ScratchUnits[1] = shield;
    // A right press on slot 1 builds the scratch popup. It is hidden at once because only its item
    // captions are checked.
    w->SlotPress(1, Qt::RightButton);
    w->LoadMenu()->hide();
    ASSERT_EQ(w->MenuSlots[2][3].Used, 1);
    // Button 3 of page 2 holds VRNSHLD's block, so its popup names that unit.
    w->ButtonPress(3, Qt::RightButton);
    w->myname()->hide();
    for (const char* item : {"unitnames", "myunitname"}) {
        SCOPED_TRACE(item);
        const QString caption = w->menuItem(item)->text();
        // With access-key marks taken out, the caption still reads the name with its '&', and it
        // has no access key. The '&' was therefore escaped.
        EXPECT_EQ(testing_platform::withoutAccessKey(caption), "ARM Rapid&Repair Shield");
        EXPECT_TRUE(testing_platform::accessKeyOf(caption).isNull());
    }
    // The window's menus have no two items sharing an access key.
    EXPECT_EQ(testing_platform::menuKeyClashes(w).join("; ").toStdString(), "");
}

TEST_F(EditorTest, ButtonOntoAFreeButtonMovesOnlyThatEntry)
{
    gameWith(threeEntries());
    const std::string before = menusFile();
    MoveMenu* w = editor();
    // Button 1's image is dropped onto free button 4 of page 2. Only block 2's BUTTON changes,
    // from 1 to 4.
    w->DropOnButton(4, w->Image3(1));

    std::string expected = threeEntries();
    const std::string second = menuEntryBlock(2, "VRNLAB", 2, 1, "VRNU2");
    expected.replace(expected.find(second), second.size(), menuEntryBlock(2, "VRNLAB", 2, 4, "VRNU2"));
    EXPECT_EQ(menusFile(), expected);
    // The archive's other entry is untouched by the edit.
    EXPECT_EQ(archiveEntry(game("menus.ufo"), "readme.txt"), "Menus for tests.\r\n");
    // The work copy is rewritten to match the archive's new text.
    EXPECT_EQ(menusWork(), tagged(expected, "menus.ufo"));
    EXPECT_EQ(w->MenuSlots[2][1].Used, 0);
    EXPECT_EQ(BuildMenus[w->MenuSlots[2][4].Entry].UnitName, "vrnu2");
    EXPECT_EQ(w->status()->text(), Done);
    EXPECT_EQ(statusColour(w), QColor(0, 255, 0));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();

    // Onto itself: nothing.
    const std::string after = menusFile();
    // A drop onto its own button does nothing and leaves the status at Ready. The check of before
    // against after shows that the first drop did change the file.
    w->DropOnButton(4, w->Image3(4));
    EXPECT_EQ(w->status()->text(), Ready);
    EXPECT_EQ(menusFile(), after);
    EXPECT_NE(before, after);
}

TEST_F(EditorTest, ReplacingAnEntryOfTheSameFileRemovesItThenMovesTheRightOne)
{
    // LF line ends: every pass reads them as line ends and keeps them.
    gameWith(threeEntries("\n"));
    MoveMenu* w = editor();
    // Answering No to the replace question leaves the file exactly as it was.
    dialogs.answerNext(platform::Answer::No);
    w->DropOnButton(0, w->Image3(2));
    EXPECT_EQ(dialogs.last().request.title, "Overwrite");
    EXPECT_EQ(dialogs.last().request.text, "Do you want to replace the ARM VRNU1 name (VRNU1)");
    EXPECT_EQ(menusFile(), threeEntries("\n")) << "No changes nothing";
    EXPECT_EQ(w->status()->text(), Ready);

    dialogs.clear();
    dialogs.answerNext(platform::Answer::Yes);
    // VRNU3 on button 2 goes onto button 0, which VRNU1 holds. The drop removes block 1 and moves
    // block 3, without renumbering either remaining block.
    w->DropOnButton(0, w->Image3(2));
    // The first block is gone; the third, now the second, moved to button 0.
    std::string expected = menuEntryBlock(2, "VRNLAB", 2, 1, "VRNU2") + menuEntryBlock(3, "VRNLAB", 2, 0, "VRNU3");
    // The expected text is built with CRLF and then turned into LF by dropping every '\r'.
    std::string lf;
    for (char c : expected)
        if (c != '\r')
            lf += c;
    EXPECT_EQ(menusFile(), lf);
    EXPECT_EQ(menusWork(), tagged(lf, "menus.ufo"));
    EXPECT_EQ(BuildMenus[w->MenuSlots[2][0].Entry].UnitName, "vrnu3");
    EXPECT_EQ(w->MenuSlots[2][2].Used, 0);
    // The Yes answer raises no further box.
    EXPECT_EQ(dialogs.titles(), QStringList{"Overwrite"}) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->status()->text(), Done);
    // No temporary backup file is left behind by the two edits.
    EXPECT_FALSE(fs::exists(game("menus.ufo.bak.tmp")));
}

// A drop onto an occupied button runs two edits; over a full work folder they are told in one
// box, once the drop is done.
TEST_F(EditorTest, ReplacingOverAFullWorkFolderTellsItInOneBox)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    dialogs.answerNext(platform::Answer::Yes);
    {
        // Work copies cannot be written inside this block. Both edits of the drop, the removal and
        // the move, meet that.
        const chain_tests::FullWorkCopies full;
        w->DropOnButton(0, w->Image3(2));
    }
    EXPECT_EQ(menusFile(), menuEntryBlock(2, "VRNLAB", 2, 1, "VRNU2") + menuEntryBlock(3, "VRNLAB", 2, 0, "VRNU3"));
    EXPECT_EQ(BuildMenus[w->MenuSlots[2][0].Entry].UnitName, "vrnu3");
    // The replace question comes first, then one box for both edits.
    ASSERT_EQ(dialogs.titles(), (QStringList{"Overwrite", "Work files not updated"}))
        << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.last().request.text.startsWith(
        "The Build Menu Modifier changed 1 archive whose work files could not all be brought up to date: menus.ufo.\r"))
        << dialogs.last().request.text.toStdString();
    EXPECT_EQ(w->status()->text(), Done);
}

TEST_F(EditorTest, ButtonIntoTheScratchAreaRemovesItsBlockAndParksItsUnit)
{
    gameWith(threeEntries(), {{"single.ufo", menuEntryBlock(1, "VRNLAB", 3, 0, "VRNU5")}});
    MoveMenu* w = editor();
    // Button 1's entry (VRNU2) goes to scratch slot 7. Its block leaves the file and its unit is
    // parked in the slot.
    w->DropOnSlot(7, w->Image3(1));
    EXPECT_EQ(menusFile(), menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(3, "VRNLAB", 2, 2, "VRNU3"));
    EXPECT_EQ(slotUnit(w, 7), "VRNU2");
    EXPECT_EQ(w->MenuSlots[2][1].Used, 0);
    // Backups are switched on in SetUp, yet these edits write no .bak.
    EXPECT_FALSE(fs::exists(game("menus.ufo.bak"))) << "these edits keep no backup";
    EXPECT_EQ(w->status()->text(), Done);

    // The only block of a file: the file leaves the archive and the work folder.
    w->Text1()->setText(QStringLiteral("3"));
    ASSERT_EQ(w->MenuSlots[3][0].Used, 1);
    w->DropOnSlot(8, w->Image3(0));
    // When the file's only block is removed, the file leaves both the archive and the work folder.
    EXPECT_FALSE(archiveEntry(game("single.ufo"), "download\\more.tdf"));
    EXPECT_FALSE(fs::exists(workFolder() / "DOWNLOAD" / "more.tdf"));
    EXPECT_EQ(slotUnit(w, 8), "VRNU5");

    // A slot onto a filled slot asks first; No keeps both.
    dialogs.answerNext(platform::Answer::No);
    w->DropOnSlot(8, w->Image1(7));
    EXPECT_EQ(dialogs.last().request.title, "Overwrite icon");
    EXPECT_EQ(slotUnit(w, 7), "VRNU2");
    dialogs.answerNext(platform::Answer::Yes);
    // After Yes, VRNU2 moves from slot 7 to slot 8, and slot 7 is emptied.
    w->DropOnSlot(8, w->Image1(7));
    EXPECT_EQ(slotUnit(w, 7), "");
    EXPECT_EQ(slotUnit(w, 8), "VRNU2");
}

TEST_F(EditorTest, SlotOntoAButtonAddsABlockToTheUnitsOwnFile)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    const int vrnu4 = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    ASSERT_GT(vrnu4, 0);
    w->ScratchUnits[1] = vrnu4;
    // Slot 1's VRNU4 goes onto free button 5 of page 2. The new block goes into VRNU4's own file
    // in builder.ufo, the archive that defines the unit, and not into menus.ufo.
    w->DropOnButton(5, w->Image1(1));

    // builder.ufo had no download folder: the file and its folder are new.
    const std::string block = "[MENUENTRY1]\r\n\t{\r\n\tMENU=2;\r\n\tBUTTON=5;\r\n"
                              "\tUNITNAME=VRNU4;\t//ARM VRNU4 name (Builds or is built)\r\n"
                              "\tUNITMENU=VRNLAB;\t//ARM VRNLAB name (Builds or is built)\r\n\t}\r\n";
    EXPECT_EQ(archiveEntry(game("builder.ufo"), "download\\VRNU4.tdf"), block);
    EXPECT_EQ(fixtures::readFile(workFolder() / "DOWNLOAD" / "VRNU4.tdf"),
              "builder.ufo\r\n[MENUENTRY1]\r\nUNITMENU=VRNLAB;\r\nMENU=2;\r\nBUTTON=5;\r\nUNITNAME=VRNU4;\r\n");
    EXPECT_EQ(BuildMenus[w->MenuSlots[2][5].Entry].UnitName, "vrnu4");
    // A slot dropped on a button keeps its unit, so the same slot can be dropped again.
    EXPECT_EQ(slotUnit(w, 1), "VRNU4") << "the slot keeps its unit";
    EXPECT_EQ(menusFile(), threeEntries());
    EXPECT_EQ(w->status()->text(), Done);

    // Again onto page 3, button 0: numbered after the block already there.
    w->Text1()->setText(QStringLiteral("3"));
    // The second drop, on page 3, button 0, appends a block numbered [MENUENTRY2] after the first,
    // which stays byte for byte as it was.
    w->DropOnButton(0, w->Image1(1));
    const std::optional<std::string> twice = archiveEntry(game("builder.ufo"), "download\\VRNU4.tdf");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->substr(0, block.size()), block);
    // Sixteen characters: "\r\n" (2), "[MENUENTRY2]" (12) and "\r\n" (2).
    EXPECT_EQ(twice->substr(block.size(), 16), "\r\n[MENUENTRY2]\r\n");
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// A press on one builder line and a release on another moves the list's selection without
// a click; the window follows it, and a drop goes to the builder it shows.
// The first entry of a unit whose new work copy cannot be written (the work folder's disk
// full): the copy is kept in memory, so every reload lists the entry, and the next edits of
// that file read it as they read a file on disk.
TEST_F(EditorTest, AFirstEntryWhoseWorkCopyCannotBeWrittenIsListedAndEditedFurther)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    const int vrnu4 = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    ASSERT_GT(vrnu4, 0);
    const fs::path work = workFolder() / "DOWNLOAD" / "VRNU4.tdf";
    // Where VRNLAB builds VRNU4 as the tables hold it: "menu/button" of each entry.
    const auto listed = [] {
        QStringList places;
        for (int k = 1; k <= NumberOfBM; ++k)
            if (BuildMenus[k].UnitName == "vrnu4" && BuildMenus[k].UnitMenu == "vrnlab")
                places << BuildMenus[k].Menu + '/' + QString::number(BuildMenus[k].Button);
        places.sort();
        return places.join(' ').toStdString();
    };
    const auto workFilesNotUpdated = [this] {
        return dialogs.messages().size() == 1u && dialogs.last().request.title == "Work files not updated";
    };

    // Each edit's work copies meet a full disk.
    std::unique_ptr<fixtures::FileSizeLimit> full;
    // At the WorkCopies step of each edit a size limit of 16 is put in place, so the archive has
    // been written but its work copy is not. full.reset() lifts the limit after each drop.
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step == archive::EditStep::WorkCopies)
            full = std::make_unique<fixtures::FileSizeLimit>(16);
    });
    w->ScratchUnits[1] = vrnu4;
    w->DropOnButton(5, w->Image1(1));
    full.reset();
    ASSERT_NE(archiveEntry(game("builder.ufo"), "download\\VRNU4.tdf"), std::nullopt);
    // The failure message names the outcome the assertion rules out.
    EXPECT_FALSE(fs::exists(work)) << "the work copy was written";
    EXPECT_TRUE(workFilesNotUpdated()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(listed(), "2/5") << "the reload after the drop";
    // A full erase and reload still lists 2/5, because the unwritten work copy is kept in memory
    // and read as if it were on disk.
    fixing::EraseAndReload();
    EXPECT_EQ(listed(), "2/5") << "a second reload";

    // The entry moves to button 4: the move reads the copy kept in memory.
    dialogs.clear();
    // A fresh editor call selects VRNLAB again, so the grid is read from the reloaded tables.
    w = editor();
    ASSERT_EQ(w->MenuSlots[2][5].Used, 1);
    // The probe is still set, so this move's work copy also fails. The move reads the file from
    // the copy kept in memory.
    w->DropOnButton(4, w->Image3(5));
    full.reset();
    EXPECT_TRUE(workFilesNotUpdated()) << dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(fs::exists(work)) << "the work copy was written";
    EXPECT_EQ(listed(), "2/4");

    // A second entry for the unit, now that the work folder takes files again: the copy
    // it writes holds both.
    archive::setEditStepProbe({});
    dialogs.clear();
    w->Text1()->setText(QStringLiteral("3"));
    w->ScratchUnits[1] = vrnu4;
    w->DropOnButton(0, w->Image1(1));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    const std::optional<std::string> file = archiveEntry(game("builder.ufo"), "download\\VRNU4.tdf");
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("[MENUENTRY2]"), std::string::npos) << *file;
    ASSERT_TRUE(fs::exists(work));
    EXPECT_EQ(fixtures::readFile(work),
              "builder.ufo\r\n"
              "[MENUENTRY1]\r\nUNITMENU=VRNLAB;\r\nMENU=2;\r\nBUTTON=4;\r\nUNITNAME=VRNU4;\r\n"
              "[MENUENTRY2]\r\nUNITMENU=VRNLAB;\r\nMENU=3;\r\nBUTTON=0;\r\nUNITNAME=VRNU4;\r\n");
    // Both entries are listed: the one moved to button 4 and the new one on page 3, button 0.
    EXPECT_EQ(listed(), "2/4 3/0");
}

TEST_F(EditorTest, ADropGoesToTheBuilderTheWindowShowsHoweverTheListWasMoved)
{
    // VRNU6 builds VRNU5 on page 2, button 0: a second builder in the list.
    gameWith(threeEntries() + menuEntryBlock(4, "VRNU6", 2, 0, "VRNU5"));
    MoveMenu* w = editor();
    ASSERT_EQ(linesOf(w->List1()), (QStringList{"ARM VRNLAB name", "ARM VRNU6 name"}));
    ASSERT_EQ(w->Label9()->text(), "VRNLAB");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QWidget* lines = w->List1()->viewport();
    const QPoint vrnlab = w->List1()->visualItemRect(w->List1()->item(0)).center();
    const QPoint vrnu6 = w->List1()->visualItemRect(w->List1()->item(1)).center();
    // The press and release land on different lines, so the selection moves without a click
    // signal.
    QTest::mousePress(lines, Qt::LeftButton, {}, vrnu6);
    QTest::mouseRelease(lines, Qt::LeftButton, {}, vrnlab);

    const QString shown = w->Label9()->text();
    // Whichever line the selection ended on, the builder label shows that line's unit name in
    // upper case.
    EXPECT_EQ(shown, platform::upper1252(Units[*windows::selectedRecord(w->List1(), NumberOfUnits)].UnitName))
        << "the window shows the builder of the selected line";
    const int vrnu4 = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    ASSERT_GT(vrnu4, 0);
    w->ScratchUnits[1] = vrnu4;
    // The drop must add the entry under the builder the window shows, not under the other line's
    // builder.
    w->DropOnButton(5, w->Image1(1));

    EXPECT_EQ(w->Label9()->text(), shown);
    ASSERT_EQ(w->MenuSlots[2][5].Used, 1) << "the new entry is on the page shown";
    const BuildMenuRecord& added = BuildMenus[w->MenuSlots[2][5].Entry];
    EXPECT_EQ(added.UnitName, "vrnu4");
    // The tables hold builder names in lower case, so the label is lowered before comparing.
    EXPECT_EQ(added.UnitMenu, platform::lower1252(shown));
    int underOthers = 0;
    for (int k = 1; k <= NumberOfBM; ++k)
        if (BuildMenus[k].UnitName == "vrnu4" && BuildMenus[k].UnitMenu != platform::lower1252(shown))
            ++underOthers;
    EXPECT_EQ(underOthers, 0) << "no other builder got the unit";
}

TEST_F(EditorTest, RefusedDropsChangeNothing)
{
    // cavedog.ufo's entry (VRNU6 on page 3, button 1) is protected, because Cavedog editing is
    // switched off just below.
    gameWith(threeEntries(), {{"cavedog.ufo", menuEntryBlock(1, "VRNLAB", 3, 1, "VRNU6")}});
    Preferences::instance()->editcavedog()->setChecked(false);
    // Every file of the game folder is read, so each refused drop can be checked to have written
    // nothing.
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());

    // Before a builder is chosen a slot's unit has nowhere to go: a hint, nothing else.
    MoveMenu* w = editor(false);
    w->ScratchUnits[1] = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    w->DropOnButton(0, w->Image1(1));
    EXPECT_EQ(statusColour(w), QColor(255, 255, 0));
    EXPECT_TRUE(dialogs.messages().empty());
    w = editor();

    struct Case {
        const char* name;
        std::function<void()> drop;
        QString title;
        QString text;
    };
    // The cases run in order and share the window. The third case marks the entry on page 2,
    // button 0 as built in, and the fourth case drops onto that entry.
    const std::vector<Case> cases = {
        {"protected entry onto a free button",
         [&] {
             w->Text1()->setText("3");
             w->DropOnButton(4, w->Image3(1));
         },
         "", "Editing of Cavedog units is disabled."},
        {"a button onto a protected entry",
         [&] {
             w->Text1()->setText("3");
             w->DropOnButton(1, w->Image1(1));
         },
         "", "Editing of Cavedog units is disabled."},
        {"built-in row into the scratch area",
         [&] {
             w->Text1()->setText("2");
             // The SourceUFO is set by hand to the value that marks a built-in row, so page 2's
             // button 0 counts as one.
             BuildMenus[w->MenuSlots[2][0].Entry].SourceUFO = QStringLiteral("Cavedog Unit");
             w->DropOnSlot(2, w->Image3(0));
         },
         "Error", "Unable to move this menu - it is a GUI"},
        {"a button onto a built-in row", [&] { w->DropOnButton(0, w->Image3(2)); }, "Error",
         "Unable to move this menu - it is a GUI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        c.drop();
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, c.title);
        EXPECT_EQ(dialogs.last().request.text, c.text);
        // A refused drop leaves the status starting with "Ready".
        EXPECT_TRUE(w->status()->text().startsWith("Ready"));
        EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    }
}

TEST_F(EditorTest, AnEntryChangedSinceTheCheckIsNotTouched)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    // Since the check, another program moved the second entry to button 5.
    std::string moved = threeEntries();
    const std::string second = menuEntryBlock(2, "VRNLAB", 2, 1, "VRNU2");
    // The archive is rewritten after the check with block 2 on button 5. The tables still say
    // button 1.
    moved.replace(moved.find(second), second.size(), menuEntryBlock(2, "VRNLAB", 2, 5, "VRNU2"));
    fixtures::GameFolderBuilder(gameFolder())
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", moved)});
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());

    // The drop checks the entry's place in the archive against the tables before editing and stops
    // when they differ.
    w->DropOnSlot(1, w->Image3(1));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_TRUE(dialogs.last().request.text.contains("is on menu 2, button 5, not on menu 2, button 1"))
        << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    // The refused drop parks no unit in the slot.
    EXPECT_EQ(w->ScratchUnits[1], 0);
    EXPECT_EQ(w->status()->text(), Ready);
}

TEST_F(EditorTest, AUnitNameThatIsNoFileNameIsRefused)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    const int vrnu4 = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    // A unit name that climbs out of a folder, holds a separator, holds a drive colon or holds a
    // control character cannot name the unit's own menu file.
    for (const char* bad : {"..\\evil", "a/b", "c:x", "x\x01y"}) {
        SCOPED_TRACE(bad);
        dialogs.clear();
        // The unit name is changed in the tables only. The drop would use it as the name of the
        // file it creates.
        Units[vrnu4].UnitName = QString::fromLatin1(bad);
        w->ScratchUnits[1] = vrnu4;
        w->DropOnButton(5, w->Image1(1));
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_TRUE(dialogs.last().request.text.contains("cannot be used as a file name"));
        EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    }
}

TEST_F(EditorTest, AWorkCopyOfAnotherArchiveIsNeverAppendedTo)
{
    // zz.ufo's download\vrnu4.tdf hides builder.ufo's file of the same name.
    fixtures::GameFolderBuilder builder(gameFolder());
    std::vector<ArchiveEntry> units = builderArchive();
    // builder.ufo already has a download\vrnu4.tdf, and zz.ufo has one of the same name, which the
    // game reads in its place.
    units.push_back(ArchiveEntry::file("download\\vrnu4.tdf", menuEntryBlock(1, "VRNLAB", 4, 0, "VRNU4")));
    builder.totalaExe().archive("builder.ufo", units);
    builder.archive("zz.ufo", {ArchiveEntry::file("download\\vrnu4.tdf", menuEntryBlock(1, "VRNLAB", 5, 0, "VRNU4"))});
    ASSERT_TRUE(clickMenu("auto"));
    dialogs.clear();
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    // The work folder is read too, because an append would change the work copy, which comes from
    // zz.ufo's file.
    const std::map<std::string, std::string> workBefore = fixtures::readTree(workFolder());

    MoveMenu* w = editor();
    w->ScratchUnits[1] = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    w->DropOnButton(0, w->Image1(1));
    // The drop is refused with one box that names the archive hiding the file.
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.last().request.text.contains("is hidden by the file of the same name in zz.ufo"))
        << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    EXPECT_TRUE(fixtures::readTree(workFolder()) == workBefore) << "the work folder changed";
}

TEST_F(EditorTest, ADropAfterADragWithTheMouseActsOnceTheDragHasEnded)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    // What Qt's drop hands over when the drag is over.
    emit w->Image3(5)->dropped(w->Image3(0));
    EXPECT_EQ(BuildMenus[w->MenuSlots[2][5].Entry].UnitName, "vrnu1");
    EXPECT_EQ(w->MenuSlots[2][0].Used, 0);
}

} // namespace

namespace {

TEST_F(EditorTest, WhileADropRunsTheWindowKeepsItsCloseBoxShutAndTakesNoOtherDrop)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    w->show();
    bool stayed = false;
    // At the replace question the drop is under way: the close box and a second drop do nothing.
    dialogs.onMessage = [&](const platform::MessageRequest&) -> std::optional<platform::Answer> {
        EXPECT_TRUE(w->busy());
        w->close();
        w->DropOnSlot(1, w->Image3(1));
        // The window stays loaded and visible, and the second drop parks nothing in slot 1.
        stayed = MoveMenu::isLoaded() && w->isVisible() && w->ScratchUnits[1] == 0;
        return platform::Answer::No;
    };
    w->DropOnButton(0, w->Image3(2));
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(w->busy());
    EXPECT_EQ(menusFile(), threeEntries());
    // The handler is cleared before the idle close, so that close asks nothing.
    dialogs.onMessage = {};
    // Idle, the close box closes.
    w->close();
    EXPECT_FALSE(MoveMenu::isLoaded());
}

} // namespace

namespace {

TEST_F(EditorTest, PlacesOutsideTheGridStayOutAndTheKeyboardOpensThePopupMenus)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    // Places the grid has no room for: a page above 8, below 0 or not whole, a button above 5.
    std::vector<int> records;
    // VRNLAB's three records are collected, so their pages can be set to values outside the grid.
    for (int k = 1; k <= NumberOfBM; ++k)
        if (BuildMenus[k].UnitMenu == "vrnlab")
            records.push_back(k);
    ASSERT_EQ(records.size(), 3u);
    BuildMenus[records[0]].Menu = QStringLiteral("9");
    BuildMenus[records[1]].Menu = QStringLiteral("-1");
    BuildMenus[records[2]].Menu = QStringLiteral("2.5");
    // A copy of the first record is appended on page 2 with button 7, beyond the six buttons (0 to
    // 5) a page holds.
    const int extra = BuildMenus.append(NumberOfBM, BuildMenus[records[0]]);
    BuildMenus[extra].Menu = QStringLiteral("2");
    BuildMenus[extra].Button = 7;
    // After a reload from the tables, none of the four places fills a grid slot.
    w->ReloadDatae();
    for (const auto& page : w->MenuSlots)
        for (const MoveMenu::MenuSlot& slot : page)
            EXPECT_EQ(slot.Used, 0);

    // The context-menu key on a focused slot or button opens its popup menu.
    w->ScratchUnits[2] = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    // A keyboard-caused context-menu event is sent to scratch slot 2, as the context-menu key
    // would send it.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), w->Image1(2)->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(w->Image1(2), &key);
    // PopupSlot records the slot whose popup is open, which the popup's items then act on.
    EXPECT_EQ(w->PopupSlot, 2);
    EXPECT_TRUE(w->LoadMenu()->isVisible());
    EXPECT_EQ(w->menuItem("unitnames")->text(), "ARM VRNU4 name");
    w->LoadMenu()->hide();
}

TEST_F(EditorTest, EnterInTheUnitChooserPressesDoneAndTheSlotTakesTheUnit)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();
    const int unit = buildmenus::unitNamed(QStringLiteral("VRNU3"));
    ASSERT_GT(unit, 0);
    bool hiddenByEnter = false;
    // The unit chooser is modal. The test acts inside it while it is shown: it selects VRNU3's
    // line, focuses the list and presses Return.
    modal.thenDo([&](QWidget* shown) {
        auto* chooser = qobject_cast<ListOfUnits*>(shown);
        ASSERT_TRUE(chooser);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        // The chooser's lines carry unit records, so the line is found by its record rather than
        // by its text.
        const int line = int(recordsOf(chooser->List1()).indexOf(unit));
        ASSERT_GE(line, 0);
        windows::selectLine(chooser->List1(), line);
        chooser->List1()->setFocus();
        // Sounds are cleared just before Return, so the only sound left is the one the Enter press
        // makes.
        sound.paths.clear();
        QTest::keyClick(chooser->List1(), Qt::Key_Return);
        hiddenByEnter = chooser->isHidden();
    });
    // A right press on empty slot 4 builds its popup, whose "insunit" item opens the unit chooser.
    w->SlotPress(4, Qt::RightButton);
    w->LoadMenu()->hide();
    w->menuItem("insunit")->trigger();

    EXPECT_TRUE(hiddenByEnter);
    // Enter pressed Done in the chooser and opened no further window.
    EXPECT_EQ(modal.shownNames(), QStringList{"ListOfUnits"}) << "Enter opened another window";
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    EXPECT_EQ(w->ScratchUnits[4], unit);
}

} // namespace

namespace {

TEST_F(EditorTest, AnEntryWhoseFileOrUnitIsGoneIsRefusedBeforeAnythingChanges)
{
    gameWith(threeEntries());
    MoveMenu* w = editor();

    // Its unit is not loaded: it has no unit to park in a slot.
    const int e = w->MenuSlots[2][0].Entry;
    const QString unitName = BuildMenus[e].UnitName;
    BuildMenus[e].UnitName = QStringLiteral("vrngone");
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    w->DropOnSlot(1, w->Image3(0));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // The message names the unit in upper case.
    EXPECT_TRUE(dialogs.last().request.text.contains("VRNGONE of this menu is not loaded"));
    EXPECT_EQ(w->ScratchUnits[1], 0);
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    // The real name is put back, so the second half fails only because the archive lost its file.
    BuildMenus[e].UnitName = unitName;

    // The archive lost the file since the check: the extracted tree has none to edit.
    fixtures::GameFolderBuilder(gameFolder()).archive("menus.ufo", {ArchiveEntry::file("readme.txt", "gone\r\n")});
    const std::map<std::string, std::string> gameNow = fixtures::readTree(gameFolder());
    const std::map<std::string, std::string> workNow = fixtures::readTree(workFolder());
    dialogs.clear();
    w->DropOnSlot(1, w->Image3(0));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // The drop stops before any change and leaves both folders as they were.
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_TRUE(dialogs.last().request.text.contains("holds no file download\\vrnmenus.tdf"))
        << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameNow) << "the game folder changed";
    EXPECT_TRUE(fixtures::readTree(workFolder()) == workNow) << "the work folder changed";
    EXPECT_EQ(w->ScratchUnits[1], 0);
    EXPECT_EQ(w->status()->text(), Ready);
}

} // namespace

// Drops whose edit the game would read otherwise than the check leave the archive as it was,
// with one box: an entry whose values hide those of the entry before it under the same header
// name (taking it out, the game would read the hidden one's place), and a unit whose own file
// holds a block of the name the added one would take. Taking out the hidden one changes
// nothing the game reads, and goes ahead.
TEST_F(EditorTest, DropsTheGameWouldReadOtherwiseChangeNothingAndAreToldInOneBox)
{
    std::vector<ArchiveEntry> units = builderArchive();
    // VRNU4's own file already holds one block, named [MENUENTRY2], on page 3, button 0.
    units.push_back(ArchiveEntry::file("download\\VRNU4.tdf", menuEntryBlock(2, "VRNLAB", 3, 0, "VRNU4")));
    // hidden and shown share the header name [MENUENTRY1]. The game reads shown's values (page 2,
    // button 0) for both, so the tables' place for hidden is one the game never reads.
    const std::string hidden = menuEntryBlock(1, "VRNLAB", 2, 1, "VRNU1");
    const std::string shown = menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU2");
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", units)
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", hidden + shown)});
    ASSERT_TRUE(clickMenu("auto"));
    MoveMenu* w = editor();
    const int vrnu4 = buildmenus::unitNamed(QStringLiteral("VRNU4"));
    ASSERT_GT(vrnu4, 0);
    // This ending is shared by both refusal texts below.
    const std::string reads = ". The game reads the file otherwise than Varnholt's check; edit it by hand.";
    const struct {
        const char* what;
        std::function<void()> drop;
        const char* archive;
        std::string text;
    } cases[] = {
        {"the entry whose values hide the other's, into the scratch area", [&] { w->DropOnSlot(1, w->Image3(0)); },
         "menus.ufo",
         "The archive menus.ufo was not changed: after this edit, in its file download\\vrnmenus.tdf, [MENUENTRY1] "
         "BUTTON would read \"1\" (before: \"0\", of the block taken out)" +
             reads},
        {"a unit onto a free button, its file holding the block name the new one takes",
         [&] {
             w->ScratchUnits[2] = vrnu4;
             // The new block in VRNU4.tdf would take [MENUENTRY2], the name its existing block
             // already has. The game would then read page 2 for that block in place of 3.
             w->DropOnButton(5, w->Image1(2));
         },
         "builder.ufo",
         "The archive builder.ufo was not changed: after this edit, in its file download\\VRNU4.tdf, [MENUENTRY2] MENU "
         "would read \"2\" in place of \"3\": the block added would be one with the block of its name that the game "
         "reads already" +
             reads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());
        dialogs.clear();
        sound.paths.clear();
        c.drop();
        // Each refused drop leaves every file of the game folder byte for byte as it was.
        EXPECT_TRUE(fixtures::readTree(gameFolder()) == before) << "the game folder changed";
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, "Edit refused");
        EXPECT_EQ(dialogs.last().request.text.toStdString(), c.text);
        EXPECT_EQ(w->status()->text(), Ready);
        EXPECT_FALSE(sound.names().contains("success.wav"));
    }
    // Neither refused drop parked a unit in slot 1.
    EXPECT_EQ(slotUnit(w, 1), "");

    // The entry whose values the game never read goes.
    dialogs.clear();
    // Taking out hidden changes nothing the game reads, so the drop goes ahead. The file is left
    // with shown alone, and VRNU1 is parked in slot 1.
    w->DropOnSlot(1, w->Image3(1));
    EXPECT_EQ(menusFile(), shown);
    EXPECT_EQ(slotUnit(w, 1), "VRNU1");
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->status()->text(), Done);
}
