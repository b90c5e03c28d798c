#include "support/ChainTestBase.h"

#include "DemoGameFolder.h"
#include "FileSizeLimit.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "files/TaggedFiles.h"
#include "fixing/AutoFixer.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "mainwindow/CheckChain.h"
#include "support/Numbered.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/WindowParts.h"

#include "ExtractionFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include <map>
#include <memory>

using namespace archive;
using namespace conflicts;
using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace mainwindow;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using platform::Answer;

const QString DataNotChecked = QStringLiteral("[Data not checked yet]");
const QString NoConflicts = QStringLiteral("No conflicts found.");
const QString LookInConflicts = QStringLiteral("Look in the \"Conflicts Today\" area for conflict information");

// clang-format off
// The main window's controls and menu items that the check chain switches.
const char* const kSwitched[] = {
    "File1", "la", "readdata", "conf", "auto", "adaf", "backupmanager", "Command8", "Command7", "copyhapi",
    "printhapis", "List1", "List2", "List3", "menumodifier", "bmalignerbutton", "orphandetect2000", "tainfobutton",
    "takenuids", "takenwep", "checkbm", "cpyconinfo", "copyunitconflicts", "copyweaponconflicts", "copybmconflicts",
    "copyallconflicts", "printunitconflicts", "printwepconflicts", "printbmconflicts", "printallconflicts",
    "Command1", "Command2", "Command3", "Command4", "Command5", "Command6",
};

// The enabled ones in each state of the chain; every other switched one is disabled.
const std::map<std::string, QStringList> kEnabledIn = {
    {"fresh", {"la", "auto", "adaf", "backupmanager", "Command8", "cpyconinfo"}},
    {"listed", {"File1", "readdata", "Command7", "copyhapi", "printhapis", "cpyconinfo"}},
    {"read", {"File1", "conf", "Command7", "copyhapi", "printhapis", "cpyconinfo"}},
    {"checked",
     {"File1", "Command7", "copyhapi", "printhapis", "List1", "List2", "List3", "menumodifier", "bmalignerbutton",
      "orphandetect2000", "tainfobutton", "takenuids", "takenwep", "checkbm", "cpyconinfo", "copyunitconflicts",
      "copyweaponconflicts", "copybmconflicts", "copyallconflicts", "printunitconflicts", "printwepconflicts",
      "printbmconflicts", "printallconflicts", "Command1", "Command2", "Command3", "Command4", "Command5",
      "Command6"}},
};
// clang-format on

// What the demo game folder shows once checked.
const QStringList kDemoArchives = {"AcmeArmory.ufo",  "BoltWalkers.ufo", "CoreStrike.hpi",
                                   "DuneRaiders.ccx", "rev31.gp3",       "ShieldPack.ufo"};
const QStringList kDemoUnitLines = {"ARM Acme Tank & ARM Bolt Walker", "CORE Core Striker & CORE Dune Drake"};
const QStringList kDemoWeaponLines = {"BLT_LASER & ACM_CANNON (180)", "DRK_FLAMER & CST_ROCKET (181)"};
const QStringList kDemoBuildMenuLines = {"armlab: Menu 2 Button 4(acmtank & armjeth)",
                                         "armlab: Menu 3 Button 1(ashield & bltwalk)",
                                         "corlab: Menu 3 Button 2(cstrike & drake)"};

class CheckChainTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        // The precache offer of the first reading is answered for good.
        settings.values["Precache"] = "No";
        Preferences::instance()->Nicepics()->setChecked(true);
        Preferences::instance()->SkipBY()->setChecked(false);
        Preferences::instance()->enablefixing()->setChecked(true);
    }

    // The step windows: the user presses Begin, and Proceed once the work is done.
    void pressBeginOnReadWindow()
    {
        modal.thenDo([](QWidget* w) {
            auto* window = qobject_cast<ReadHAPIData*>(w);
            ASSERT_NE(window, nullptr) << w->objectName().toStdString();
            window->Command1()->click();
            window->Command1()->click();
        });
    }
    void pressBeginOnCheckWindow()
    {
        modal.thenDo([](QWidget* w) {
            auto* window = qobject_cast<CheckConflicts*>(w);
            ASSERT_NE(window, nullptr) << w->objectName().toStdString();
            window->Command1()->click();
            window->Command1()->click();
        });
    }
    void closeNextWindowUnused()
    {
        modal.thenDo([](QWidget*) {});
    }

    bool isOn(const char* name)
    {
        if (QAction* item = form()->menuItem(QString::fromLatin1(name)))
            return item->isEnabled();
        return control(QString::fromLatin1(name))->isEnabled();
    }
    void expectState(const std::string& state)
    {
        SCOPED_TRACE("state " + state);
        const QStringList& on = kEnabledIn.at(state);
        for (const char* name : kSwitched)
            EXPECT_EQ(isOn(name), on.contains(QString::fromLatin1(name))) << name;
    }

    // Runs a command as a click on its menu item would.
    bool run(const char* item) { return clickMenu(QString::fromLatin1(item)); }

    // The item data of every line of a list.
    QList<int> itemData(const QString& list)
    {
        QList<int> data;
        auto* w = control<QListWidget>(list);
        for (int i = 0; i < w->count(); ++i)
            data << w->item(i)->data(Qt::UserRole).toInt();
        return data;
    }

    void expectDemoLists()
    {
        EXPECT_EQ(listLines("List1"), kDemoUnitLines);
        EXPECT_EQ(listLines("List2"), kDemoWeaponLines);
        EXPECT_EQ(listLines("List3"), kDemoBuildMenuLines);
        EXPECT_EQ(itemData("List1"), (QList<int>{1, 2}));
        EXPECT_EQ(itemData("List2"), (QList<int>{1, 2}));
        EXPECT_EQ(itemData("List3"), (QList<int>{1, 2, 3}));
    }

    QStringList shownWindows() const { return modal.shownNames(); }
    int errorBoxesTitled(const QString& title) const
    {
        int n = 0;
        for (const auto& shown : modal.shown())
            if (shown.className == QLatin1String("windows::ErrorDialog") && shown.title == title)
                ++n;
        return n;
    }

    void emptyWorkFolder()
    {
        for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"}) {
            fs::remove_all(workFolder() / sub);
            fs::create_directory(workFolder() / sub);
        }
    }

    // A unit file as the extraction leaves it in the work folder.
    void writeWorkUnit(int i)
    {
        const std::string name = numbered("u", i);
        std::string body = "[UNITINFO]\r\n{\r\n\tUnitName=" + name;
        body += numbered(";\r\n\tName=Unit ", i);
        body += numbered(";\r\n\tSide=ARM;\r\n\tUnitNumber=", 1000 + i, ";\r\n}\r\n");
        fixtures::writeFile(workFolder() / "UNITS" / (name + ".fbi"), TaggedUnitBytes(body, "pack.ufo"));
    }
};

// ---- the manual steps and the automatic chain on a folder with known conflicts ----------------------

TEST_F(CheckChainTest, ThreeStepsOneByOneFillTheListsAndSwitchTheCommands)
{
    fixtures::buildDemoGameFolder(gameFolder());
    expectState("fresh");

    ASSERT_TRUE(clickMenu("la"));
    EXPECT_EQ(listLines("File1"), kDemoArchives);
    EXPECT_EQ(form()->statusText(), "Now select the Ops menu and Read all data to load the HAPI data.");
    expectState("listed");

    pressBeginOnReadWindow();
    ASSERT_TRUE(clickMenu("readdata"));
    EXPECT_EQ(shownWindows(), QStringList{"ReadHAPIData"});
    EXPECT_EQ(form()->statusText(), "Now select to find the conflicts from the Ops menu");
    expectState("read");

    pressBeginOnCheckWindow();
    ASSERT_TRUE(clickMenu("conf"));
    EXPECT_EQ(shownWindows(), (QStringList{"ReadHAPIData", "CheckConflicts"}));
    EXPECT_EQ(form()->statusText(), LookInConflicts);
    expectState("checked");
    expectDemoLists();
    EXPECT_EQ(dialogs.messages().size(), 0u);
}

