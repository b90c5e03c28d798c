// The automatic fixer's run over three lists whose clicks the test plays: its phases and
// passes, when a pass counts as a change, when a phase ends, what it says is left, the
// sounds, the bar, and closing the window; and a run over a game folder checked as a user
// does it.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"
#include "support/FullWorkCopies.h"
#include "support/Records.h"

#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"
#include "conflicts/CheckPhases.h"
#include "conflicts/ConflictScans.h"
#include "fixing/AutoFixer.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/FixPipeline.h"
#include "gamedata/BuiltinLists.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"

#include <QFileInfo>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;

class AutoFixerTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        Preferences::instance()->soundsyes()->setChecked(true);
        mainWindow = std::make_unique<QWidget>();
        for (auto& list : lists) {
            list = new QListWidget(mainWindow.get());
            fill(list, {});
        }
        mainWindow->setEnabled(false);
        AutoFixing = 1;
    }
    void TearDown() override
    {
        AutoFixer::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mainWindow.reset();
        AutoFixing = 0;
        WeaponIDsExhausted = false;
        FixingTest::TearDown();
    }

    // Lines "pair <n>" with item data n; none: the sentinel.
    static void fill(QListWidget* list, const QList<int>& pairs)
    {
        list->clear();
        if (pairs.isEmpty())
            list->addItem(conflicts::noConflictsLine());
        for (int n : pairs) {
            auto* line = new QListWidgetItem(QStringLiteral("pair %1").arg(n), list);
            line->setData(Qt::UserRole, n);
        }
    }

    // What a click on a line of list i does; the clicked lines are recorded.
    void onClick(int i, std::function<void(QListWidget*, int row)> fix)
    {
        QListWidget* list = lists[i];
        windows::onLineClick(list, [this, list, i, fix] {
            clicked << QStringLiteral("%1:%2").arg(i + 1).arg(list->currentItem()->text());
            fix(list, list->currentRow());
        });
    }

    AutoFixer* fixer()
    {
        AutoFixer* window = AutoFixer::instance();
        window->showFor(mainWindow.get(), lists[0], lists[1], lists[2]);
        return window;
    }

    // A fix that works: the clicked pair goes, the rest are numbered afresh from 1.
    static void fixIt(QListWidget* list, int row)
    {
        const int left = list->count() - 1;
        QList<int> pairs;
        for (int n = 1; n <= left; ++n)
            pairs << n;
        Q_UNUSED(row);
        fill(list, pairs);
    }

    QList<QColor> marks(AutoFixer* w) const
    {
        return {w->Label1()->palette().color(QPalette::WindowText), w->Label2()->palette().color(QPalette::WindowText),
                w->Label3()->palette().color(QPalette::WindowText)};
    }

    std::unique_ptr<QWidget> mainWindow;
    QListWidget* lists[3] = {};
    QStringList clicked;
};

const QString Protected = QStringLiteral(
    "with both sides in the game's own archives, which are changed only while \"Allow edit of Cavedog files\" is on");
const QString MenusProtected =
    QStringLiteral("with each side built into the game or in one of its own archives, which are changed only while "
                   "\"Allow edit of Cavedog files\" is on");

