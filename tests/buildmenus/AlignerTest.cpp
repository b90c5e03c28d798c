// The build-menu aligner on a game folder with gaps in several builders' menus.
#include "support/ChainTestBase.h"
#include "support/FailedSwapBack.h"
#include "support/FixingTestBase.h"
#include "support/FullWorkCopies.h"

#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"
#include "buildmenus/BMAligner.h"
#include "buildmenus/Lookups.h"
#include "gamedata/BuiltinLists.h"
#include "support/BuildMenusTestBase.h"
#include "windows/ProgressBar.h"

#include <QCheckBox>

#include <set>
#include <tuple>

using namespace buildmenus;
using namespace gamedata;
using namespace windows;

namespace {

using fixtures::ArchiveEntry;
using namespace fixing_tests;

// The single line List3 holds after a check that finds no clashing entries. The aligner tests
// require it before a run, because a listed conflict makes the run refuse, as
// ListedConflictsRefuseTheRunAndCancelGivesTheMainWindowBack shows.
const QString NoConflicts = QStringLiteral("No conflicts found.");

using Place = std::tuple<QString, QString, QString, int>; // builder, unit, menu, button

// Collects every build-menu record whose SourceUFO is the given archive, as (UnitMenu, UnitName,
// Menu, Button). The tables hold builder and unit names in lower case, so expectations are written
// as "vrnlab". Being a set, the result ignores record order, and two records with the same place
// collapse into one.
std::set<Place> placesFrom(const QString& archive)
{
    std::set<Place> places;
    // The build-menu table is indexed from 1 to NumberOfBM inclusive.
    for (int k = 1; k <= NumberOfBM; ++k)
        if (BuildMenus[k].SourceUFO == archive)
            places.insert({BuildMenus[k].UnitMenu, BuildMenus[k].UnitName, BuildMenus[k].Menu, BuildMenus[k].Button});
    return places;
}

class AlignerTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        // Unloading before the base set-up is done means BMAligner::instance() in each test makes
        // a fresh window, not one left over from an earlier test.
        BMAligner::unload();
        FillOfficialArchives();
        settings.values["Precache"] = "No";
        // With this box unchecked, VRNLB2's entry in cavedog.ufo must stay on (3,0).
        // EveryMovableEntryEndsAtItsBuildersFirstFreePlaces depends on that.
        Preferences::instance()->editcavedog()->setChecked(false);
    }
    void TearDown() override
    {
        // The aligner is unloaded before the base tear-down, so no window outlives the game folder
        // it read.
        BMAligner::unload();
        ChainTestBase::TearDown();
    }

    // Builders VRNLAB and VRNLB2 (and the game's ARMLAB, whose menus are built in); units
    // VRNU1 to VRNU8.
    void gameWith(const std::string& menus, const std::string& protectedMenus)
    {
        // The builders get unit numbers 900, 899 and 898, and VRNU i gets 900 + i, so no two units
        // share a number.
        std::vector<ArchiveEntry> units{ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900)),
                                        ArchiveEntry::file("units\\vrnlb2.fbi", menuUnitFile("VRNLB2", 899)),
                                        ArchiveEntry::file("units\\armlab.fbi", menuUnitFile("ARMLAB", 898))};
        for (int i = 1; i <= 8; ++i)
            units.push_back(ArchiveEntry::file("units\\vrnu" + std::to_string(i) + ".fbi",
                                               menuUnitFile("VRNU" + std::to_string(i), 900 + i)));
        // menus.ufo holds the movable entries and cavedog.ufo the protected ones. builder.ufo only
        // defines the units.
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("builder.ufo", units)
            .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", menus)})
            .archive("cavedog.ufo", {ArchiveEntry::file("download\\old.tdf", protectedMenus)});
        // The "auto" check loads the tables the aligner works from. Clearing dialogs and modal
        // afterwards leaves only what the aligner itself shows for the assertions.
        ASSERT_TRUE(clickMenu("auto"));
        dialogs.clear();
        modal.clear();
    }
};