TEST_F(CheckChainTest, AutoCheckRunsTheChainWithoutStepWindowsAndAClickShowsBothSides)
{
    fixtures::buildDemoGameFolder(gameFolder());
    ASSERT_TRUE(clickMenu("auto"));

    EXPECT_EQ(Automatic, 1);
    EXPECT_TRUE(shownWindows().isEmpty()) << shownWindows().join(',').toStdString();
    EXPECT_FALSE(AutoCheckProgress::isLoaded());
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_EQ(form()->statusText(), LookInConflicts);
    expectState("checked");
    expectDemoLists();

    // Units: the first side is record B of the pair (Acme Tank, record 1), the second A.
    selectListLine("List1", 0);
    ASSERT_EQ(shownWindows(), QStringList{"ConflictUnitDialog"});
    EXPECT_EQ(form()->statusText(),
              "This area lists unit conflicts if any were found. Click on an item for more info.");
    {
        ConflictUnitDialog* d = ConflictUnitDialog::instance();
        const std::pair<QLabel*, QString> labels[] = {
            {d->Label9(), "1"},
            {d->Label10(), "4"},
            {d->Label1(), "Light Assault Tank"},
            {d->Label4(), "Fast Laser Walker"},
            {d->Label2(), "ARM"},
            {d->Label5(), "ARM"},
            {d->Label3(), "401"},
            {d->Label6(), "401"},
            {d->Label7(), "AcmeArmory.ufo"},
            {d->Label8(), "BoltWalkers.ufo"},
            {d->Label11(), "acmtank.fbi"},
            {d->Label12(), "bltwalk.fbi"},
        };
        for (const auto& [label, text] : labels)
            EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
        EXPECT_EQ(d->Frame1()->title(), "Acme Tank");
        EXPECT_EQ(d->Frame2()->title(), "Bolt Walker");
        // Both build pictures came from the units' own pictures, not the grey box.
        const QImage grey = windows::stockPicture(windows::Stock::GreyBox).toImage();
        for (QLabel* image : {d->Image5(), d->Image6()}) {
            EXPECT_FALSE(image->pixmap().isNull());
            EXPECT_NE(image->pixmap().toImage(), grey);
        }
    }

    selectListLine("List2", 0);
    ASSERT_EQ(shownWindows().size(), 2);
    EXPECT_EQ(shownWindows().last(), "ConflictWeaponDialog");
    {
        ConflictWeaponDialog* d = ConflictWeaponDialog::instance();
        const std::pair<QLabel*, QString> labels[] = {
            {d->Label1(), "BoltWalkers.ufo"},
            {d->Label2(), "AcmeArmory.ufo"},
            {d->Label3(), "Bolt Laser"},
            {d->Label4(), "Acme Cannon"},
            {d->Label5(), "180"},
            {d->Label6(), "180"},
            {d->Label7(), "bltwalk.tdf"},
            {d->Label8(), "acmtank.tdf"},
        };
        for (const auto& [label, text] : labels)
            EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
        EXPECT_EQ(d->Frame1()->title(), "BLT_LASER");
        EXPECT_EQ(d->Frame2()->title(), "ACM_CANNON");
    }

    // The Acme tank (an add-on entry, record A) sits on a button of the game's own menu
    // (record B, a built-in row whose unit has no file here).
    selectListLine("List3", 0);
    ASSERT_EQ(shownWindows().size(), 3);
    EXPECT_EQ(shownWindows().last(), "ConflictBuildDialog");
    {
        ConflictBuildDialog* d = ConflictBuildDialog::instance();
        const std::pair<QLabel*, QString> labels[] = {
            {d->Label13(), "1"},
            {d->Label1(), "ARM Kbot Lab"},
            {d->Label12(), "2"},
            {d->Label2(), "2"},
            {d->Label3(), "4"},
            {d->Label4(), "This unit does not exist!"},
            {d->Label5(), "Use the orphan checker to remove this orphan build menu."},
            {d->Label6(), "0"},
            {d->Label10(), "Cavedog Unit"},
            {d->Label7(), "Acme Tank"},
            {d->Label8(), "Light Assault Tank"},
            {d->Label9(), "401"},
            {d->Label11(), "AcmeArmory.ufo"},
        };
        for (const auto& [label, text] : labels)
            EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
        EXPECT_EQ(d->Frame3()->title(), "armjeth");
        EXPECT_EQ(d->Frame11()->title(), "acmtank");
    }
}

// ---- a step advances only when it ran ------------------------------------------------------------------

TEST_F(CheckChainTest, ClosingAStepWindowBeforeBeginLeavesTheChainWhereItWas)
{
    fixtures::buildDemoGameFolder(gameFolder());
    ASSERT_TRUE(clickMenu("la"));
    const QString listed = form()->statusText();

    closeNextWindowUnused();
    ASSERT_TRUE(clickMenu("readdata"));
    expectState("listed");
    EXPECT_EQ(form()->statusText(), listed);
    EXPECT_TRUE(fs::is_empty(workFolder() / "UNITS"));

    pressBeginOnReadWindow();
    ASSERT_TRUE(clickMenu("readdata"));
    expectState("read");
    const QString read = form()->statusText();

    // The check window closed at once: no "No conflicts found." from a check that never ran.
    closeNextWindowUnused();
    ASSERT_TRUE(clickMenu("conf"));
    expectState("read");
    EXPECT_EQ(form()->statusText(), read);
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;

    pressBeginOnCheckWindow();
    ASSERT_TRUE(clickMenu("conf"));
    expectState("checked");
    expectDemoLists();
}

