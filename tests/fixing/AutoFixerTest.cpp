// The automatic fixer's run over three lists whose clicks the test plays: its phases and
// passes, when a pass counts as a change, when a phase ends, what it says is left, the
// sounds, the bar, and closing the window; and a run over a game folder checked as a user
// does it.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"
#include "support/FullWorkCopies.h"
#include "support/Records.h"

#include "ExtractionFixture.h"
#include "FileSizeLimit.h"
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

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

    // Add-ons of unit files alone: pack "cc" of count units CC1, CC2, ... in units\cc1.fbi, ...,
    // numbered from first on. A file that odd names holds what odd gives instead.
    struct Pack {
        std::string name;
        int first;
        int count;
    };
    void addOns(const std::vector<Pack>& packs, const std::map<std::string, std::string>& odd = {})
    {
        fixtures::GameFolderBuilder builder(gameFolder());
        builder.totalaExe();
        for (const Pack& pack : packs) {
            std::string unit = pack.name;
            for (char& c : unit)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            std::vector<fixtures::ArchiveEntry> entries;
            for (int k = 1; k <= pack.count; ++k) {
                const std::string file = "units\\" + pack.name + std::to_string(k) + ".fbi";
                const auto given = odd.find(file);
                entries.push_back(fixtures::ArchiveEntry::file(
                    file,
                    given != odd.end() ? given->second : menuUnitFile(unit + std::to_string(k), pack.first + k - 1)));
            }
            builder.archive(pack.name + ".ufo", entries);
        }
    }

    QList<QColor> marks() const
    {
        const AutoFixer* w = AutoFixer::instance();
        return {w->Label1()->palette().color(QPalette::WindowText), w->Label2()->palette().color(QPalette::WindowText),
                w->Label3()->palette().color(QPalette::WindowText)};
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
// are not in place, the game folder is as it was before the run (its earlier backup too), and
// the conflicts are still listed.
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
    ASSERT_EQ(dialogs.messages().size(), 2u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages()[0].request.title, "Archive not changed");
    const QString text = dialogs.messages()[0].request.text;
    EXPECT_TRUE(text.startsWith("The archive aa.ufo was not changed: it could not be packed again ("))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(". None of the 2 changes this run made to it is in place, and its work files are back "
                              "as they were before the run."))
        << text.toStdString();
    EXPECT_EQ(dialogs.messages()[1].request.title, "Auto Fixing");
    EXPECT_EQ(listLines("List1").size(), 2);
    EXPECT_EQ(w->statusthingy()->text(), "Auto Fixing finished; some conflicts are left.");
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

// The run's one write of an archive fails at its end (the disk full as it is packed, or the
// packed archive not reading back). aa.ufo took three fixes, cc.ufo two: cc.ufo is written,
// aa.ufo stays as it was, and one box says that its fixes are not in place. Its work files go
// back to what it holds and the lists show its three conflicts, its phase is not marked fixed,
// the box of what is left says why they stayed, and "Read all data" reads everything again.
struct FailedWrite {
    const char* what;
    archive::EditStep at; // of aa.ufo's write
    // Makes that step fail; what it sets up lasts until the next step.
    std::function<void(const QString& path, std::unique_ptr<fixtures::FileSizeLimit>& full)> fail;
    const char* says; // what failed, after "The archive aa.ufo was not changed: "
};

void PrintTo(const FailedWrite& c, std::ostream* out) { *out << c.what; }

const FailedWrite kFailedWrites[] = {
    {"the disk full as it is packed", archive::EditStep::Pack,
     [](const QString&, std::unique_ptr<fixtures::FileSizeLimit>& full) {
         full = std::make_unique<fixtures::FileSizeLimit>(16);
     },
     "it could not be packed again ("},
    {"the packed archive not reading back", archive::EditStep::Verify,
     [](const QString& packed, std::unique_ptr<fixtures::FileSizeLimit>&) {
         fixtures::writeFile(packed.toStdString(), "HAPI but not really");
     },
     "it could not be packed again (the packed archive does not read back as it should: "},
};

