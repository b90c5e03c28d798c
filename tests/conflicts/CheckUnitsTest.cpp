// The conflict check on small tagged work folders: the main window's lists, the digests,
// the check window's run, its yields and progress bars, and the failure path.
#include "support/ConflictTestUtil.h"

#include "FileSizeLimit.h"
#include "conflicts/CheckConflicts.h"
#include "gamedata/GameData.h"
#include "support/GuiTestBase.h"
#include "support/Numbered.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace conflicts;
using namespace gamedata;
using namespace windows;

using conflict_tests::taggedUnit;
using conflict_tests::taggedWeapon;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// Fixture for the check on a small work folder. It puts a main-window link over the test form, so
// the lists and labels that the check fills are the ones that listLines and control read. It seeds
// the map-effect names, and TearDown unloads the check's windows so every test starts with fresh
// ones.
class CheckUnitsTest : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        // DataDigested is static and outlives the check window, so it is zeroed here and in
        // TearDown; each test then counts only the digests its own checks wrote.
        CheckConflicts::DataDigested = 0;
        m_link = std::make_unique<windows::WidgetMainWindowLink>(form(), nullptr, nullptr, form()->linkedControls());
        // installMainWindowLink hands back the link that was in place, and TearDown puts that link
        // back.
        m_previous = windows::installMainWindowLink(m_link.get());
        // MapEffects is filled from index 1 to 8. "crate_blast" is among the names, which lets the
        // crate_blast weapon section in writeWorkFolder stand for a map effect.
        const char* effects[] = {"gasbag",    "shrubburn", "treeburn",  "crate_blast",
                                 "laserblow", "meteor",    "hailstorm", "earthquake"};
        for (int k = 0; k < 8; ++k)
            MapEffects[k + 1] = QString::fromLatin1(effects[k]);
    }
    void TearDown() override
    {
        // Each unload drops a singleton, so the next instance() call builds a new window rather
        // than reusing one from an earlier test.
        for (auto unload : {&CheckConflicts::unload, &AutoCheckProgress::unload, &MiniMe::unload})
            unload();
        // Deletes any objects scheduled with deleteLater now, while this fixture's link is still
        // installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The earlier link is restored before m_link is freed, so the installed link never points
        // at a deleted object.
        windows::installMainWindowLink(m_previous);
        m_link.reset();
        CheckConflicts::DataDigested = 0;
        GuiTestBase::TearDown();
    }

    std::filesystem::path work(const std::string& name) const { return workFolder() / name; }

    // Writes a unit file under UNITS as CRLF lines of an UNITINFO block, tagged with the archive
    // pack.ufo. The Weapon1 line is added only when a weapon is given.
    void unit(const std::string& file, const std::string& unitName, const std::string& side, const std::string& name,
              const std::string& number, const std::string& weapon1 = {})
    {
        std::string body = "[UNITINFO]\r\n{\r\n\tUnitName=" + unitName + ";\r\n\tSide=" + side + ";\r\n\tName=" + name +
                           ";\r\n\tUnitNumber=" + number + ";\r\n";
        if (!weapon1.empty())
            body += "\tWeapon1=" + weapon1 + ";\r\n";
        writeFile(work("UNITS/" + file), taggedUnit(body + "}", "pack.ufo"));
    }
    // sections: "NAME:id:display name", one per weapon
    void weapons(const std::string& file, std::initializer_list<const char*> sections)
    {
        std::string body;
        for (const std::string section : sections) {
            // The fields are split at the first two colons, so the display name may hold further
            // colons. For example, "ARM_GUN:10:Gun" becomes [ARM_GUN] with ID=10 and name=Gun.
            const auto first = section.find(':');
            const auto second = section.find(':', first + 1);
            body += "[" + section.substr(0, first) + "]\r\n{\r\n\tID=" + section.substr(first + 1, second - first - 1) +
                    ";\r\n\tname=" + section.substr(second + 1) + ";\r\n}\r\n";
        }
        writeFile(work("WEAPONS/" + file), taggedWeapon(body, "pack.ufo"));
    }
    // entries: builder, unit, menu, button
    void menu(const std::string& file, std::initializer_list<std::array<const char*, 4>> entries)
    {
        std::string text = "pack.ufo\r\n";
        int k = 0;
        for (const auto& e : entries)
            text += "[MENUENTRY" + std::to_string(++k) + "]\r\nUNITMENU=" + e[0] + ";\r\nUNITNAME=" + e[1] +
                    ";\r\nMENU=" + e[2] + ";\r\nBUTTON=" + e[3] + ";\r\n";
        writeFile(work("DOWNLOAD/" + file), text);
    }

    // The folder of the main test: units 1 x, 2 y, 3 y, 4 x and a builder; a weapon shipped
    // twice, an orphan, a map effect, a shared section name; menus on a built-in button.
    void writeWorkFolder()
    {
        // Alpha and Delta share number 100, and Beta and Gamma share 200, which gives List1's two
        // pairs. Lab alone has 300 and is the builder the menu entries name.
        unit("a.fbi", "ARMALPHA", "ARM", "Alpha", "100", "ARM_GUN");
        unit("b.fbi", "CORBETA", "CORE", "Beta", "200", "core_gun");
        unit("c.fbi", "CORGAMMA", "CORE", "Gamma", "200");
        unit("d.fbi", "ARMDELTA", "ARM", "Delta", "100");
        unit("e.fbi", "ARMLAB", "ARM", "Lab", "300");
        // The ARM_GUN section in w1 and w2 is identical, so only one is kept. ORPHAN appears in w1
        // and w3 with different IDs, which gives the shared section name. Its ID 10 also clashes
        // with ARM_GUN, but no unit names ORPHAN.
        weapons("w1.tdf", {"ARM_GUN:10:Gun", "ORPHAN:10:Nobody"});
        // crate_blast and CORE_GUN share ID 21. Unit Beta names its weapon in lower case as
        // core_gun.
        weapons("w2.tdf", {"ARM_GUN:10:Gun", "crate_blast:21:Crate", "CORE_GUN:21:Core gun"});
        weapons("w3.tdf", {"ORPHAN:40:Other"});
        // Entry 1 takes menu 2 button 0, which a built-in row also holds. Entries 2 and 4 both
        // take menu 5 button 3. Entry 3's builder matches no unit file.
        menu("m.tdf", {{"ARMLAB", "ARMALPHA", "2", "0"},
                       {"ARMLAB", "CORBETA", "5", "3"},
                       {"NOSUCHLAB", "CORBETA", "5", "3"},
                       {"ARMLAB", "CORGAMMA", "5", "3"}});
    }

    // The texts of the three main-window lists, compared as a whole.
    struct Lines {
        QStringList units, weapons, menus;
        bool operator==(const Lines&) const = default;
    };
    // List1 holds unit pairs, List2 weapon pairs and List3 build-menu pairs.
    Lines allLines() { return {listLines("List1"), listLines("List2"), listLines("List3")}; }
    // Collects each item's Qt::UserRole value; the tests compare these with indexes into the
    // conflict tables.
    std::vector<int> itemData(const char* name)
    {
        std::vector<int> data;
        auto* list = control<QListWidget>(QString::fromLatin1(name));
        for (int i = 0; i < list->count(); ++i)
            data.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return data;
    }