// ---- nothing starts while a reading or a check is half done --------------------------------------------

TEST_F(CheckChainTest, CommandsDuringAReadingOrACheckRunNothing)
{
    fixtures::buildDemoGameFolder(gameFolder());
    ASSERT_TRUE(clickMenu("la"));
    clipboard.setText("before");

    // Every command the user could reach, run from the message loop while the work yields.
    int tries = 0;
    const auto tryEverything = [this, &tries] {
        ++tries;
        const std::size_t shown = modal.shown().size();
        const QString status = form()->statusText();
        form()->la_Click();
        form()->readdata_Click();
        form()->conf_Click();
        form()->auto_Click();
        form()->adaf_Click();
        form()->copyhapi_Click();
        form()->printhapis_Click();
        form()->copyallconflicts_Click();
        form()->List1_Click();
        form()->List3_Click();
        form()->File1_Click();
        EXPECT_EQ(modal.shown().size(), shown);
        EXPECT_EQ(form()->statusText(), status);
    };
    modal.thenDo([&](QWidget* w) {
        QTimer::singleShot(0, w, tryEverything);
        qobject_cast<ReadHAPIData*>(w)->Command1()->click();
        qobject_cast<ReadHAPIData*>(w)->Command1()->click();
    });
    ASSERT_TRUE(clickMenu("readdata"));
    EXPECT_EQ(tries, 1);
    expectState("read");

    modal.thenDo([&](QWidget* w) {
        QTimer::singleShot(0, w, tryEverything);
        qobject_cast<CheckConflicts*>(w)->Command1()->click();
        qobject_cast<CheckConflicts*>(w)->Command1()->click();
    });
    ASSERT_TRUE(clickMenu("conf"));
    EXPECT_EQ(tries, 2);
    expectState("checked");
    expectDemoLists();
    EXPECT_EQ(clipboard.text(), "before");
    EXPECT_TRUE(printer.printed.isEmpty());
    EXPECT_EQ(shownWindows(), (QStringList{"ReadHAPIData", "CheckConflicts"}));
}

// ---- warnings on the way ---------------------------------------------------------------------------------

TEST_F(CheckChainTest, NoArchiveLeavesTheWindowFreshWithItsErrorBoxes)
{
    const QString listError = "ERROR: Unable to find any *.HPI;*.UFO;*.GP?;*.CCX type files!";
    const QString boxText = "WARNING: No units were detected!! Make sure you specified the right TA directory";

    ASSERT_TRUE(clickMenu("la"));
    EXPECT_EQ(form()->statusText(), listError);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Grevious Error");
    EXPECT_EQ(dialogs.last().request.text, boxText);
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
    // Only the archive list changed: it shows the (empty) game folder.
    QStringList fresh = kEnabledIn.at("fresh");
    for (const char* name : kSwitched)
        EXPECT_EQ(isOn(name), fresh.contains(QString::fromLatin1(name)) || QLatin1String(name) == "File1") << name;

    // "Auto Check and fix": the listing box of its own manual pass and its own one.
    dialogs.clear();
    ASSERT_TRUE(run("adaf"));
    EXPECT_EQ(dialogs.texts(), (QStringList{boxText, boxText}));
    EXPECT_EQ(form()->statusText(), "ERROR: Unable to find any HAPI type files!");

    // "Auto Check": one box, the window enabled again, only "Auto Check" switched off.
    dialogs.clear();
    ASSERT_TRUE(clickMenu("auto"));
    EXPECT_EQ(dialogs.texts(), QStringList{boxText});
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_FALSE(isOn("auto"));
    EXPECT_TRUE(isOn("la"));
    EXPECT_TRUE(isOn("adaf"));
    EXPECT_FALSE(isOn("readdata"));
    ASSERT_TRUE(AutoCheckProgress::isLoaded());
    EXPECT_FALSE(AutoCheckProgress::instance()->isVisible());
}