class FailedRunWriteTest : public AutoFixerRunTest, public testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedRunWriteTest, LeavesTheListsShowingWhatTheArchivesHold)
{
    const FailedWrite& c = GetParam();
    addOns({{"aa", 801, 3}, {"bb", 801, 3}, {"cc", 901, 2}, {"dd", 901, 2}});
    const std::string aa = fixtures::readFile(game("aa.ufo"));
    const std::string cc = fixtures::readFile(game("cc.ufo"));
    ASSERT_TRUE(clickMenu("adaf"));
    const QStringList listed = listLines("List1");
    ASSERT_EQ(listed.size(), 5) << listed.join('|').toStdString();
    QStringList left; // aa.ufo's conflicts
    for (const QString& line : listed)
        if (line.contains("AA"))
            left << line;
    ASSERT_EQ(left.size(), 3) << listed.join('|').toStdString();
    const std::map<std::string, std::string> work = fixtures::readTree(workFolder() / "UNITS");
    dialogs.clear();
    std::unique_ptr<fixtures::FileSizeLimit> full;
    bool failed = false;
    archive::setEditStepProbe([&](archive::EditStep step, const QString& path) {
        full.reset();
        if (step == c.at && QFileInfo(path).fileName().contains("aa.ufo") && !failed) {
            failed = true;
            c.fail(path, full);
        }
    });

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});
    full.reset();

    ASSERT_TRUE(failed);
    const std::vector<testing_platform::ScriptedDialogs::Message> boxes = dialogs.messages();
    EXPECT_TRUE(fixtures::readFile(game("aa.ufo")) == aa) << "aa.ufo changed";
    EXPECT_FALSE(fixtures::readFile(game("cc.ufo")) == cc) << "cc.ufo was not written";
    // What aa.ufo holds: its work files as they were, and its conflicts listed.
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "aa" + std::to_string(k) + ".fbi";
        EXPECT_TRUE(fixtures::readFile(workFolder() / "UNITS" / name) == work.at(name)) << name;
    }
    EXPECT_EQ(listLines("List1").join('|').toStdString(), left.join('|').toStdString());
    EXPECT_EQ(marks(), (QList<QColor>{Red, Green, Green}));
    EXPECT_EQ(w->statusthingy()->text().toStdString(), "Auto Fixing finished; some conflicts are left.");

    // After Done the data can be read again at once, and the same conflicts are listed.
    w->Command2()->click();
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_TRUE(menuItem("auto")->isEnabled());
    EXPECT_EQ(listLines("List1").join('|').toStdString(), left.join('|').toStdString());
    dialogs.clear();
    EXPECT_TRUE(clickMenu("readdata"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(listLines("List1").join('|').toStdString(), left.join('|').toStdString());
    EXPECT_EQ(listLines("List2").join('|').toStdString(), conflicts::noConflictsLine().toStdString());

    // The boxes of the run: its failed write, and why conflicts are left.
    QStringList texts;
    for (const auto& box : boxes)
        texts << box.request.text;
    ASSERT_EQ(boxes.size(), 2u) << texts.join('|').toStdString();
    EXPECT_EQ(boxes[0].request.title, "Archive not changed");
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("The archive aa.ufo was not changed: ") + c.says))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith(". None of the 3 changes this run made to it is in place, and its work files are "
                                  "back as they were before the run."))
        << texts[0].toStdString();
    EXPECT_EQ(boxes[1].request.title, "Auto Fixing");
    EXPECT_EQ(texts[1].toStdString(), "Auto Fixing could not fix every conflict; 3 are still listed:\r"
                                      "3 unit number conflicts: 3 whose fixes could not be written into their "
                                      "archive.");
}