TEST_F(AutoFixerTest, DesignState)
{
    AutoFixer* w = fixer();
    EXPECT_EQ(w->windowTitle(), "Auto Fixing Progress");
    EXPECT_EQ(w->Command2()->text(), "&Begin");
    EXPECT_TRUE(w->Command2()->isDefault());
    EXPECT_EQ(w->statusthingy()->text(), "NOTE: You cannot stop Auto Fixing.");
    EXPECT_TRUE(w->someTEXT()->text().startsWith("Auto Fixing will make Varnholt automatically fix any conflicts"));
    for (QLabel* label : {w->Label1(), w->Label2(), w->Label3()})
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Red);
    EXPECT_EQ((QStringList{w->Label1()->text(), w->Label2()->text(), w->Label3()->text()}),
              (QStringList{"Units", "Weapons", "Menus"}));
    for (QListWidget* shadow : {w->List1(), w->List2(), w->List3()}) {
        EXPECT_TRUE(shadow->isHidden());
        EXPECT_EQ(shadow->count(), 0);
    }
    for (const char* frame : {"Frame2", "Frame3", "Frame4", "Frame5", "Frame6"})
        EXPECT_TRUE(w->findChild<QGroupBox*>(frame)) << frame;
    EXPECT_EQ(w->findChild<QGroupBox*>("Frame6")->title(), QString::fromUtf8("Auto Fixing Progress-O-Meter\u2122"));
    // Its own window: it takes input while the main window is disabled.
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(AutoFixerTest, PhasesRunInTurnAndPassesFollowThePairNumbers)
{
    fill(lists[0], {1, 2, 3, 4});
    fill(lists[2], {1});
    for (int i = 0; i < 3; ++i)
        onClick(i, fixIt);
    AutoFixer* w = fixer();
    w->Command2()->click();

    // Pass 1 selects the lines numbered 1, 2 of the shrinking list (3 and 4 are gone by
    // then); pass 2 the rest. The empty weapon list is skipped.
    EXPECT_EQ(clicked, (QStringList{"1:pair 1", "1:pair 2", "1:pair 1", "1:pair 1", "3:pair 1"}));
    for (QListWidget* list : lists)
        EXPECT_EQ(list->item(0)->text(), conflicts::noConflictsLine());
    EXPECT_EQ(marks(w), (QList<QColor>{Green, Green, Green}));
    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing completed!");
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_EQ(w->Progress()->maximum(), 6);
    EXPECT_EQ(w->Progress()->value(), 6);
    // Still fixing until the user closes the run.
    EXPECT_EQ(AutoFixing, 1);
    EXPECT_FALSE(mainWindow->isEnabled());
}

TEST_F(AutoFixerTest, AChangeAnywhereInTheListStartsAnotherPass)
{
    // The first fix only renames its line (a change two characters of each line would not
    // show); the list never empties.
    fill(lists[0], {1, 2});
    int fixes = 0;
    onClick(0, [&](QListWidget* list, int row) {
        if (fixes++ == 0)
            list->item(row)->setText(list->item(row)->text() + QStringLiteral(" (moved)"));
    });
    fixer()->Command2()->click();
    EXPECT_EQ(clicked, (QStringList{"1:pair 1", "1:pair 2", "1:pair 1 (moved)", "1:pair 2"}));
}

TEST_F(AutoFixerTest, APhaseThatChangesForEverEndsAfterItsMostPasses)
{
    // Every fix makes a new conflict in place of the old one.
    fill(lists[2], {1});
    int fixes = 0;
    onClick(2, [&](QListWidget* list, int row) { list->item(row)->setText(QStringLiteral("new %1").arg(++fixes)); });
    AutoFixer* w = fixer();
    w->Command2()->click();
    EXPECT_EQ(fixes, 1 + AutoFixer::ExtraPasses);
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_EQ(marks(w), (QList<QColor>{Green, Green, Red}));
    EXPECT_EQ(dialogs.texts(), QStringList{"Auto Fixing could not fix every conflict; 1 is still listed:\r"
                                           "1 build menu conflict: 1 that fixing did not remove."});
}

TEST_F(AutoFixerTest, AConflictNothingCanFixEndsItsPhaseAfterOnePass)
{
    fill(lists[0], {1});
    fill(lists[1], {1, 2});
    onClick(0, [](QListWidget*, int) {});
    onClick(1, fixIt);
    WeaponIDsExhausted = true; // no weapon ID is free: the weapon phase selects nothing
    AutoFixer* w = fixer();
    w->Command2()->click();
    EXPECT_EQ(clicked, QStringList{"1:pair 1"});
    EXPECT_EQ(lists[0]->count(), 1);
    EXPECT_EQ(lists[1]->count(), 2);

    // One box at the end says what is left and why; the marks show the same.
    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing finished; some conflicts are left.");
    EXPECT_EQ(marks(w), (QList<QColor>{Red, Red, Green}));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Auto Fixing");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Warning);
    EXPECT_EQ(dialogs.last().request.text, "Auto Fixing could not fix every conflict; 3 are still listed:\r"
                                           "1 unit number conflict: 1 that fixing did not remove.\r"
                                           "2 weapon ID conflicts: 2 for which no weapon ID from 1 to 255 is free.");
    EXPECT_EQ(w->Command2()->text(), "Done");
}