// A work folder that takes no more file: one box says so, the chain stops at the reading
// with no conflict listed, and reading again once there is room goes on to the lists.
TEST_F(CheckChainTest, AFullWorkFolderStopsTheAutoCheckAtTheReading)
{
    fixtures::buildDemoGameFolder(gameFolder());
    {
        const fixtures::FileSizeLimit full(64);
        ASSERT_TRUE(clickMenu("auto"));
    }
    ASSERT_EQ(dialogs.titles(), QStringList{"Work folder full"});
    EXPECT_TRUE(dialogs.last().request.text.contains(
        QStringLiteral("The work folder %1 has no room left: ").arg(QString::fromStdString(workFolder().string()))))
        << dialogs.last().request.text.toStdString();
    expectState("listed");
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_FALSE(AutoCheckProgress::isLoaded() && AutoCheckProgress::instance()->isVisible());

    dialogs.clear();
    ASSERT_TRUE(clickMenu("readdata"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.titles().join('|').toStdString();
    expectState("checked");
    expectDemoLists();
}

// Work subfolders that something else removed are made again by the next reading, before it
// writes: a removal during the reading stops it with one box, and the reading after it, or
// an Auto Check after a removal, lists every conflict with no box.
TEST_F(CheckChainTest, WorkSubfoldersRemovedAreMadeAgainByTheNextReading)
{
    fixtures::buildDemoGameFolder(gameFolder());

    // During the Auto Check's reading, once a unit file is in it, UNITS goes.
    bool removed = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (removed || !fs::exists(workFolder() / "UNITS") || fs::is_empty(workFolder() / "UNITS"))
            return;
        removed = true;
        fs::remove_all(workFolder() / "UNITS");
    });
    watch.start();
    ASSERT_TRUE(clickMenu("auto"));
    watch.stop();
    ASSERT_TRUE(removed) << "the reading never let events run after a unit file";
    ASSERT_EQ(dialogs.titles(), QStringList{"Work files removed"});
    EXPECT_TRUE(dialogs.last().request.text.contains("exit and start Varnholt again"));
    expectState("listed");
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;

    // The user reads again instead: every conflict, and no box.
    dialogs.clear();
    ASSERT_TRUE(clickMenu("readdata"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.titles().join('|').toStdString();
    expectState("checked");
    expectDemoLists();
    EXPECT_TRUE(fs::is_directory(workFolder() / "UNITS"));

    // Removed between two checks: an Auto Check lists every conflict again.
    unloadWindows();
    chain::forgetData(form());
    for (const char* sub : {"UNITS", "WEAPONS", "DOWNLOAD"})
        fs::remove_all(workFolder() / sub);
    dialogs.clear();
    ASSERT_TRUE(clickMenu("auto"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.titles().join('|').toStdString();
    expectState("checked");
    expectDemoLists();
}

// Where a work subfolder cannot be made again, the reading writes nothing and says so in one
// box; no list is shown as the result.
TEST_F(CheckChainTest, WorkSubfoldersThatCannotBeMadeAgainStopTheReadingWithOneBox)
{
    const fs::path outside = programFolder() / "outside";
    struct Case {
        const char* what;
        std::function<void(const fs::path& work)> spoil;
        QString told; // after the work folder's name
    };
    const QString notOurs = QStringLiteral(
        ": its subfolder UNITS is gone, and something that is no folder of your own stands in its place.");
    const Case cases[] = {
        {"a file in place of UNITS",
         [](const fs::path& work) {
             fs::remove_all(work / "UNITS");
             fixtures::writeFile(work / "UNITS", "not a folder");
         },
         notOurs},
        {"a link in place of UNITS",
         [&](const fs::path& work) {
             fs::remove_all(work / "UNITS");
             fs::create_directories(outside);
             fs::create_directory_symlink(outside, work / "UNITS");
         },
         notOurs},
        {"the work folder removed", [](const fs::path& work) { fs::remove_all(work); },
         QStringLiteral(": the work folder itself is gone.")},
    };
    fixtures::buildDemoGameFolder(gameFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unloadWindows();
        chain::forgetData(form());
        dialogs.clear();
        c.spoil(workFolder());

        ASSERT_TRUE(clickMenu("auto"));
        ASSERT_EQ(dialogs.titles(), QStringList{"Work files removed"});
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  (QStringLiteral("Files were removed from the work folder ") +
                   QString::fromStdString(workFolder().string()) + c.told +
                   QStringLiteral("\r\rThe reading was stopped, so no conflicts are listed. Make sure nothing else "
                                  "removes files from the work folder, then exit and start Varnholt again, which "
                                  "makes the work folder anew, and read all data again."))
                      .toStdString());
        expectState("listed");
        for (const char* list : {"List1", "List2", "List3"})
            EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;
        EXPECT_TRUE(form()->isEnabled());
        EXPECT_FALSE(fs::exists(outside) && !fs::is_empty(outside)) << "written outside the work folder";
    }
}

// Links put into the work folder while the data are read (beside a unit file under its name
// in other case, or in the place of a subfolder or of the work folder itself, moved away) are
// another program's change, as removed files are: the check after the reading stops with one
// box, reads and writes nothing through them, and the program stays up. Once they are gone,
// reading again lists every conflict. Something else than a folder in a folder's place is
// told the same way.
TEST_F(CheckChainTest, LinksPutIntoTheWorkFolderDuringTheReadingStopTheCheckWithOneBox)
{
    const fs::path work = workFolder();
    const fs::path outside = programFolder() / "outside";
    fixtures::writeFile(outside / "victim.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=VICTIM;\r\n}\r\n");
    // Beside the work folder, so that a move stays on its file system.
    const fs::path away = work.string() + "-away";
    const QString noFolder = QStringLiteral(", and something that is no folder of your own stands in its place.");
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<void(std::error_code&)> undo;
        fs::path reached; // the unit files the link leads to
        QString told;     // after "while Varnholt checked the data: "
    };
    const Case cases[] = {
        {"a link to a file outside, named as a unit file in other case",
         [&] { fs::create_symlink(outside / "victim.fbi", work / "UNITS" / "ASHIELD.FBI"); },
         [&](std::error_code& e) { fs::remove(work / "UNITS" / "ASHIELD.FBI", e); }, outside,
         QStringLiteral("something else put the symbolic link UNITS/ASHIELD.FBI into it.")},
        {"UNITS moved away and a link to it in its place",
         [&] {
             fs::rename(work / "UNITS", away);
             fs::create_directory_symlink(away, work / "UNITS");
         },
         [&](std::error_code& e) {
             fs::remove(work / "UNITS", e);
             fs::rename(away, work / "UNITS", e);
         },
         away, QStringLiteral("its subfolder UNITS is gone") + noFolder},
        {"the work folder moved away and a link to it in its place",
         [&] {
             fs::rename(work, away);
             fs::create_directory_symlink(away, work);
         },
         [&](std::error_code& e) {
             fs::remove(work, e);
             fs::rename(away, work, e);
         },
         away / "UNITS", QStringLiteral("the work folder itself is gone") + noFolder},
        {"UNITS moved away and a file in its place",
         [&] {
             fs::rename(work / "UNITS", away);
             fixtures::writeFile(work / "UNITS", "not a folder");
         },
         [&](std::error_code& e) {
             fs::remove(work / "UNITS", e);
             fs::rename(away, work / "UNITS", e);
         },
         away, QStringLiteral("its subfolder UNITS is gone") + noFolder},
    };
    fixtures::buildDemoGameFolder(gameFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unloadWindows();
        chain::forgetData(form());
        emptyWorkFolder();
        dialogs.clear();

        // During the Auto Check's reading, once a unit file is written.
        bool planted = false;
        const auto undo = qScopeGuard([&] {
            std::error_code ignored;
            if (planted)
                c.undo(ignored);
        });
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (planted || !fs::exists(work / "UNITS") || fs::is_empty(work / "UNITS"))
                return;
            planted = true;
            c.plant();
        });
        watch.start();
        bool ended = false;
        try {
            ASSERT_TRUE(clickMenu("auto"));
        } catch (const platform::EndedAtOnce&) {
            ended = true;
        }
        watch.stop();
        ASSERT_TRUE(planted) << "the reading never let events run after a unit file";

        EXPECT_FALSE(ended) << "the program ended; its boxes: " << dialogs.titles().join('|').toStdString();
        ASSERT_EQ(dialogs.titles(), QStringList{"Work files removed"}) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  (QStringLiteral("Files were removed from the work folder ") + QString::fromStdString(work.string()) +
                   QStringLiteral(" while Varnholt checked the data: ") + c.told +
                   QStringLiteral("\r\rThe check was stopped, so no conflicts are listed. Make sure nothing else "
                                  "removes files from the work folder, then exit and start Varnholt again, which "
                                  "makes the work folder anew, and read all data again."))
                      .toStdString());
        expectState("listed");
        for (const char* list : {"List1", "List2", "List3"})
            EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;
        EXPECT_TRUE(form()->isEnabled());
        EXPECT_FALSE(AutoCheckProgress::isLoaded() && AutoCheckProgress::instance()->isVisible());
        for (const auto& [name, bytes] : fixtures::readTree(c.reached))
            EXPECT_EQ(bytes.rfind("[UNITINFO]", 0), 0u) << name << " was written through the link";

        // Gone again: the user reads again, and every conflict is listed.
        std::error_code undone;
        c.undo(undone);
        planted = false;
        ASSERT_FALSE(undone) << undone.message();
        dialogs.clear();
        ASSERT_TRUE(clickMenu("readdata"));
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.titles().join('|').toStdString();
        expectState("checked");
        expectDemoLists();
    }

    // The steps one by one, a link put in between the reading and the check: the box comes
    // over the check window, which goes, and the chain is back at the reading.
    unloadWindows();
    chain::forgetData(form());
    emptyWorkFolder();
    Automatic = 0;
    ASSERT_TRUE(clickMenu("la"));
    pressBeginOnReadWindow();
    ASSERT_TRUE(clickMenu("readdata"));
    expectState("read");
    fs::create_symlink(outside / "victim.fbi", work / "UNITS" / "ASHIELD.FBI");
    dialogs.clear();
    pressBeginOnCheckWindow();
    ASSERT_TRUE(clickMenu("conf"));
    EXPECT_EQ(dialogs.titles(), QStringList{"Work files removed"});
    EXPECT_FALSE(CheckConflicts::isLoaded() && CheckConflicts::instance()->isVisible());
    expectState("listed");
    EXPECT_EQ(form()->statusText(), "Now select the Ops menu and Read all data to load the HAPI data.");
    EXPECT_EQ(fixtures::readFile(outside / "victim.fbi"), "[UNITINFO]\r\n{\r\n\tUnitName=VICTIM;\r\n}\r\n");
}