INSTANTIATE_TEST_SUITE_P(AtTheRunsEnd, FailedRunWriteTest, testing::ValuesIn(kFailedWrites),
                         [](const testing::TestParamInfo<FailedWrite>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// cc.ufo's units\cc5.fbi lacks its last ";", so the game refuses it before and after its fix:
// that fix is refused, cc.ufo's four other fixes are written. The box names the file left
// unchanged and says that the archive's other fixes were made.
TEST_F(AutoFixerRunTest, ARefusedFixNamesItsFileAndTheArchivesOtherFixes)
{
    const std::string unfinished = "[UNITINFO]\r\n{\r\n\tUnitName=CC5;\r\n\tSide=ARM;\r\n\tName=CC5 name;\r\n"
                                   "\tUnitNumber=905;\r\n\tDescription=Builds or is built\r\n}\r\n";
    Preferences::instance()->WriteInfo()->setChecked(true);
    addOns({{"cc", 901, 5}, {"dd", 901, 5}}, {{"units\\cc5.fbi", unfinished}});
    const std::string before = fixtures::readFile(game("cc.ufo"));
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 5);
    dialogs.clear();

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();

    for (int k = 1; k <= 4; ++k) {
        const std::string unit = archiveEntry(game("cc.ufo"), "units\\cc" + std::to_string(k) + ".fbi").value_or("");
        EXPECT_NE(unit.find("// Original ID was 90" + std::to_string(k)), std::string::npos) << unit;
    }
    EXPECT_EQ(archiveEntry(game("cc.ufo"), "units\\cc5.fbi"), unfinished);
    EXPECT_TRUE(fixtures::readFile(game("cc.ufo.bak")) == before);
    ASSERT_EQ(dialogs.messages().size(), 2u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages()[0].request.title, "Edits refused");
    EXPECT_EQ(dialogs.messages()[0].request.text.toStdString(),
              "Auto Fixing left 1 file unchanged, because the game would not read the edited file as meant (it reads "
              "the file otherwise than Varnholt's check; edit it by hand):\r"
              "cc.ufo: after this edit, in its file units\\cc5.fbi, the game would refuse the file (line 7: a value "
              "without its \";\"); the other changes to cc.ufo were made");
    EXPECT_EQ(listLines("List1").size(), 1);
}

// A fix of the run that stops (the work copy of its unit holds no number the fix can rewrite) is
// told in one box at the run's end, which says that the archive's other fixes were made; no box
// says that the archive was not changed.
TEST_F(AutoFixerRunTest, AFixThatStopsIsToldAtTheEndBesideTheArchivesOtherFixes)
{
    Preferences::instance()->WriteInfo()->setChecked(true);
    addOns({{"aa", 801, 3}, {"bb", 801, 3}});
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 3);
    dialogs.clear();
    int edits = 0;
    std::string spoilt;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != archive::EditStep::Edit || ++edits != 2)
            return;
        spoilt = ConflictUnitDialog::instance()->Label11()->text().toStdString();
        const std::filesystem::path copy = workFolder() / "UNITS" / spoilt;
        std::string digest = fixtures::readFile(copy);
        const std::size_t at = digest.find("UnitNumber=");
        ASSERT_NE(at, std::string::npos) << digest;
        fixtures::writeFile(copy, digest.insert(at, " "));
    });

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});

    ASSERT_FALSE(spoilt.empty());
    int inPlace = 0;
    for (int k = 1; k <= 3; ++k)
        if (archiveEntry(game("aa.ufo"), "units\\aa" + std::to_string(k) + ".fbi")
                .value_or("")
                .find("// Original ID was") != std::string::npos)
            ++inPlace;
    EXPECT_EQ(inPlace, 2);
    EXPECT_EQ(listLines("List1").size(), 1);
    for (const QString& text : dialogs.texts())
        EXPECT_FALSE(text.contains("was not changed")) << text.toStdString();
    ASSERT_EQ(dialogs.titles(), (QStringList{"Changes not made", "Auto Fixing"}))
        << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages()[0].request.text.toStdString(),
              "Auto Fixing could not make 1 change:\raa.ufo: the work copy of " + spoilt +
                  " holds no unit number; the other changes to aa.ufo were made");
}

// Something else puts a link into the work folder while the Auto Fixer runs: in the place of
// UNITS as the run's first fix begins or as its third writes its work files, or in the place of
// the unit file its third fix is about to read. The run stops there and tells it in one box at
// its end, naming the link and what the run changed; no box says an archive was not changed
// that the run changed, the lists wait for the data to be read anew as the box says, and nothing
// is written through the link.
struct PlantedLink {
    const char* what;
    archive::EditStep at;
    int time;         // at the time'th such step of the run
    bool unitFile;    // in the place of the unit file the fix reads, else of UNITS
    int fixesInPlace; // aa.ufo's fixes in place after the run
};

void PrintTo(const PlantedLink& c, std::ostream* out) { *out << c.what; }

const PlantedLink kPlantedLinks[] = {
    {"UNITS at the first fix", archive::EditStep::Edit, 1, false, 0},
    {"UNITS as the third fix writes its work files", archive::EditStep::WorkCopies, 3, false, 3},
    {"the unit file the third fix reads", archive::EditStep::Edit, 3, true, 2},
};