// What keeps a pair listed, as the conflict dialogs decide which side they may change: the
// sides of each pair are records of the tables, and no click changes anything.
TEST_F(AutoFixerTest, EveryLeftConflictIsCountedUnderWhyItStayed)
{
    FillOfficialArchives();
    const auto verified = [](int record, auto& table) {
        table[record].SourceVerified = true;
        return record;
    };
    // Units: both in the game's own archives; one side not confirmed and the other the
    // game's; two add-ons whose fix did nothing.
    UnitConflicts[1] = {verified(addUnit("one", 5, "rev31.gp3"), Units),
                        verified(addUnit("two", 5, "TOTALA1.HPI"), Units)};
    UnitConflicts[2] = {addUnit("three", 6, "mine.ufo"), verified(addUnit("four", 6, "rev31.gp3"), Units)};
    UnitConflicts[3] = {verified(addUnit("five", 7, "a.ufo"), Units), verified(addUnit("six", 7, "b.ufo"), Units)};
    // Weapons: one pair an add-on's with no ID left to give, one the game's own.
    WeaponConflicts[1] = {verified(addWeapon("W1", 9, "a.ufo"), Weapons),
                          verified(addWeapon("W2", 9, "b.ufo"), Weapons)};
    WeaponConflicts[2] = {verified(addWeapon("W3", 8, "ccdata.ccx"), Weapons),
                          verified(addWeapon("W4", 8, "rev31.gp3"), Weapons)};
    // Build menus: a built-in row against an entry of the game's own archive.
    BuildMenuConflicts[1] = {verified(addMenuEntry("armlab", "x", 1, 1, "rev31.gp3"), BuildMenus),
                             addMenuEntry("armlab", "y", 1, 1, "Cavedog Unit")};
    WeaponIDsExhausted = true;

    fill(lists[0], {1, 2, 3});
    fill(lists[1], {1, 2});
    fill(lists[2], {1});
    for (int i = 0; i < 3; ++i)
        onClick(i, [](QListWidget*, int) {});
    AutoFixer* w = fixer();
    w->Command2()->click();

    EXPECT_EQ(marks(w), (QList<QColor>{Red, Red, Red}));
    EXPECT_EQ(dialogs.texts(),
              QStringList{"Auto Fixing could not fix every conflict; 6 are still listed:\r"
                          "3 unit number conflicts: 1 " +
                          Protected +
                          "; 1 whose archives could not be confirmed in the game folder (read all data again); 1 "
                          "that fixing did not remove.\r"
                          "2 weapon ID conflicts: 1 " +
                          Protected +
                          "; 1 for which no weapon ID from 1 to 255 is free.\r"
                          "1 build menu conflict: 1 " +
                          MenusProtected + "."});
}

TEST_F(AutoFixerTest, SoundsAreOffDuringTheRunAndDoneClosesIt)
{
    fill(lists[0], {1});
    QStringList heard;
    onClick(0, [&](QListWidget* list, int row) {
        PlaySound(QStringLiteral("success.wav"));
        heard = sound.names();
        fixIt(list, row);
    });
    AutoFixer* w = fixer();
    w->Command2()->click();
    EXPECT_EQ(heard, QStringList{"button.wav"}); // Begin only
    EXPECT_TRUE(Preferences::instance()->soundsyes()->isChecked());
    EXPECT_FALSE(Preferences::instance()->soundsno()->isChecked());

    sound.paths.clear();
    w->Command2()->click();
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(AutoFixer::isLoaded());
}

TEST_F(AutoFixerTest, SoundsOffAtTheStartStayOff)
{
    Preferences::instance()->soundsno()->setChecked(true);
    fill(lists[0], {1});
    onClick(0, fixIt);
    fixer()->Command2()->click();
    EXPECT_TRUE(Preferences::instance()->soundsno()->isChecked());
    EXPECT_FALSE(Preferences::instance()->soundsyes()->isChecked());
}