// The same change met by a fix's reload: the Auto Fixer's run stops there and says so in one
// box at its end, which names the link, and the lists and commands wait for the data to be read
// anew, not "No conflicts found.".
TEST_F(CheckChainTest, ALinkPutIntoTheWorkFolderBeforeAFixStopsTheRunAtItsReload)
{
    const fs::path work = workFolder();
    const fs::path outside = programFolder() / "outside";
    const std::string victim = "[UNITINFO]\r\n{\r\n\tUnitName=VICTIM;\r\n}\r\n";
    fixtures::writeFile(outside / "victim.fbi", victim);
    fixtures::buildDemoGameFolder(gameFolder());
    ASSERT_TRUE(run("adaf"));
    expectDemoLists();
    ASSERT_TRUE(AutoFixer::isLoaded());

    fs::create_symlink(outside / "victim.fbi", work / "UNITS" / "ASHIELD.FBI");
    dialogs.clear();
    AutoFixer::instance()->AutoFixConflicts();

    EXPECT_EQ(dialogs.titles(), QStringList{"Work folder changed"}) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dialogs.last().request.text.contains(
        QStringLiteral(" while Auto Fixing ran: UNITS/ASHIELD.FBI is a symbolic link to ") +
        QString::fromStdString((outside / "victim.fbi").string()) + QStringLiteral(". Auto Fixing stopped there.")))
        << dialogs.last().request.text.toStdString();
    EXPECT_EQ(AutoFixer::instance()->statusthingy()->text(), "Auto Fixing stopped; read all data again.");
    EXPECT_NE(form()->statusText(), "Data has been reloaded!");
    AutoFixer::instance()->AutoFixConflicts(); // Done
    EXPECT_TRUE(form()->isEnabled());
    expectState("fresh");
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{DataNotChecked}) << list;
    EXPECT_EQ(fixtures::readFile(outside / "victim.fbi"), victim);
}