// Starting places are VRNLAB (2,0) (2,2) (3,1) (2,5), VRNLB2 (5,2) plus its protected (3,0), and
// ARMLAB (8,5).
TEST_F(AlignerTest, EveryMovableEntryEndsAtItsBuildersFirstFreePlaces)
{
    // VRNLAB: (2,0), a gap, (2,2), then (3,1) and (2,5) is taken too.
    // VRNLB2: its protected entry on (3,0) stays; the other one goes to (2,0).
    // ARMLAB: the game's own rows stay; the add-on's entry goes to the first place they leave.
    const std::string menus = menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 2, 2, "VRNU2") +
                              menuEntryBlock(3, "VRNLAB", 3, 1, "VRNU3") + menuEntryBlock(4, "VRNLB2", 5, 2, "VRNU4") +
                              menuEntryBlock(5, "VRNLAB", 2, 5, "VRNU5") + menuEntryBlock(6, "ARMLAB", 8, 5, "VRNU6");
    // The second argument goes into cavedog.ufo, so VRNU7 on VRNLB2's (3,0) is the protected
    // entry.
    gameWith(menus, menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    // A conflict would make the run refuse, so the test stops here unless the check is clean.
    ASSERT_EQ(listLines("List3"), QStringList{NoConflicts});
    // ARMLAB's built-in rows are kept so the test can find the place its add-on entry should
    // reach, and can check afterwards that those rows did not move.
    const std::set<Place> builtInBefore = placesFrom(buildmenus::BuiltInArchive);
    ASSERT_FALSE(builtInBefore.empty());
    // ARMLAB's first place the game's rows leave free.
    QString armMenu;
    // -1 means no free place has been found yet. Both loops stop as soon as the value becomes 0 or
    // more.
    int armButton = -1;
    // Scans pages 2 to 8 and buttons 0 to 5, page by page, for the first place that no built-in
    // armlab row takes. That place is where VRNU6 is expected to end up.
    for (int m = 2; m <= 8 && armButton < 0; ++m)
        for (int b = 0; b <= 5 && armButton < 0; ++b) {
            bool taken = false;
            for (const Place& p : builtInBefore)
                taken = taken ||
                        (std::get<0>(p) == "armlab" && std::get<2>(p) == QString::number(m) && std::get<3>(p) == b);
            if (!taken) {
                armMenu = QString::number(m);
                armButton = b;
            }
        }
    ASSERT_GE(armButton, 0);

    // The mini progress bar is switched on before the run. The next assertions show that the run
    // hands the stored choice back as it was.
    settings.values["No Mini Progress Bar"] = "0";
    Preferences::instance()->noMiniProg()->setChecked(false);
    BMAligner* w = BMAligner::instance();
    w->Command1()->click();
    EXPECT_FALSE(Preferences::instance()->noMiniProg()->isChecked()) << "the stored choice is back";
    EXPECT_EQ(w->Command1()->text(), "Done");
    EXPECT_TRUE(w->Command1()->isEnabled());
    EXPECT_FALSE(w->Command2()->isEnabled());
    // The bar's value equals its maximum, so the run went to its end.
    EXPECT_EQ(w->ccrpProgressBar1()->maximum(), 5 * 7);
    EXPECT_EQ(w->ccrpProgressBar1()->value(), 5 * 7);

    // VRNLAB's four entries fill buttons 0 to 3 of page 2. VRNU3 takes (2,2) and VRNU5 takes
    // (2,3), even though VRNU5 started on page 2 and VRNU3 on page 3. VRNLB2's VRNU4 comes down
    // from (5,2) to (2,0), which its protected entry on page 3 leaves free.
    const std::set<Place> expected = {
        {"vrnlab", "vrnu1", "2", 0}, {"vrnlab", "vrnu2", "2", 1}, {"vrnlab", "vrnu3", "2", 2},
        {"vrnlab", "vrnu5", "2", 3}, {"vrnlb2", "vrnu4", "2", 0}, {"armlab", "vrnu6", armMenu, armButton},
    };
    EXPECT_EQ(placesFrom("menus.ufo"), expected);
    // The protected entry is still on (3,0), and the built-in rows are as they were.
    EXPECT_EQ(placesFrom("cavedog.ufo"), (std::set<Place>{{"vrnlb2", "vrnu7", "3", 0}}));
    EXPECT_EQ(placesFrom(buildmenus::BuiltInArchive), builtInBefore);
    // Read back from the archive, not only the tables.
    const std::optional<std::string> file = archiveEntry(gameFolder() / "menus.ufo", "download\\vrnmenus.tdf");
    ASSERT_TRUE(file);
    // Block 5 as written in the archive now carries page 2, button 3. This checks the file's bytes
    // and not only the reloaded tables.
    EXPECT_NE(file->find(menuEntryBlock(5, "VRNLAB", 2, 3, "VRNU5")), std::string::npos) << *file;
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();

    // "Done" gives the main window back and closes.
    form()->setEnabled(false);
    w->Command1()->click();
    EXPECT_TRUE(form()->isEnabled());
    // The window is removed through a deferred delete. Posted deletions have to be processed
    // before isLoaded can report false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(BMAligner::isLoaded());
}