TEST_F(AutoFixerTest, ClosingIsIgnoredWhileItRunsAndActsAsDoneAfterwards)
{
    fill(lists[0], {1, 2});
    AutoFixer* w = fixer();
    onClick(0, [&](QListWidget* list, int row) {
        w->close();
        QTest::keyClick(w, Qt::Key_Escape);
        fixIt(list, row);
    });
    w->Command2()->click();
    ASSERT_TRUE(AutoFixer::isLoaded());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Command2()->text(), "Done");
    EXPECT_EQ(lists[0]->item(0)->text(), conflicts::noConflictsLine());

    w->close();
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(AutoFixer::isLoaded());
}

// ---- a run over a game folder ------------------------------------------------------------------

class AutoFixerRunTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        FillOfficialArchives();
        settings.values["Precache"] = "No";
        Preferences::instance()->enablefixing()->setChecked(true);
        Preferences::instance()->makebackups()->setChecked(true);
    }
    void TearDown() override
    {
        AutoFixer::unload();
        ConflictResolved::unload();
        ProgressOMeter::unload();
        AutoFixing = 0;
        WeaponIDsExhausted = false;
        ChainTestBase::TearDown();
    }

    // An add-on of one unit with its weapon and its entry on VRNLAB's menu.
    static std::vector<fixtures::ArchiveEntry> addOn(const std::string& unit, int number, int weaponID)
    {
        return {fixtures::ArchiveEntry::file("units\\" + unit + ".fbi", menuUnitFile(unit, number, unit + "_GUN")),
                fixtures::ArchiveEntry::file("weapons\\" + unit + ".tdf",
                                             "[" + unit + "_GUN]\r\n{\r\n\tname=" + unit +
                                                 " gun;\r\n\tid=" + std::to_string(weaponID) + ";\r\n}\r\n"),
                fixtures::ArchiveEntry::file("download\\" + unit + ".tdf", menuEntryBlock(1, "VRNLAB", 2, 1, unit))};
    }

    // Two unit packs whose unit numbers overlap pairwise: AAk in aa.ufo and BBk in bb.ufo
    // share the number 800 + k. Each pack also holds big, an entry no fix touches.
    void unitPacks(int units, const std::string& big)
    {
        fixtures::GameFolderBuilder builder(gameFolder());
        builder.totalaExe();
        for (const std::string pack : {"aa", "bb"}) {
            std::vector<fixtures::ArchiveEntry> entries;
            for (int k = 1; k <= units; ++k)
                entries.push_back(fixtures::ArchiveEntry::file(
                    "units\\" + pack + std::to_string(k) + ".fbi",
                    menuUnitFile(pack == "aa" ? "AA" + std::to_string(k) : "BB" + std::to_string(k), 800 + k)));
            entries.push_back(fixtures::ArchiveEntry::file("objects3d\\big.3do", big));
            builder.archive(pack + ".ufo", entries);
        }
    }
};

// After "pack all" every add-on also lives in the game's patch archive, which is not changed:
// nothing can be fixed, and the end of the run says so instead of reporting success.
TEST_F(AutoFixerRunTest, ConflictsOnlyInProtectedArchivesAreToldAsLeft)
{
    std::vector<fixtures::ArchiveEntry> packed = {
        fixtures::ArchiveEntry::file("units\\vrnfac.fbi", menuUnitFile("VRNLAB", 1))};
    for (const auto& unit : {addOn("ALPHA", 500, 100), addOn("BRAVO", 500, 100)})
        packed.insert(packed.end(), unit.begin(), unit.end());
    fixtures::GameFolderBuilder(gameFolder()).totalaExe().archive("rev31.gp3", packed);
    const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());

    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_TRUE(AutoFixer::isLoaded());
    AutoFixer* w = AutoFixer::instance();
    const QStringList units = listLines("List1"), weapons = listLines("List2"), menus = listLines("List3");
    ASSERT_EQ(units.size(), 1);
    ASSERT_EQ(weapons.size(), 1);
    ASSERT_EQ(menus.size(), 1);
    dialogs.clear();
    w->Command2()->click();

    EXPECT_TRUE(fixtures::readTree(gameFolder()) == before) << "the game folder changed";
    EXPECT_EQ(listLines("List1"), units);
    EXPECT_EQ(listLines("List2"), weapons);
    EXPECT_EQ(listLines("List3"), menus);
    EXPECT_NE(w->statusthingy()->text(), "Auto Fixing completed!");
    for (QLabel* mark : {w->Label1(), w->Label2(), w->Label3()})
        EXPECT_EQ(mark->palette().color(QPalette::WindowText), Red) << mark->text().toStdString();
    EXPECT_EQ(dialogs.texts(), QStringList{"Auto Fixing could not fix every conflict; 3 are still listed:\r"
                                           "1 unit number conflict: 1 " +
                                           Protected +
                                           ".\r"
                                           "1 weapon ID conflict: 1 " +
                                           Protected +
                                           ".\r"
                                           "1 build menu conflict: 1 " +
                                           MenusProtected + "."});
    EXPECT_EQ(w->Command2()->text(), "Done");
}