private:
    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
    windows::MainWindowLink* m_previous = nullptr;
};

TEST_F(CheckUnitsTest, FillsTheThreeListsAndLaterChecksReadTheDigests)
{
    writeWorkFolder();
    CheckConflicts::instance()->CheckUnits();

    const Lines expected{
        {"ARM Alpha & ARM Delta", "CORE Beta & CORE Gamma"},
        {"CORE_GUN & crate_blast (21)"},
        {"armlab: Menu 2 Button 0(armalpha & armck)", "armlab: Menu 5 Button 3(corbeta & corgamma)"},
    };
    EXPECT_EQ(allLines(), expected);
    // The two unit lines carry indexes 1 and 2 of UnitConflicts.
    EXPECT_EQ(itemData("List1"), (std::vector<int>{1, 2}));
    EXPECT_EQ(itemData("List2"), (std::vector<int>{2})); // pair 1 (the orphan's) is hidden
    // Units are indexed in file order a to e. Pair 1 is therefore Delta (4) with Alpha (1), and
    // pair 2 is Gamma (3) with Beta (2).
    EXPECT_EQ(UnitConflicts[1].A, 4);
    EXPECT_EQ(UnitConflicts[1].B, 1);
    EXPECT_EQ(UnitConflicts[2].A, 3);
    EXPECT_EQ(UnitConflicts[2].B, 2);

    // Weapons are indexed in order: ARM_GUN 1, ORPHAN 2, crate_blast 3, CORE_GUN 4, ORPHAN 5. This
    // is why the name clashes are 2 and 5, and weapon pair 1 (1 with 2) is the hidden orphan pair.
    ASSERT_EQ(NumberOfWeapons, 5); // the second ARM_GUN merged away
    EXPECT_EQ(Weapons[3].Section, "crate_blast");
    EXPECT_EQ(WeaponConflicts[1].A, 1);
    EXPECT_EQ(WeaponConflicts[1].B, 2);
    // The notice label is visible because an orphan pair was hidden from List2.
    EXPECT_FALSE(control<QLabel>("noticelabel")->isHidden());
    EXPECT_EQ(TdfNameClashCount(), 2);
    EXPECT_EQ(TdfNameClashes[1], 2);
    EXPECT_EQ(TdfNameClashes[2], 5);
    EXPECT_FALSE(control<QLabel>("tdf")->isHidden());

    // Three work entries are kept, plus the 263 rows that are present even with an empty work
    // folder.
    ASSERT_EQ(NumberOfBM, 3 + 263); // the entry of an unknown builder is dropped
    // Pair 1 matches work entry 1 (ARMLAB menu 2 button 0) with a built-in row whose unit is
    // armck, which List3 shows as "armalpha & armck".
    const ConflictPair builtIn = BuildMenuConflicts[1];
    EXPECT_EQ(builtIn.A, 1);
    EXPECT_EQ(BuildMenus[builtIn.B].SourceUFO, "Cavedog Unit");
    EXPECT_EQ(BuildMenus[builtIn.B].UnitName, "armck");

    EXPECT_EQ(CheckConflicts::DataDigested, 1);
    // After the check, the work files hold digests: flat key=value lines with no braces or TABs.
    // The weapon digest starts with the archive name and writes the key as Name.
    EXPECT_TRUE(readFile(work("UNITS/a.fbi")).starts_with("UnitName=ARMALPHA;\r\n"));
    EXPECT_EQ(readFile(work("WEAPONS/w3.tdf")), "pack.ufo\r\n[ORPHAN]\r\nID=40;\r\nName=Other;\r\n");

    // A reload reads the digests and finds the same.
    EmptyRecordAndConflictTables();
    CheckConflicts::instance()->CheckUnits();
    EXPECT_EQ(allLines(), expected);
    EXPECT_EQ(NumberOfBM, 3 + 263);
}