TEST_F(CheckChainTest, BoneyardsNoticeOncePerListingUnlessSkipped)
{
    fixtures::GameFolderBuilder(gameFolder())
        .archive("BY.CCX", {fixtures::ArchiveEntry::file("readme.txt", "x")})
        .archive("solo.ufo",
                 {fixtures::ArchiveEntry::file("units\\solo.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=SOLO;\r\n\tUnitNumber="
                                                                  "700;\r\n}\r\n")});
    struct Case {
        const char* command;
        bool skip;
        int boxes;
    };
    const Case cases[] = {{"la", false, 1}, {"la", true, 0}, {"auto", false, 1}, {"adaf", false, 2}, {"adaf", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.skip ? " skipped" : ""));
        // Each case starts from a fresh main window.
        MainForm::unload();
        unloadWindows();
        Automatic = 0;
        CheckConflicts::DataDigested = 0;
        emptyWorkFolder();
        modal.clear();
        windows::installMainWindowLink(nullptr);
        windows::WidgetMainWindowLink link(form(), form()->menuItem("debugmode"), form()->menuItem("advhpifunctions"),
                                           form()->linkedControls());
        windows::installMainWindowLink(&link);
        Preferences::instance()->SkipBY()->setChecked(c.skip);
        int notices = 0;
        modal.whileShown = [&notices](QWidget* w) {
            if (auto* box = qobject_cast<ErrorDialog*>(w))
                notices += box->windowTitle() == "Boneyards" && box->picture() == ErrorBoxPicture::Notice;
        };
        ASSERT_TRUE(run(c.command));
        EXPECT_EQ(errorBoxesTitled("Boneyards"), c.boxes);
        EXPECT_EQ(notices, c.boxes); // a notice, not an error
        windows::installMainWindowLink(nullptr);
    }
}