// What can be fixed is, and only what is left is counted; its mark stays red.
TEST_F(AutoFixerRunTest, OnlyWhatIsLeftIsCounted)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("cavedog.ufo", {fixtures::ArchiveEntry::file("units\\zcave.fbi", menuUnitFile("ZCAVE", 700))})
        .archive("totala2.hpi", {fixtures::ArchiveEntry::file("units\\ztotal.fbi", menuUnitFile("ZTOTAL", 700))})
        .archive("one.ufo", {fixtures::ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 800))})
        .archive("two.ufo", {fixtures::ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 800))});
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 2);
    dialogs.clear();
    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();

    ASSERT_EQ(listLines("List1").size(), 1);
    EXPECT_EQ(dialogs.texts(), QStringList{"Auto Fixing could not fix every conflict; 1 is still listed:\r"
                                           "1 unit number conflict: 1 " +
                                           Protected + "."});
    EXPECT_EQ(w->Label1()->palette().color(QPalette::WindowText), Red);
    EXPECT_EQ(w->Label2()->palette().color(QPalette::WindowText), Green);
    EXPECT_EQ(w->Label3()->palette().color(QPalette::WindowText), Green);
}

// The unit number, the weapon ID and the build-menu place are all fixed in a.ufo (the other
// side of each pair is in the game's patch archive, which is not changed): its backup is the
// add-on as it was before the run, not as the run's first fix left it.
TEST_F(AutoFixerRunTest, AnArchiveFixedMoreThanOnceIsBackedUpAsItWasBeforeTheRun)
{
    std::vector<fixtures::ArchiveEntry> patch = {
        fixtures::ArchiveEntry::file("units\\vrnfac.fbi", menuUnitFile("VRNLAB", 1))};
    for (const fixtures::ArchiveEntry& entry : addOn("BRAVO", 500, 100))
        patch.push_back(entry);
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", patch)
        .archive("a.ufo", addOn("ALPHA", 500, 100));
    const std::string before = fixtures::readFile(gameFolder() / "a.ufo");
    ASSERT_TRUE(clickMenu("adaf"));
    for (const char* list : {"List1", "List2", "List3"})
        ASSERT_EQ(listLines(list).size(), 1) << list;
    dialogs.clear();

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();

    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing completed!");
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{conflicts::noConflictsLine()}) << list;
    const std::string alpha = archiveEntry(gameFolder() / "a.ufo", "units\\ALPHA.fbi").value_or("");
    EXPECT_NE(alpha.find("\tUnitNumber=2; // Original ID was 500"), std::string::npos) << alpha;
    EXPECT_TRUE(fixtures::readFile(gameFolder() / "a.ufo.bak") == before);
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// Every pair is fixed in aa.ufo, which is written once, when the run ends: the entry no fix
// touches is the same byte for byte, the backup is the pack as it was before the run, and the
// numbers the archives now hold clash no more.
TEST_F(AutoFixerRunTest, ARunWritesEachArchiveItChangesOnce)
{
    const std::string big = fixtures::noise(200000, 3);
    unitPacks(3, big);
    const std::string before = fixtures::readFile(gameFolder() / "aa.ufo");
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 3);
    dialogs.clear();
    std::map<std::string, int> writes; // packs of each archive
    archive::setEditStepProbe([&](archive::EditStep step, const QString& path) {
        if (step == archive::EditStep::Pack)
            ++writes[QFileInfo(path).fileName().toStdString()];
    });

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});

    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing completed!");
    EXPECT_EQ(writes, (std::map<std::string, int>{{"aa.ufo", 1}}));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    const std::map<std::string, std::string> fixed = fixtures::readArchive(gameFolder() / "aa.ufo");
    EXPECT_TRUE(fixed.at("objects3d\\big.3do") == big);
    std::set<std::string> numbers;
    for (int k = 1; k <= 3; ++k) {
        const std::string& unit = fixed.at("units\\aa" + std::to_string(k) + ".fbi");
        const std::size_t at = unit.find("UnitNumber=") + 11;
        numbers.insert(unit.substr(at, unit.find(';', at) - at));
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(listLines("List1"), QStringList{conflicts::noConflictsLine()});
    EXPECT_TRUE(fixtures::readFile(gameFolder() / "aa.ufo.bak") == before);
    // The windows that served each fix go with the run.
    EXPECT_FALSE(ConflictUnitDialog::isLoaded());
    EXPECT_FALSE(windows::MiniMe::isLoaded());
}