// Two moves in one archive: its backup is the archive as it was before the run, not as the
// first move left it.
TEST_F(AlignerTest, AnArchiveMovedInTwiceIsBackedUpAsItWasBeforeTheRun)
{
    // Backups are on, so the run writes menus.ufo.bak, which the test compares with the archive as
    // it was before the run.
    Preferences::instance()->makebackups()->setChecked(true);
    // The two moves go from (2,2) to (2,0) and from (3,1) to (2,1), and both edit menus.ufo.
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 2, "VRNU1") + menuEntryBlock(2, "VRNLAB", 3, 1, "VRNU2"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    // The raw bytes are read before the run. The backup must equal these bytes and not the archive
    // as it stood after the first move.
    const std::string before = fixtures::readFile(gameFolder() / "menus.ufo");

    BMAligner::instance()->Command1()->click();

    EXPECT_EQ(placesFrom("menus.ufo"), (std::set<Place>{{"vrnlab", "vrnu1", "2", 0}, {"vrnlab", "vrnu2", "2", 1}}));
    EXPECT_TRUE(fixtures::readFile(gameFolder() / "menus.ufo.bak") == before);
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// Over a full work folder every move's work copy fails to be written: one box at the end of
// the run says so, not one box per move.
TEST_F(AlignerTest, WorkFilesNotWrittenAreToldInOneBoxAtTheEnd)
{
    // Three of the four entries move: (2,2) to (2,1), (2,4) to (2,2) and (3,1) to (2,3). (2,0)
    // stays.
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 2, 2, "VRNU2") +
                 menuEntryBlock(3, "VRNLAB", 2, 4, "VRNU3") + menuEntryBlock(4, "VRNLAB", 3, 1, "VRNU4"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    BMAligner* w = BMAligner::instance();
    {
        // Work copies cannot be written while this object lives. The inner block ends it right
        // after the run.
        const chain_tests::FullWorkCopies full;
        w->Command1()->click();
    }

    // Three moves, each read back from the tables that the reload made.
    EXPECT_EQ(placesFrom("menus.ufo"), (std::set<Place>{{"vrnlab", "vrnu1", "2", 0},
                                                        {"vrnlab", "vrnu2", "2", 1},
                                                        {"vrnlab", "vrnu3", "2", 2},
                                                        {"vrnlab", "vrnu4", "2", 3}}));
    const std::optional<std::string> file = archiveEntry(gameFolder() / "menus.ufo", "download\\vrnmenus.tdf");
    ASSERT_TRUE(file);
    EXPECT_NE(file->find(menuEntryBlock(4, "VRNLAB", 2, 3, "VRNU4")), std::string::npos) << *file;
    // The three failed work copies make one message, not one per move.
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Work files not updated");
    const QString text = dialogs.last().request.text;
    EXPECT_TRUE(text.startsWith("The Build Menu Aligner changed 1 archive whose work files could not all be brought "
                                "up to date: menus.ufo.\rIts new work files could not be written (cannot write "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("The lists show this archive as it is now all the same: Varnholt keeps the new content "
                              "of these files in memory while it runs."))
        << text.toStdString();
    // The run still reaches its end even though every work copy failed.
    EXPECT_EQ(w->Command1()->text(), "Done");
}

// As the run writes the archive it moved entries in, the new archive stands without being done:
// its box is the one box, and no success is claimed.
TEST_F(AlignerTest, AWriteWhoseNewArchiveStandsWithoutBeingDoneIsItsOneBox)
{
    // The sabotage needs a file system that can swap two names. Where it cannot, the case cannot
    // be set up at all.
    if (!chain_tests::FailedSwapBack::possibleIn(gameFolder()))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 2, 2, "VRNU2") +
                 menuEntryBlock(3, "VRNLAB", 2, 4, "VRNU3") + menuEntryBlock(4, "VRNLAB", 3, 1, "VRNU4"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    BMAligner* w = BMAligner::instance();
    // Kept alive through the click, the object makes the archive's write end with the new archive
    // in place while the step after it fails.
    chain_tests::FailedSwapBack sabotage(gameFolder());
    w->Command1()->click();

    // This asserts that the sabotage really fired, so the single box below comes from it.
    ASSERT_TRUE(sabotage.replaced);
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Archive replaced, another file kept");
    // No success sound is played for a write that did not finish.
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_EQ(w->Command1()->text(), "Done");
}

TEST_F(AlignerTest, ListedConflictsRefuseTheRunAndCancelGivesTheMainWindowBack)
{
    // VRNU1 and VRNU2 both claim VRNLAB's (2,0). That is the conflict the check lists.
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 2, 0, "VRNU2") +
                 menuEntryBlock(3, "VRNLAB", 4, 4, "VRNU3"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    // The check shows one line for this conflict, and that line is not the no-conflict text.
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{NoConflicts});
    const std::set<Place> before = placesFrom("menus.ufo");

    BMAligner* w = BMAligner::instance();
    w->Command1()->click();
    // Beginning a run with conflicts listed shows an error dialog last and leaves both buttons
    // usable and the label on "Begin".
    ASSERT_GE(modal.shownNames().size(), 1);
    EXPECT_EQ(modal.shownNames().back(), "ErrorDialog");
    // The main form stays disabled while the aligner window is open, even after the refused run.
    EXPECT_FALSE(form()->isEnabled());
    EXPECT_TRUE(w->Command1()->isEnabled());
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_EQ(w->Command1()->text(), "Begin");
    EXPECT_EQ(placesFrom("menus.ufo"), before);

    // The close box acts as Cancel.
    w->close();
    EXPECT_TRUE(form()->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(BMAligner::isLoaded());
}

// A page given as "4.5" or as "256" is no whole page the grid can hold. Such entries are neither
// counted as taking a place nor rewritten.
TEST_F(AlignerTest, MenusThatAreNoWholePageStayWhereTheyAre)
{
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 4, 3, "VRNU2") +
                 menuEntryBlock(3, "VRNLAB", 6, 1, "VRNU3"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    // Pages as another reader could leave them: a fraction and one past a byte.
    for (int k = 1; k <= NumberOfBM; ++k) {
        // The tables are changed after the check, as another reader of the file could leave them.
        // The archive still holds pages 4 and 6.
        if (BuildMenus[k].UnitName == "vrnu2")
            BuildMenus[k].Menu = QStringLiteral("4.5");
        if (BuildMenus[k].UnitName == "vrnu3")
            BuildMenus[k].Menu = QStringLiteral("256");
    }
    BMAligner* w = BMAligner::instance();
    w->ReloadInfo(QStringLiteral("VRNLAB"));
    // Only VRNU1's (2,0) is counted as occupied. The other two pages are skipped.
    EXPECT_EQ(std::count(w->MenuOccupied.begin(), w->MenuOccupied.end(), 1), 1);
    for (const char* unit : {"vrnu2", "vrnu3"}) {
        for (int k = 1; k <= NumberOfBM; ++k) {
            if (BuildMenus[k].UnitName != QLatin1String(unit))
                continue;
            // The archive's bytes are read again for each unit, so each ModifyMenu call is
            // compared with the file as it was just before that call.
            const std::string before = fixtures::readFile(gameFolder() / "menus.ufo");
            // ModifyMenu gets a copy of the loop index, so whatever it does with its argument, the
            // loop stays on this record.
            int record = k;
            w->ModifyMenu(record);
            EXPECT_EQ(fixtures::readFile(gameFolder() / "menus.ufo"), before) << unit;
            break;
        }
    }
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(AlignerTest, ABuildersGridFollowsTheTablesOutsideARun)
{
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 3, 4, "VRNU2") +
                 menuEntryBlock(3, "VRNLB2", 2, 1, "VRNU3"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    BMAligner* w = BMAligner::instance();
    // Gives the occupied cells of the grid, numbered (page - 2) * 6 + button. For example,
    // VRNLAB's (3,4) becomes 6 + 4 = 10.
    const auto taken = [w] {
        std::set<int> places;
        for (std::size_t i = 0; i < w->MenuOccupied.size(); ++i)
            if (w->MenuOccupied[i])
                places.insert(int(i));
        return places;
    };
    // Builders are named without regard to case; one without entries has an empty grid.
    w->ReloadInfo(QStringLiteral("vrnLAB"));
    // "vrnLAB" finds VRNLAB's entries (2,0) and (3,4), cells 0 and 10.
    EXPECT_EQ(taken(), (std::set<int>{0, 6 + 4}));
    w->ReloadInfo(QStringLiteral("VRNLB2"));
    // VRNLB2's cells include the protected entry on (3,0), cell 6, next to its own (2,1), cell 1.
    EXPECT_EQ(taken(), (std::set<int>{1, 6 + 0}));
    // VRNU1 is a unit but builds nothing, so its grid is empty.
    w->ReloadInfo(QStringLiteral("VRNU1"));
    EXPECT_EQ(taken(), std::set<int>{});
    // A change of the tables shows at the next call.
    for (int k = 1; k <= NumberOfBM; ++k)
        if (BuildMenus[k].UnitName == "vrnu2")
            BuildMenus[k].Button = 5;
    w->ReloadInfo(QStringLiteral("VRNLAB"));
    EXPECT_EQ(taken(), (std::set<int>{0, 6 + 5}));
}

} // namespace

namespace {

TEST_F(AlignerTest, WhileItRunsItsCloseBoxAndCancelDoNothing)
{
    // One move only, from (2,2) to (2,1). The probe below therefore sees a single pack step.
    gameWith(menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1") + menuEntryBlock(2, "VRNLAB", 2, 2, "VRNU2"),
             menuEntryBlock(1, "VRNLB2", 3, 0, "VRNU7"));
    BMAligner* w = BMAligner::instance();
    w->show();
    int tries = 0;
    // The probe is called at each step of an archive edit. At the pack step the run is under way,
    // and there the close box and CancelAligner are tried.
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != archive::EditStep::Pack)
            return;
        ++tries;
        w->close();
        w->CancelAligner();
        // The window is still loaded and visible right after both attempts, while the edit goes
        // on.
        EXPECT_TRUE(BMAligner::isLoaded());
        EXPECT_TRUE(w->isVisible());
    });
    w->Command1()->click();
    // The probe is cleared so no later edit in this process calls into this test's lambda.
    archive::setEditStepProbe({});
    // Exactly one pack step shows that the attempts neither stopped nor repeated the move.
    EXPECT_EQ(tries, 1) << "one move: (2,2) to (2,1)";
    EXPECT_EQ(w->Command1()->text(), "Done");
}

} // namespace