TEST_F(CheckChainTest, MoreThan512UnitsRaiseTheCriticalBoxAfterTheStatus)
{
    for (const int units : {512, 513}) {
        SCOPED_TRACE(units);
        unloadWindows();
        modal.clear();
        CheckConflicts::DataDigested = 0;
        fs::remove_all(workFolder() / "UNITS");
        fs::create_directory(workFolder() / "UNITS");
        for (int i = 1; i <= units; ++i)
            writeWorkUnit(i);
        menuItem("conf")->setEnabled(true);

        QString statusAtBox;
        pressBeginOnCheckWindow();
        if (units > 512)
            modal.thenDo([this, &statusAtBox](QWidget*) { statusAtBox = form()->statusText(); });
        ASSERT_TRUE(clickMenu("conf"));
        EXPECT_EQ(NumberOfUnits, units);
        EXPECT_EQ(errorBoxesTitled("Fatal TA Error"), units > 512 ? 1 : 0);
        if (units > 512) {
            EXPECT_EQ(statusAtBox, LookInConflicts);
            EXPECT_EQ(ErrorDialog::instance()->Label1()->text(), "CRITICAL ERROR");
            EXPECT_TRUE(
                ErrorDialog::instance()->Label2()->text().startsWith("You have more than 512 units installed!"));
        }
    }
}

// ---- Auto Check and fix ---------------------------------------------------------------------------------

TEST_F(CheckChainTest, AutoCheckAndFixRefusesWhileFixingIsDisabled)
{
    fixtures::buildDemoGameFolder(gameFolder());
    Preferences::instance()->enablefixing()->setChecked(false);
    ASSERT_TRUE(run("adaf"));
    EXPECT_EQ(dialogs.texts(), QStringList{"Fixing is disabled. Look in the preferences to enable it."});
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::None);
    EXPECT_EQ(Automatic, 0);
    expectState("fresh");
    EXPECT_TRUE(listLines("File1").isEmpty());
}

TEST_F(CheckChainTest, AutoCheckAndFixStopsAfterTheCheck)
{
    // Nothing to fix: its own status line, a normal pointer.
    fixtures::GameFolderBuilder(gameFolder())
        .archive("solo.ufo", {fixtures::ArchiveEntry::file("units\\solo.fbi",
                                                           "[UNITINFO]\r\n{\r\n\tUnitName=SOLO;\r\n\tName=Solo;\r\n\t"
                                                           "UnitNumber=700;\r\n}\r\n")});
    ASSERT_TRUE(run("adaf"));
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list), QStringList{NoConflicts}) << list;
    EXPECT_EQ(form()->statusText(), "There are no conflicts to auto fix!! :)");
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(AutoFixing, 0);
    expectState("checked");
}

TEST_F(CheckChainTest, AutoCheckAndFixWithConflictsHandsOverToTheAutomaticFixer)
{
    fixtures::buildDemoGameFolder(gameFolder());
    ASSERT_TRUE(run("adaf"));
    expectDemoLists();
    EXPECT_EQ(form()->statusText(), "Now auto-fixing, please wait... (this may take a while)");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The fixer's window is up, modeless, over the disabled main window.
    EXPECT_FALSE(form()->isEnabled());
    EXPECT_EQ(AutoFixing, 1);
    ASSERT_TRUE(AutoFixer::isLoaded());
    EXPECT_TRUE(AutoFixer::instance()->isVisible());
    EXPECT_TRUE(AutoFixer::instance()->isEnabled());
    EXPECT_EQ(AutoFixer::instance()->Command2()->text(), "&Begin");
    EXPECT_TRUE(shownWindows().isEmpty()) << shownWindows().join(',').toStdString();

    // Closed before its run, it gives the main window back.
    AutoFixer::instance()->close();
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_EQ(AutoFixing, 0);
    EXPECT_FALSE(AutoFixer::isLoaded());
    expectState("checked");
}

} // namespace