class PlantedLinkRunTest : public AutoFixerRunTest, public testing::WithParamInterface<PlantedLink> {
protected:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(away(), ignored);
        AutoFixerRunTest::TearDown();
    }
    // Beside the work folder, where UNITS is moved.
    std::filesystem::path away() const { return workFolder().string() + "-away"; }
};

TEST_P(PlantedLinkRunTest, IsToldOnceAtTheRunsEndNamingTheLink)
{
    namespace fs = std::filesystem;
    const PlantedLink& c = GetParam();
    const fs::path outside = programFolder() / "outside";
    const std::string victim = "[UNITINFO]\r\n{\r\n\tUnitName=VICTIM;\r\n}\r\n";
    fixtures::writeFile(outside / "victim.fbi", victim);
    Preferences::instance()->WriteInfo()->setChecked(true);
    addOns({{"aa", 801, 5}, {"bb", 801, 5}});
    const std::string bb = fixtures::readFile(game("bb.ufo"));
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 5);
    std::map<std::string, std::string> units; // as the link takes UNITS's place
    dialogs.clear();
    int times = 0;
    QString planted; // what stands there, as the box is to name it
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != c.at || ++times != c.time)
            return;
        if (c.unitFile) {
            const std::string file = ConflictUnitDialog::instance()->Label11()->text().toStdString();
            fs::remove(workFolder() / "UNITS" / file);
            fs::create_symlink(outside / "victim.fbi", workFolder() / "UNITS" / file);
            planted =
                QString::fromStdString("UNITS/" + file + " is a symbolic link to " + (outside / "victim.fbi").string());
        } else {
            units = fixtures::readTree(workFolder() / "UNITS");
            fs::rename(workFolder() / "UNITS", away());
            fs::create_directory_symlink(away(), workFolder() / "UNITS");
            planted = QString::fromStdString("UNITS is a symbolic link to " + away().string());
        }
    });

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();
    archive::setEditStepProbe({});

    ASSERT_FALSE(planted.isEmpty());
    const std::vector<testing_platform::ScriptedDialogs::Message> boxes = dialogs.messages();
    // The archives: aa.ufo holds the fixes made before the link was planted.
    int inPlace = 0;
    for (int k = 1; k <= 5; ++k)
        if (archiveEntry(game("aa.ufo"), "units\\aa" + std::to_string(k) + ".fbi")
                .value_or("")
                .find("// Original ID was") != std::string::npos)
            ++inPlace;
    EXPECT_EQ(inPlace, c.fixesInPlace);
    EXPECT_TRUE(fixtures::readFile(game("bb.ufo")) == bb);
    // The lists wait for the data to be read anew, and nothing is marked fixed.
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list).join('|').toStdString(), "[Data not checked yet]") << list;
    EXPECT_EQ(marks(), (QList<QColor>{Red, Red, Red}));
    EXPECT_EQ(w->statusthingy()->text().toStdString(), "Auto Fixing stopped; read all data again.");
    // Nothing went through the link.
    EXPECT_EQ(fixtures::readFile(outside / "victim.fbi"), victim);
    if (!c.unitFile) {
        EXPECT_TRUE(fixtures::readTree(away()) == units) << "written through the link";
    }

    // One box at the end, which names the link and says what the run changed.
    QStringList texts;
    for (const auto& box : boxes)
        texts << box.request.text;
    ASSERT_EQ(boxes.size(), 1u) << texts.join('|').toStdString();
    EXPECT_EQ(boxes[0].request.title, "Work folder changed");
    const QString in = c.fixesInPlace > 0 ? QStringLiteral("The changes it made before are in place in aa.ufo.")
                                          : QStringLiteral("It changed no archive.");
    EXPECT_EQ(texts[0].toStdString(),
              (QStringLiteral("Something else changed the work folder ") +
               QString::fromStdString(workFolder().string()) + QStringLiteral(" while Auto Fixing ran: ") + planted +
               QStringLiteral(". Auto Fixing stopped there. ") + in +
               QStringLiteral(" No conflicts are listed: make sure nothing else changes the work folder, then exit and "
                              "start Varnholt again, which makes the work folder anew, and read all data again."))
                  .toStdString());

    w->Command2()->click(); // Done
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_TRUE(menuItem("auto")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(InPlaceOf, PlantedLinkRunTest, testing::ValuesIn(kPlantedLinks),
                         [](const testing::TestParamInfo<PlantedLink>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