// Each unit fix of a run is reloaded in place: at every fix the tables and the three lists are
// what a whole reload of the work folder makes of them, and the lines of the pairs the fix did
// not touch are the lines the list held before (not made anew). Groups of two and of three
// units share a number, two units give none, and a weapon and a build-menu conflict follow.
TEST_F(AutoFixerRunTest, EachUnitFixOfARunIsReloadedAsAWholeReloadWould)
{
    fixtures::GameFolderBuilder builder(gameFolder());
    builder.totalaExe();
    const std::pair<std::string, int> packs[] = {{"aa", 5}, {"bb", 5}, {"cc", 2}};
    for (const auto& [pack, units] : packs) {
        std::vector<fixtures::ArchiveEntry> entries;
        for (int k = 1; k <= units; ++k)
            entries.push_back(fixtures::ArchiveEntry::file(
                "units\\" + pack + std::to_string(k) + ".fbi",
                menuUnitFile(pack + std::to_string(k), k == 5 && pack != "cc" ? 0 : 800 + k)));
        builder.archive(pack + ".ufo", entries);
    }
    builder.archive("lab.ufo", {fixtures::ArchiveEntry::file("units\\vrnfac.fbi", menuUnitFile("VRNLAB", 990))});
    builder.archive("alpha.ufo", addOn("ALPHA", 991, 100));
    builder.archive("bravo.ufo", addOn("BRAVO", 992, 100));
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 5);
    ASSERT_EQ(listLines("List2").size(), 1);
    ASSERT_EQ(listLines("List3").size(), 1);
    dialogs.clear();

    struct State {
        std::vector<std::pair<float, int>> units; // number and mark
        std::vector<std::pair<int, int>> pairs[3];
        QStringList lines[3];
        QList<int> data[3];
        bool operator==(const State&) const = default;
    };
    const char* const names[3] = {"List1", "List2", "List3"};
    const auto state = [&] {
        State s;
        for (int k = 1; k <= NumberOfUnits; ++k)
            s.units.emplace_back(Units[k].UnitNumber, Units[k].Conflict);
        const conflicts::ScanCounts& counts = conflicts::scanCounts();
        for (int k = 1; k <= counts.units; ++k)
            s.pairs[0].emplace_back(UnitConflicts[k].A, UnitConflicts[k].B);
        for (int k = 1; k <= counts.weapons; ++k)
            s.pairs[1].emplace_back(WeaponConflicts[k].A, WeaponConflicts[k].B);
        for (int k = 1; k <= counts.buildMenus; ++k)
            s.pairs[2].emplace_back(BuildMenuConflicts[k].A, BuildMenuConflicts[k].B);
        for (int i = 0; i < 3; ++i) {
            s.lines[i] = linesOf(control<QListWidget>(names[i]));
            s.data[i] = recordsOf(control<QListWidget>(names[i]));
        }
        return s;
    };
    const auto items = [&] {
        std::set<const QListWidgetItem*> made;
        const QListWidget* list = control<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i)
            made.insert(list->item(i));
        return made;
    };
    // At the start of each fix, the last one has been reloaded: as it stands, and then anew.
    int fixes = 0, keptLines = 0;
    bool writing = false; // the run's end: its archives are written
    std::set<const QListWidgetItem*> afterWholeReload = items();
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        writing = writing || step == archive::EditStep::Pack;
        if (step != archive::EditStep::Extract || writing)
            return;
        ++fixes;
        const std::set<const QListWidgetItem*> now = items();
        int kept = 0;
        for (const QListWidgetItem* item : now)
            kept += int(afterWholeReload.count(item));
        // A fix takes its pair's line out; in a group of three the two units left make a new one.
        EXPECT_GE(kept, int(now.size()) - 1) << "fix " << fixes;
        keptLines += kept;
        const State inPlace = state();
        conflicts::DropKeptResults();
        fixing::EraseAndReload();
        EXPECT_TRUE(state() == inPlace) << "fix " << fixes;
        afterWholeReload = items();
    });
    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});

    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing completed!");
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_GE(fixes, 7);
    EXPECT_GT(keptLines, 0);
    for (const char* list : names)
        EXPECT_EQ(listLines(list), QStringList{conflicts::noConflictsLine()}) << list;
}