// Moves the game would read otherwise than the check (an entry under the header name of a
// later one, whose values the game reads for both) leave their archives as they were and are
// told in one box at the end of the run, however often the passes try them.
TEST_F(AlignerTest, MovesTheGameWouldReadOtherwiseAreToldInOneBoxAtTheEnd)
{
    // Only VRNLAB and VRNU1 to VRNU4 are needed. No protected archive is made here.
    std::vector<ArchiveEntry> units{ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900))};
    for (int i = 1; i <= 4; ++i)
        units.push_back(ArchiveEntry::file("units\\vrnu" + std::to_string(i) + ".fbi",
                                           menuUnitFile("VRNU" + std::to_string(i), 900 + i)));
    // Both files hold two blocks named [MENUENTRY1]. The later block's values are the ones the
    // game reads for that header, while the tables list both entries.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", units)
        .archive("a.ufo", {ArchiveEntry::file("download\\a.tdf", menuEntryBlock(1, "VRNLAB", 3, 0, "VRNU1") +
                                                                     menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU2"))})
        .archive("b.ufo", {ArchiveEntry::file("download\\b.tdf", menuEntryBlock(1, "VRNLAB", 4, 0, "VRNU3") +
                                                                     menuEntryBlock(1, "VRNLAB", 2, 1, "VRNU4"))});
    ASSERT_TRUE(clickMenu("auto"));
    // The check finds no conflict, so the aligner runs and tries the moves.
    ASSERT_EQ(listLines("List3"), QStringList{NoConflicts});
    // The raw archives are read before the run. Refused edits must leave them byte for byte the
    // same.
    const std::string a = fixtures::readFile(game("a.ufo"));
    const std::string b = fixtures::readFile(game("b.ufo"));
    dialogs.clear();
    modal.clear();
    // Old sounds are cleared so the success-sound check below sees only this run.
    sound.paths.clear();

    BMAligner* w = BMAligner::instance();
    w->Command1()->click();

    EXPECT_EQ(fixtures::readFile(game("a.ufo")), a);
    EXPECT_EQ(fixtures::readFile(game("b.ufo")), b);
    // The tables still show a.ufo's entries where they were before the run, since neither edit
    // went ahead.
    EXPECT_EQ(placesFrom("a.ufo"), (std::set<Place>{{"vrnlab", "vrnu1", "3", 0}, {"vrnlab", "vrnu2", "2", 0}}));
    // One box names both archives, however many times the run's passes tried them.
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Edits refused");
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              "The Build Menu Aligner left 2 archives unchanged, because the game would not read the edited file as "
              "meant (it reads the file otherwise than Varnholt's check; edit it by hand):\r"
              "a.ufo: after this edit, in its file download\\a.tdf, [MENUENTRY1] BUTTON would read \"0\" (before: "
              "\"0\"), not \"2\"\r"
              "b.ufo: after this edit, in its file download\\b.tdf, [MENUENTRY1] BUTTON would read \"1\" (before: "
              "\"1\"), not \"2\"");
    // No success sound is played when every edit was refused.
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_EQ(w->Command1()->text(), "Done");
}