// A reload in a run of edits reads again only the work files it is told the run wrote since
// its reload before, and lists what a full check lists: after a unit's number, a weapon's ID
// and a menu entry's button changed, a weapon file removed, a unit file added, and a builder
// renamed (its menu entries, whose file is not named, are then dropped). A file changed
// without being named is taken as the reload before read it.
TEST_F(CheckUnitsTest, AReloadInARunReadsOnlyTheFilesItIsToldOfAndListsWhatAFullCheckLists)
{
    writeWorkFolder();
    CheckConflicts::instance()->CheckUnits(); // the digests
    // Besides the list texts, Tables keeps one record per unit, weapon and menu row. A change to a
    // field that the lists do not show still makes two Tables differ.
    struct Tables {
        Lines lines;
        QStringList records;
        bool operator==(const Tables&) const = default;
    };
    const auto tables = [this] {
        Tables t{allLines(), {}};
        for (int k = 1; k <= NumberOfUnits; ++k)
            t.records << QStringLiteral("unit %1 %2 %3 %4 %5")
                             .arg(Units[k].FileName, Units[k].UnitName)
                             .arg(double(Units[k].UnitNumber))
                             .arg(Units[k].Weapon1)
                             .arg(Units[k].SourceVerified);
        for (int k = 1; k <= NumberOfWeapons; ++k)
            t.records << QStringLiteral("weapon %1 %2 %3 %4")
                             .arg(Weapons[k].FileName, Weapons[k].Section, Weapons[k].Name)
                             .arg(Weapons[k].ID);
        for (int k = 1; k <= NumberOfBM; ++k)
            t.records << QStringLiteral("menu %1 %2 %3 %4 %5 %6")
                             .arg(BuildMenus[k].FileName, BuildMenus[k].UnitMenu, BuildMenus[k].UnitName,
                                  BuildMenus[k].Menu)
                             .arg(BuildMenus[k].Button)
                             .arg(BuildMenus[k].Conflict);
        return t;
    };
    // With nullopt the reload reads every file; with a list it reads again only the files named.
    const auto reloadInRun = [](const std::optional<QStringList>& changed) {
        EmptyRecordAndConflictTables();
        CheckConflicts::instance()->CheckUnitsInRun(changed);
    };
    // The reference for every step: a full check of the files as they now stand.
    const auto fullCheck = [&tables] {
        EmptyRecordAndConflictTables();
        CheckConflicts::instance()->CheckUnits();
        return tables();
    };
    const auto path = [this](const std::string& name) { return QString::fromStdString(work(name).string()); };
    // Only the first occurrence is replaced. The ASSERT stops the step if the text is missing, so
    // a step never silently changes nothing.
    const auto replace = [this](const std::string& name, const std::string& from, const std::string& to) {
        std::string bytes = readFile(work(name));
        ASSERT_NE(bytes.find(from), std::string::npos) << name << ": " << bytes;
        bytes.replace(bytes.find(from), from.size(), to);
        writeFile(work(name), bytes);
    };

    // The steps run in turn on the same folder, so each step sees the changes of the steps before
    // it.
    const struct {
        const char* what;
        std::function<QStringList()> change; // the files changed
    } steps[] = {
        {"a unit's number",
         [&] {
             // Delta moves from 100 to 150, which ends the Alpha and Delta pair.
             replace("UNITS/d.fbi", "UnitNumber=100;", "UnitNumber=150;");
             return QStringList{path("UNITS/d.fbi")};
         }},
        {"a weapon's ID",
         [&] {
             // The first "ID=21;" in w2 is crate_blast's, so the change ends its pair with
             // CORE_GUN.
             replace("WEAPONS/w2.tdf", "ID=21;", "ID=22;");
             return QStringList{path("WEAPONS/w2.tdf")};
         }},
        {"a menu entry's button",
         [&] {
             // Only entry 1 has BUTTON=0, so this moves it off the built-in row.
             replace("DOWNLOAD/m.tdf", "BUTTON=0;", "BUTTON=1;");
             return QStringList{path("DOWNLOAD/m.tdf")};
         }},
        {"a weapon file removed",
         [&] {
             // The removed file is still named, so the in-run reload must drop its ORPHAN section
             // and the name clash.
             std::filesystem::remove(work("WEAPONS/w3.tdf"));
             return QStringList{path("WEAPONS/w3.tdf")};
         }},
        {"a unit file added",
         [&] {
             // The new file is already a digest, and its number 300 matches Lab's.
             writeFile(work("UNITS/f.fbi"),
                       "UnitName=ARMFOX;\r\nSide=ARM;\r\nName=Fox;\r\nDescription=;\r\nUnitNumber=300;\r\n"
                       "SourceUFO=pack.ufo;\r\n");
             return QStringList{path("UNITS/f.fbi")};
         }},
        {"a builder renamed",
         [&] {
             // Entries naming ARMLAB now match no unit, but m.tdf is not named, so the reload must
             // drop them without being told of that file.
             replace("UNITS/e.fbi", "UnitName=ARMLAB;", "UnitName=ARMLAC;");
             return QStringList{path("UNITS/e.fbi")};
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A full reload first, so before holds the folder as it is now; the named reload is then
        // compared with it.
        reloadInRun(std::nullopt); // the run's first reload: every file read and kept
        const Tables before = tables();
        reloadInRun(step.change());
        const Tables inRun = tables();
        // The step must change what is listed, or the comparison with a full check proves nothing.
        EXPECT_NE(inRun, before);
        EXPECT_TRUE(inRun == fullCheck()) << inRun.records.join('|').toStdString();
    }

    reloadInRun(std::nullopt);
    const Tables before = tables();
    replace("UNITS/a.fbi", "UnitNumber=100;", "UnitNumber=175;");
    // a.fbi changed but the list is empty: the in-run reload keeps what it read before, while a
    // full check sees number 175.
    reloadInRun(QStringList{});
    EXPECT_TRUE(tables() == before);
    EXPECT_FALSE(fullCheck() == before);
}

// A reload in a run opens each folder where the reload before found it: a link put in the
// place of one that the run did not write still stops the run there, as at a full check.
TEST_F(CheckUnitsTest, AReloadInARunStopsAtAFolderReplacedByALink)
{
    writeWorkFolder();
    CheckConflicts::instance()->CheckUnits();
    // The first reload of the run reads every file and notes where each folder lies.
    ASSERT_TRUE(CheckConflicts::instance()->CheckUnitsInRun(std::nullopt));
    const std::filesystem::path outside = programFolder() / "outside";
    // WEAPONS is moved out of the work folder and a link to it takes its place. Only d.fbi is then
    // named as written.
    std::filesystem::rename(work("WEAPONS"), outside);
    std::filesystem::create_directory_symlink(outside, work("WEAPONS"));
    dialogs.clear();
    EmptyRecordAndConflictTables();
    EXPECT_FALSE(
        CheckConflicts::instance()->CheckUnitsInRun(QStringList{QString::fromStdString(work("UNITS/d.fbi").string())}));
    // Exactly one message is expected; the texts are joined into the failure output when there are
    // more.
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Work files removed");
    EXPECT_TRUE(dialogs.last().request.text.contains("its subfolder WEAPONS is gone"))
        << dialogs.last().request.text.toStdString();
}

TEST_F(CheckUnitsTest, ShowAllKeepsTheOrphanPairsListed)
{
    writeWorkFolder();
    ShowAllWeaponConflicts = true;
    CheckConflicts::instance()->CheckUnits();
    // With ShowAllWeaponConflicts set, the orphan pair is listed first and the notice label stays
    // hidden.
    EXPECT_EQ(listLines("List2"), (QStringList{"ORPHAN & ARM_GUN (10)", "CORE_GUN & crate_blast (21)"}));
    EXPECT_TRUE(control<QLabel>("noticelabel")->isHidden());
}

TEST_F(CheckUnitsTest, EmptyWorkFolderGivesTheSentinelEverywhere)
{
    CheckConflicts::instance()->CheckUnits();
    const QStringList sentinel{"No conflicts found."};
    EXPECT_EQ(allLines(), (Lines{sentinel, sentinel, sentinel}));
    // The sentinel item of List3 carries 0, which indexes no pair.
    EXPECT_EQ(itemData("List3"), std::vector<int>{0});
    EXPECT_EQ(NumberOfBM, 263); // the game's own rows only
    // The digest counter rises even when there were no files to digest.
    EXPECT_EQ(CheckConflicts::DataDigested, 1);
}

TEST_F(CheckUnitsTest, ManualRunIsStartedAndClosedFromTheWindow)
{
    writeWorkFolder();
    CheckConflicts* window = CheckConflicts::instance();
    EXPECT_EQ(window->windowTitle(), "Parsing Extracted Data");
    EXPECT_EQ(window->Label2()->text(), "Waiting for user input...");

    struct During {
        bool seen = false, busy = false, menus = true, button = true, closed = false;
    } during;
    // The callback runs once showModal shows the window. The queued timer fires at the first event
    // processing during the check, which is its first yield.
    modal.thenDo([&](QWidget*) {
        // Runs at the check's first yield: the window stays, commands are busy.
        QTimer::singleShot(0, [&] {
            during.seen = true;
            during.busy = windows::commandsBusy();
            during.menus = form()->menuBar()->isEnabled();
            during.button = window->Command1()->isEnabled();
            // A close request during the check is refused: the window is still visible afterwards.
            window->close();
            during.closed = !window->isVisible();
        });
        // The click runs the whole check before returning, so the labels and the bar can be read
        // right after it.
        window->Command1()->click();
        EXPECT_EQ(window->Command1()->text(), "Proceed");
        EXPECT_TRUE(window->Command1()->isEnabled());
        EXPECT_EQ(window->Label2()->text(), "Finished parsing data.");
        EXPECT_EQ(window->statusmeter1()->value(), 100);
        EXPECT_EQ(window->Label1()->text(), "N/A for build menu");
        // The second click, on Proceed, ends showModal; after that the commands are free, the
        // menus are enabled and the window is unloaded.
        window->Command1()->click(); // Proceed
    });
    platform::modal().showModal(window);

    EXPECT_TRUE(during.seen);
    EXPECT_TRUE(during.busy);
    EXPECT_FALSE(during.menus);
    EXPECT_FALSE(during.button);
    EXPECT_FALSE(during.closed);
    EXPECT_FALSE(windows::commandsBusy());
    EXPECT_TRUE(form()->menuBar()->isEnabled());
    EXPECT_FALSE(CheckConflicts::isLoaded());
    EXPECT_EQ(CheckConflicts::DataDigested, 1); // outlives the window
    EXPECT_EQ(listLines("List1"), (QStringList{"ARM Alpha & ARM Delta", "CORE Beta & CORE Gamma"}));
}

TEST_F(CheckUnitsTest, AutomaticRunsMoveTheirBarsAndFixingNeverYields)
{
    // 30 unit files, 5 weapon files and one menu file: 36 files in all.
    for (int k = 0; k < 30; ++k)
        unit(numbered("u", 100 + k, ".fbi"), numbered("U", k), "ARM", "N", std::to_string(k + 1));
    for (int k = 0; k < 5; ++k)
        weapons(numbered("w", k, ".tdf"), {"W:1:x"});
    menu("m.tdf", {{"U1", "U2", "2", "1"}});
    Automatic = 1;
    AutoFixing = 1;
    MiniMe::instance()->show();

    bool fired = false;
    // The timer can fire only if the check processes events, so it detects a yield.
    QTimer::singleShot(0, [&] { fired = true; });
    CheckConflicts::instance()->CheckUnits();
    EXPECT_FALSE(fired); // no yield while fixing
    EXPECT_FALSE(CheckConflicts::instance()->isVisible());
    // 36 files: the automatic bar last moved at file 30 (30 / 36), MiniMe's too (x 84 + 16).
    EXPECT_EQ(AutoCheckProgress::instance()->ccrpProgressBar2()->value(), 83);
    // Worked through: 30 / 36 is about 83.3, giving 83 on the automatic bar, and 83.3% of 84 plus
    // 16 gives 86 on MiniMe's.
    EXPECT_EQ(MiniMe::instance()->bar1()->value(), 86);
    // The timer was only delayed and not lost: it fires once events are processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);

    AutoFixing = 0;
    fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EmptyRecordAndConflictTables();
    // Without fixing the check yields, so the timer fires before CheckUnits returns.
    CheckConflicts::instance()->CheckUnits();
    EXPECT_TRUE(fired);
}

// A fault of the check's own (here a disk too full for a digest) ends the program through
// the report; a link that something else put into the work folder does not (CheckChainTest).
TEST_F(CheckUnitsTest, ADigestThatCannotBeWrittenEndsTheProgramThroughTheReport)
{
    unit("a.fbi", "ARMALPHA", "ARM", "Alpha", "100");
    // Its digest takes more than the disk has room for; the report takes less.
    unit("b.fbi", "ARMBETA", "ARM", std::string(64 * 1024, 'b'), "200");
    weapons("w.tdf", {"W:1:x"});

    {
        // The limit holds only inside this block, so the report written afterwards fits.
        const fixtures::FileSizeLimit full(32 * 1024);
        // The test terminator throws EndedAtOnce where the program would end, and records the exit
        // code.
        EXPECT_THROW(CheckConflicts::instance()->CheckUnits(), platform::EndedAtOnce);
    }
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{1});
    EXPECT_FALSE(windows::commandsBusy());
    // The check is no longer running, and no digest counted as written.
    EXPECT_FALSE(CheckConflicts::instance()->checking());
    EXPECT_EQ(CheckConflicts::DataDigested, 0);

    const std::string report = readFile(programFolder() / "debugreport.txt");
    // i is the file counter (2, at b.fbi), and unitnum is b.fbi's number. The unit block ends up
    // empty, with the weapon block header right after it.
    for (const char* part : {"Code: 2\r\n", "UNITS/b.fbi: File too large\r\n", "NumberOfUnits = 1\r\n", "i= 2\r\n",
                             "L2C= Parsing unit data...\r\n", "unitnum= 200\r\n", "ApocalypseNOWdamit= 0\r\n",
                             "------begin unit------\r\n------begin weapon------\r\n"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
    // The report opens exactly one mailto address.
    ASSERT_EQ(launcher.addresses.size(), 1u);
    EXPECT_TRUE(launcher.addresses[0].startsWith("mailto:vrnh@gildfern.example?subject="));
    EXPECT_TRUE(dialogs.last().request.text.startsWith("ERROR FOUND: Your email program should now be running"));
}

} // namespace

TEST_F(CheckUnitsTest, CheckWindowShowsEachUnitNumberInGeneralForm)
{
    unit("a.fbi", "ARMALPHA", "ARM", "Alpha", "12345678");
    CheckConflicts* window = CheckConflicts::instance();
    QStringList shown;
    modal.thenDo([&](QWidget*) {
        // Read at every yield of the check, while the unit's number is on show.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString text = window->Label3()->text();
            if (!text.isEmpty() && !shown.contains(text))
                shown << text;
        });
        watch.start(0);
        window->Command1()->click();
        window->Command1()->click(); // Proceed
    });
    platform::modal().showModal(window);
    // 12345678 is shown in general form with seven significant digits.
    EXPECT_TRUE(shown.contains("1.234568E+07")) << shown.join('|').toStdString();
}