// The run's one write of aa.ufo fails: one box says what failed and that the run's fixes of it
// are not in place, the game folder is as it was before the run, and the run ends stopped.
TEST_F(AutoFixerRunTest, AFailedWriteOfAnArchiveIsToldAndChangesNothing)
{
    unitPacks(2, "a large entry");
    fixtures::writeFile(gameFolder() / "aa.ufo.bak", "the backup before");
    const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 2);
    dialogs.clear();
    archive::setEditStepProbe([](archive::EditStep step, const QString& packed) {
        if (step == archive::EditStep::Verify)
            fixtures::writeFile(packed.toStdString(), "HAPI but not really");
    });

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});

    EXPECT_TRUE(fixtures::readTree(gameFolder()) == before) << "the game folder changed";
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    const QString text = dialogs.last().request.text;
    EXPECT_TRUE(text.startsWith("The archive aa.ufo was not changed: it could not be packed again ("))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(". None of the 2 changes this run made to it is in place: read all data again."))
        << text.toStdString();
    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing stopped; read all data again.");
    EXPECT_EQ(w->Command2()->text(), "Done");
}

// Over a full work folder every fix's new work files fail to be written: one box at the end
// of the run says so for all the archives, naming a few, instead of one box per fix.
TEST_F(AutoFixerRunTest, WorkFilesNotWrittenAreToldInOneBoxAtTheEnd)
{
    fixtures::GameFolderBuilder builder(gameFolder());
    builder.totalaExe();
    const std::vector<std::string> names = {"one", "two", "three", "four", "five"};
    for (const std::string& name : names)
        builder.archive(name + ".ufo",
                        {fixtures::ArchiveEntry::file("units\\" + name + ".fbi", menuUnitFile(name, 800))});
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_FALSE(listLines("List1").empty());
    const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());
    dialogs.clear();

    AutoFixer* w = AutoFixer::instance();
    {
        const chain_tests::FullWorkCopies full;
        w->Command2()->click();
    }

    EXPECT_EQ(listLines("List1"), QStringList{conflicts::noConflictsLine()});
    QStringList changed;
    for (const auto& [name, bytes] : fixtures::readTree(gameFolder()))
        if (name.ends_with(".ufo") && before.at(name) != bytes)
            changed << QString::fromStdString(name);
    ASSERT_EQ(changed.size(), 4);
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Work files not updated");
    const QString text = dialogs.last().request.text;
    EXPECT_TRUE(text.startsWith("Auto Fixing changed 4 archives whose work files could not all be brought up to "
                                "date: "))
        << text.toStdString();
    EXPECT_TRUE(text.contains(" and 1 more.\r")) << text.toStdString();
    int named = 0;
    for (const QString& archive : changed)
        named += text.contains(archive) ? 1 : 0;
    EXPECT_EQ(named, 3) << text.toStdString();
    EXPECT_TRUE(text.contains("\rTheir new work files could not be written (cannot write " +
                              QString::fromStdString((workFolder() / "UNITS").string())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(": " + QString::fromLocal8Bit(std::strerror(EFBIG)) + "). ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("The lists show these archives as they are now all the same: Varnholt keeps the new "
                              "content of these files in memory while it runs."))
        << text.toStdString();
    EXPECT_EQ(w->Command2()->text(), "Done");
}

} // namespace
