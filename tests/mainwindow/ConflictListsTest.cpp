/*
 * Tests the main window's three conflict lists (units, weapons, build menus) and the aids around
 * them: the archive list, the hidden-weapon notice, the shared section name report, the unit note
 * button and the status line. Each test fills the record tables through the fixture's helpers and
 * runs a scan that writes the list lines. It then selects a line by key or by selectListLine and
 * checks the status hint and the labels of the dialog the modal recorder saw. Callbacks queued
 * with modal.thenDo run on the dialogs shown after them, one callback per dialog, in order.
 * answerNextBox sets the answer for the next message box before the command that asks.
 */
#include "support/ChainTestBase.h"

#include "support/Records.h"
#include "support/WindowChecks.h"

#include "TempDir.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "conflicts/UnitParser.h"
#include "files/TaggedFiles.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "mainwindow/ConflictLists.h"
#include "mainwindow/Splash.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace conflicts;
using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace mainwindow;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using conflicts::ConflictKind;
using platform::Answer;

// The hint each list writes on any selection, whether or not the line opens a dialog. The tests
// blank or overwrite the status first, so that seeing the hint proves the handler ran.
const QString UnitHint =
    QStringLiteral("This area lists unit conflicts if any were found. Click on an item for more info.");
const QString WeaponHint =
    QStringLiteral("This area lists weapon conflicts if any were found. Click on an item for more info.");
const QString MenuHint =
    QStringLiteral("This area lists build menu conflicts if any were found. Click on an item for more info.");
// What the build dialog shows in a side's name and description labels when that side's unit cannot
// be found.
const QString NotExisting = QStringLiteral("This unit does not exist!");
const QString OrphanHint = QStringLiteral("Use the orphan checker to remove this orphan build menu.");

class ConflictListsTest : public chain_tests::ChainTestBase {
protected:
    // The labels of a dialog by object name.
    template <typename Dialog> static QString label(Dialog* d, const char* name)
    {
        auto* l = d->template findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

    // Counts every modal shown since the test began, so it only grows from one selection to the
    // next.
    int shownCount() const { return static_cast<int>(modal.shown().size()); }
};

// ---- the unit and weapon lists ---------------------------------------------------------------------

TEST_F(ConflictListsTest, KeyboardSelectionOpensTheDialogAsAClickDoes)
{
    // The records pair off on numbers 5 and 6, giving two unit conflicts.
    addUnit({.SourceUFO = "pack.ufo", .FileName = "A.FBI", .Name = "Alpha", .Side = "ARM", .UnitNumber = 5.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "B.FBI", .Name = "Bravo", .Side = "ARM", .UnitNumber = 5.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "C.FBI", .Name = "Charlie", .Side = "ARM", .UnitNumber = 6.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "D.FBI", .Name = "Delta", .Side = "ARM", .UnitNumber = 6.0f});
    ASSERT_EQ(conflicts::ScanUnitConflicts(), 2);
    // One archive in the game folder gives the archive list a line for the last key press.
    fixtures::writeFile(gameFolder() / "pack.ufo", "x");
    form()->File1()->setPath(TADir);
    form()->File1()->setPattern("*.ufo");
    // Both lists are enabled because Qt does not deliver key events to disabled widgets. The cast
    // gives the initializer list a single element type.
    for (QListWidget* list : {form()->List1(), static_cast<QListWidget*>(form()->File1())})
        list->setEnabled(true);
    // The window is shown because setFocus and key clicks act only on a visible widget.
    form()->show();

    auto* list = form()->List1();
    list->setFocus();
    // Down from no line, Down again, then Enter and Space on that line; Down past the
    // last line selects nothing new and opens nothing.
    struct Step {
        Qt::Key key;
        const char* first; // Label9 of the dialog shown: record B of the line's pair
    };
    const Step steps[] = {
        {Qt::Key_Down, "1"}, {Qt::Key_Down, "3"}, {Qt::Key_Return, "3"}, {Qt::Key_Space, "3"}, {Qt::Key_Down, nullptr}};
    // This is the running count of dialogs expected; a step that opens nothing leaves it
    // unchanged.
    int shows = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(shows);
        // Clearing the status lets the hint check show that this key, not an earlier one, wrote
        // it.
        form()->setStatus(QString());
        QTest::keyClick(list, step.key);
        // A null label marks a key that must open nothing and add no dialog.
        if (!step.first) {
            EXPECT_EQ(shownCount(), shows);
            continue;
        }
        EXPECT_EQ(form()->statusText(), UnitHint);
        ASSERT_EQ(shownCount(), ++shows);
        EXPECT_EQ(modal.shownNames().back(), "ConflictUnitDialog");
        EXPECT_EQ(ConflictUnitDialog::instance()->Label9()->text(), step.first);
    }

    // The archive list writes its hint the same way.
    form()->setStatus(QString());
    // Down on the archive list selects its only line, which makes that list write its own hint.
    QTest::keyClick(form()->File1(), Qt::Key_Down);
    EXPECT_EQ(form()->statusText(),
              "This is a listing of all the HAPI data archives that are installed. Double click one to view it.");
}

TEST_F(ConflictListsTest, UnitClickShowsRecordBFirstWithRoundedNumbers)
{
    // 3.0e10 lies far above the largest 32-bit integer (about 2.1e9), so its expected text comes
    // from UnitNumberText and not from rounding.
    const float big = 3.0e10f; // no whole 32-bit form: the text the digest keeps
    addUnit({.SourceUFO = "pack.ufo", .FileName = "A.FBI", .Name = "Alpha", .Side = "ARM", .UnitNumber = 3.5f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "B.FBI", .Name = "Bravo", .Side = "CORE", .UnitNumber = 3.5f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "C.FBI", .Name = "Charlie", .Side = "ARM", .UnitNumber = 2.5f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "D.FBI", .Name = "Delta", .Side = "ARM", .UnitNumber = big});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "E.FBI", .Name = "Echo", .Side = "ARM", .UnitNumber = big});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "F.FBI", .Name = "Foxtrot", .Side = "ARM", .UnitNumber = 9.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "G.FBI", .Name = "Golf", .Side = "ARM", .UnitNumber = 2.5f});
    // Three pairs form: Alpha and Bravo on 3.5, Charlie and Golf on 2.5, and Delta and Echo on
    // big. Foxtrot stands alone.
    ASSERT_EQ(conflicts::ScanUnitConflicts(), 3);

    struct Case {
        int line;
        QString first, second, number;
    };
    // The lines follow the records' positions, not their numbers: (1,2), (3,7), (4,5). Halves
    // round to the even neighbour, so 3.5 shows 4 and 2.5 shows 2.
    const Case cases[] = {
        {0, "1", "2", "4"}, {1, "3", "7", "2"}, {2, "4", "5", QString::fromStdString(conflicts::UnitNumberText(big))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        selectListLine("List1", c.line);
        EXPECT_EQ(form()->statusText(), UnitHint);
        // Each pass opens one more dialog, so the line's dialog is the one at that index. value()
        // gives an empty string past the end instead of aborting.
        ASSERT_EQ(modal.shownNames().value(c.line), "ConflictUnitDialog");
        ConflictUnitDialog* d = ConflictUnitDialog::instance();
        EXPECT_EQ(d->Label9()->text(), c.first);
        EXPECT_EQ(d->Label10()->text(), c.second);
        EXPECT_EQ(d->Label3()->text(), c.number);
        EXPECT_EQ(d->Label6()->text(), c.number);
        // The record numbers the dialog shows index Units directly, so every frame and label is
        // checked against that record's own fields.
        EXPECT_EQ(d->Frame1()->title(), Units[c.first.toInt()].Name);
        EXPECT_EQ(d->Frame2()->title(), Units[c.second.toInt()].Name);
        EXPECT_EQ(d->Label1()->text(), Units[c.first.toInt()].Description);
        EXPECT_EQ(d->Label5()->text(), Units[c.second.toInt()].Side);
        EXPECT_EQ(d->Label11()->text(), Units[c.first.toInt()].FileName);
    }
    // Label2 is checked only once, for the last pair, whose records are both ARM.
    EXPECT_EQ(ConflictUnitDialog::instance()->Label2()->text(), "ARM");
}

TEST_F(ConflictListsTest, WeaponClickShowsBothSidesWithPlainIds)
{
    // Two weapons from different archives share the ID 5. The one added later is shown in Frame1
    // and in each odd label.
    addWeapon("ONE_GUN", 5, "first.ufo");
    addWeapon("TWO_GUN", 5, "second.ufo");
    ASSERT_EQ(conflicts::ScanWeaponConflicts(false), 1);
    selectListLine("List2", 0);
    EXPECT_EQ(form()->statusText(), WeaponHint);
    ASSERT_EQ(modal.shownNames(), QStringList{"ConflictWeaponDialog"});
    ConflictWeaponDialog* d = ConflictWeaponDialog::instance();
    EXPECT_EQ(d->Frame1()->title(), "TWO_GUN");
    EXPECT_EQ(d->Frame2()->title(), "ONE_GUN");
    const std::pair<QLabel*, QString> labels[] = {
        {d->Label1(), "second.ufo"},   {d->Label2(), "first.ufo"},   {d->Label3(), "TWO_GUN name"},
        {d->Label4(), "ONE_GUN name"}, {d->Label5(), "5"},           {d->Label6(), "5"},
        {d->Label7(), "TWO_GUN.tdf"},  {d->Label8(), "ONE_GUN.tdf"},
    };
    // The object name in the failure output tells which label differed.
    for (const auto& [l, text] : labels)
        EXPECT_EQ(l->text(), text) << l->objectName().toStdString();
}

TEST_F(ConflictListsTest, AnAmpersandInANameIsShownAsItStandsAndMarksNoAccessKey)
{
    // In a group box title, Qt reads '&' as the mark of an access key. These names check that the
    // raw text survives into the frames. Records 1 and 2 share 5. The records numbered 7, 8 and 9
    // are unique and exist only so the menu lookup finds its units.
    addUnit({.SourceUFO = "pack.ufo",
             .FileName = "A.FBI",
             .Name = "Rapid&Repair Shield",
             .Side = "ARM",
             .Weapon1 = "TWO&GUN",
             .UnitNumber = 5.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "B.FBI", .Name = "Fix&Fast", .Side = "ARM", .UnitNumber = 5.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "ARMLAB.FBI", .Name = "Lab", .Side = "ARM", .UnitNumber = 7});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "ARM&BIG.FBI", .Name = "Big", .Side = "ARM", .UnitNumber = 8});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "ARM&COM.FBI", .Name = "Com", .Side = "ARM", .UnitNumber = 9});
    ASSERT_EQ(conflicts::ScanUnitConflicts(), 1);
    addWeapon("ONE_GUN", 5, "first.ufo");
    addWeapon("TWO&GUN", 5, "second.ufo");
    ASSERT_EQ(conflicts::ScanWeaponConflicts(false), 1);
    // Both entries sit on the same builder, page and button, which makes one build-menu conflict.
    // The entry added later shows in Frame3.
    addMenuEntry({.SourceUFO = "menus.ufo", .UnitMenu = "armlab", .UnitName = "arm&com", .Menu = "2", .Button = 4});
    addMenuEntry({.SourceUFO = "Cavedog Unit", .UnitMenu = "armlab", .UnitName = "arm&big", .Menu = "2", .Button = 4});
    ASSERT_EQ(conflicts::ScanBuildMenuConflicts(), 1);

    struct Case {
        const char* list;
        std::function<QWidget*()> dialog;
        std::vector<std::pair<const char*, QString>> frames; // design name, the name it shows
    };
    const Case cases[] = {
        {"List1",
         [] { return ConflictUnitDialog::instance(); },
         {{"Frame1", "Rapid&Repair Shield"}, {"Frame2", "Fix&Fast"}}},
        {"List2", [] { return ConflictWeaponDialog::instance(); }, {{"Frame1", "TWO&GUN"}, {"Frame2", "ONE_GUN"}}},
        {"List3", [] { return ConflictBuildDialog::instance(); }, {{"Frame3", "arm&big"}, {"Frame11", "arm&com"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The placeholder fault makes the check fail if no dialog appears to run the callback.
        QStringList faults{"not shown"};
        // The callback runs on the dialog this selection opens and replaces the placeholder with
        // what keyboardFaults reports for it.
        modal.thenDo([&](QWidget* w) { faults = testing_platform::keyboardFaults(w); });
        selectListLine(c.list, 0);
        QWidget* dialog = c.dialog();
        for (const auto& [name, shown] : c.frames) {
            const QString title = dialog->findChild<QGroupBox*>(QString::fromLatin1(name))->title();
            // After access-key processing the title must read as the raw name, and no key may be
            // marked. A title made from "A&B" unescaped would lose its '&'.
            EXPECT_EQ(testing_platform::withoutAccessKey(title), shown) << name;
            EXPECT_TRUE(testing_platform::accessKeyOf(title).isNull()) << name;
        }
        EXPECT_EQ(faults.join("; ").toStdString(), "");
    }

    // The dialog reads the weapon's name back from its frame: the units that use it.
    QString users;
    // The first callback acts on the weapon dialog, and the GenericForm its button opens receives
    // the second.
    modal.thenDo([](QWidget* w) { qobject_cast<ConflictWeaponDialog*>(w)->Command3()->click(); });
    modal.thenDo([&](QWidget*) { users = GenericForm::instance()->text(); });
    selectListLine("List2", 0);
    // The user list is built from the name in Frame1. Finding the unit that uses "TWO&GUN" proves
    // the frame gives back the raw name and not an escaped one.
    EXPECT_EQ(users, "ARM Rapid&Repair Shield () - Weapon 1\r\n");
}

// ---- the build-menu list ---------------------------------------------------------------------------------

TEST_F(ConflictListsTest, BuildMenuClickLooksUpBuilderAndBuiltUnits)
{
    // armcom.fbi and ArmCom.Copy.FBI share a base name. Label7 and Label9 show that the later
    // record, number 12, is the one looked up.
    addUnit(
        {.SourceUFO = "pack.ufo", .FileName = "armcom.fbi", .Name = "Old Commander", .Side = "ARM", .UnitNumber = 11});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "ARMLAB.FBI", .Name = "Kbot Lab", .Side = "ARM", .UnitNumber = 7});
    addUnit({.SourceUFO = "pack.ufo",
             .FileName = "ArmCom.Copy.FBI",
             .Name = "Commander",
             .Description = "Commander does things",
             .Side = "ARM",
             .UnitNumber = 12}); // same base name, later: it wins
    // Zero has number 0. Pair 2 shows that an entry whose unit has number 0 is reported as not
    // existing, just like a unit with no record at all.
    addUnit({.SourceUFO = "pack.ufo", .FileName = "ZERO.FBI", .Name = "Zero", .Side = "ARM", .UnitNumber = 0});
    // 12345678 is shown as 1.234568E+07: seven significant digits in exponent form.
    addUnit({.SourceUFO = "pack.ufo",
             .FileName = "armbig.fbi",
             .Name = "Big",
             .Description = "Big does things",
             .Side = "ARM",
             .UnitNumber = 12345678.0f});
    // Pair 1: an add-on entry (A) against a built-in row (B) on armlab 2/4.
    addMenuEntry({.SourceUFO = "menus.ufo", .UnitMenu = "armlab", .UnitName = "armcom", .Menu = "2", .Button = 4});
    addMenuEntry({.SourceUFO = "Cavedog Unit", .UnitMenu = "armlab", .UnitName = "armbig", .Menu = "2", .Button = 4});
    // Pair 2: entries whose units are missing or have no number; no builder unit "corgant".
    addMenuEntry({.SourceUFO = "menus.ufo", .UnitMenu = "corgant", .UnitName = "zero", .Menu = "300", .Button = 1});
    // No unit is named corgant, so pair 2 leaves the builder labels Label1 and Label12 blank.
    addMenuEntry({.SourceUFO = "menus.ufo", .UnitMenu = "corgant", .UnitName = "nosuch", .Menu = "300", .Button = 1});
    ASSERT_EQ(conflicts::ScanBuildMenuConflicts(), 2);

    selectListLine("List3", 0);
    EXPECT_EQ(form()->statusText(), MenuHint);
    ASSERT_EQ(modal.shownNames(), QStringList{"ConflictBuildDialog"});
    ConflictBuildDialog* d = ConflictBuildDialog::instance();
    EXPECT_EQ(d->Frame3()->title(), "armbig");
    EXPECT_EQ(d->Frame11()->title(), "armcom");
    // In pair 1, Label4 to Label6 and Label10 describe the entry shown in Frame3 (armbig). Label7
    // to Label9 and Label11 describe the one in Frame11 (armcom). Label13 is the pair's number.
    const std::pair<const char*, QString> first[] = {
        {"Label13", "1"},
        {"Label1", "ARM Kbot Lab"},
        {"Label12", "2"},
        {"Label2", "2"},
        {"Label3", "4"},
        {"Label4", "Big"},
        {"Label5", "Big does things"},
        {"Label6", "1.234568E+07"},
        {"Label10", "Cavedog Unit"},
        {"Label7", "Commander"},
        {"Label8", "Commander does things"},
        {"Label9", "12"},
        {"Label11", "menus.ufo"},
    };
    for (const auto& [name, text] : first)
        EXPECT_EQ(label(d, name), text) << name;

    selectListLine("List3", 1);
    // The second selection adds exactly one dialog. Its labels are read through the same pointer
    // d.
    ASSERT_EQ(modal.shownNames().size(), 2);
    const std::pair<const char*, QString> second[] = {
        {"Label13", "2"},        {"Label1", ""},          {"Label12", ""},        {"Label2", "300"},
        {"Label3", "1"},         {"Label4", NotExisting}, {"Label5", OrphanHint}, {"Label6", "0"},
        {"Label7", NotExisting}, {"Label8", OrphanHint},  {"Label9", "0"},
    };
    for (const auto& [name, text] : second)
        EXPECT_EQ(label(d, name), text) << name;
}

TEST_F(ConflictListsTest, MenuPagesAndUnitNumbersInTheirShownForms)
{
    struct Page {
        QString text, shown;
    };
    // Non-numeric text gives 0, and values outside 0..255 are kept as they stand. A fraction is
    // dropped: 2.5 gives 2.
    for (const Page& p : {Page{"7", "7"}, Page{"0", "0"}, Page{"255", "255"}, Page{"2.5", "2"}, Page{"256", "256"},
                          Page{"-1", "-1"}, Page{"abc", "0"}})
        EXPECT_EQ(mainwindow::conflictlists::menuPageText(p.text), p.shown) << p.text.toStdString();
    EXPECT_EQ(mainwindow::conflictlists::roundedUnitNumber(2.5f), "2");
    // Halves go to the even neighbour, so -3.5 gives -4, where rounding half up would give -3.
    EXPECT_EQ(mainwindow::conflictlists::roundedUnitNumber(-3.5f), "-4");
}

// ---- lines that name no pair of the current check -----------------------------------------------------------

TEST_F(ConflictListsTest, SentinelsEmptySelectionsAndStaleLinesOpenNothing)
{
    // Design lines: List1 and List2 ignore them, List3 refuses with its box.
    for (const char* list : {"List1", "List2"}) {
        // Before any scan, each list holds only its design line.
        selectListLine(list, 0);
        EXPECT_EQ(shownCount(), 0) << list;
    }
    // The same design line in the build-menu list brings up a critical box and opens no dialog,
    // but the hint is still written.
    selectListLine("List3", 0);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Whoops");
    EXPECT_EQ(dialogs.last().request.text, "Serious internal error! Aborting command.");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
    EXPECT_EQ(form()->statusText(), MenuHint);
    EXPECT_EQ(shownCount(), 0);

    // "No conflicts found." and no selection: the hint only.
    for (ConflictKind kind : {ConflictKind::Units, ConflictKind::Weapons, ConflictKind::BuildMenus})
        conflicts::ShowNoConflicts(kind);
    // After ShowNoConflicts each list's only line is the no-conflicts line. Neither that line (0)
    // nor no selection (-1) opens anything or shows a box.
    const std::pair<const char*, QString> hints[] = {{"List1", UnitHint}, {"List2", WeaponHint}, {"List3", MenuHint}};
    for (const auto& [list, hint] : hints) {
        for (int line : {0, -1}) {
            form()->setStatus("before");
            selectListLine(list, line);
            EXPECT_EQ(form()->statusText(), hint) << list;
        }
    }
    EXPECT_EQ(shownCount(), 0);
    // Only the box from the build-menu design line has appeared so far.
    EXPECT_EQ(dialogs.messages().size(), 1u);

    // Lines of an earlier check: the tables were emptied, or now hold other records.
    addUnit({.SourceUFO = "pack.ufo", .FileName = "A.FBI", .Name = "Alpha", .Side = "ARM", .UnitNumber = 1});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "B.FBI", .Name = "Bravo", .Side = "ARM", .UnitNumber = 1});
    addWeapon("ONE", 3, "guns.ufo");
    addWeapon("TWO", 3, "guns.ufo");
    conflicts::ScanUnitConflicts();
    conflicts::ScanWeaponConflicts(false);
    // The tables and scan counts are cleared while the lines of the earlier check stay in the
    // lists.
    EmptyRecordAndConflictTables();
    conflicts::resetScanCounts();
    selectListLine("List1", 0);
    selectListLine("List2", 0);
    EXPECT_EQ(shownCount(), 0);

    addUnit({.SourceUFO = "pack.ufo", .FileName = "C.FBI", .Name = "Charlie", .Side = "ARM", .UnitNumber = 4});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "D.FBI", .Name = "Delta", .Side = "ARM", .UnitNumber = 4});
    QListWidget* list1 = control<QListWidget>("List1");
    // The rescan makes a new pair number 1 from Charlie and Delta. Restoring the old text leaves a
    // line whose number exists but whose text belongs to the earlier check, and that line must
    // open nothing.
    const QString oldLine = list1->item(0)->text();
    conflicts::ScanUnitConflicts(); // the same pair number 1, other records
    list1->item(0)->setText(oldLine);
    selectListLine("List1", 0);
    EXPECT_EQ(shownCount(), 0);
    // Stale lines are ignored silently, with no new box.
    EXPECT_EQ(dialogs.messages().size(), 1u);
}

TEST_F(ConflictListsTest, ClicksDuringAReloadCheckRunNothing)
{
    addUnit({.SourceUFO = "pack.ufo", .FileName = "A.FBI", .Name = "Alpha", .Side = "ARM", .UnitNumber = 1});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "B.FBI", .Name = "Bravo", .Side = "ARM", .UnitNumber = 1});
    conflicts::ScanUnitConflicts();
    // The reload re-reads the work folder, which holds another pair.
    const std::string unit = "[UNITINFO]\r\n{\r\n\tUnitName=X;\r\n\tName=X;\r\n\tSide=ARM;\r\n\tUnitNumber=5;\r\n}\r\n";
    fixtures::writeFile(workFolder() / "UNITS" / "x.fbi", TaggedUnitBytes(unit, "x.ufo"));
    fixtures::writeFile(workFolder() / "UNITS" / "y.fbi", TaggedUnitBytes(unit, "y.ufo"));
    // Known values let the test see whether any handler wrote the status or the clipboard during
    // the check.
    form()->setStatus("checking");
    clipboard.setText("before");

    CheckConflicts* check = CheckConflicts::instance();
    int tries = 0;
    // A zero-delay timer fires from the event loop while CheckUnits runs. A count of one tries
    // proves the handlers were called mid-check, and the results show that each of them did
    // nothing.
    QTimer::singleShot(0, form(), [this, &tries] {
        ++tries;
        selectListLine("List1", 0);
        form()->File1_Click();
        form()->noticelabel_Click();
        form()->tdf_Click();
        form()->copyunitconflicts_Click();
    });
    check->CheckUnits();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(form()->statusText(), "checking");
    EXPECT_EQ(shownCount(), 0);
    EXPECT_EQ(clipboard.text(), "before");
    // The old Alpha and Bravo pair is gone because the reload re-read the work folder.
    EXPECT_EQ(listLines("List1"), QStringList{"ARM X & ARM X"});

    // Once it is done, the new line opens its own pair.
    selectListLine("List1", 0);
    ASSERT_EQ(modal.shownNames(), QStringList{"ConflictUnitDialog"});
    // Label7 shows a source tag of the new pair, so the line opens the pair the reload found.
    EXPECT_EQ(ConflictUnitDialog::instance()->Label7()->text(), "x.ufo");
}

// ---- the aids around the lists ----------------------------------------------------------------------------------

TEST_F(ConflictListsTest, HiddenWeaponNoticeOffersToShowAll)
{
    // Both pairs share an ID. No unit uses either of the ORPH weapons, so the scan counts two
    // conflicts but lists only the GUN pair and shows the notice.
    addWeapon("ORPH_A", 5, "guns.ufo");
    addWeapon("ORPH_B", 5, "guns.ufo");
    addWeapon("GUN_A", 7, "guns.ufo");
    addWeapon("GUN_B", 7, "guns.ufo");
    const int user =
        addUnit({.SourceUFO = "pack.ufo", .FileName = "U.FBI", .Name = "User", .Side = "ARM", .UnitNumber = 1});
    Units[user].Weapon1 = "gun_a";
    Units[user].Weapon2 = "GUN_B";
    ASSERT_EQ(conflicts::ScanWeaponConflicts(true), 2);
    QWidget* notice = control("noticelabel");
    ASSERT_FALSE(notice->isHidden());
    ASSERT_EQ(listLines("List2"), QStringList{"GUN_B & GUN_A (7)"});

    QString shownText;
    const auto readNote = [&shownText](QWidget* w) { shownText = static_cast<GenericForm*>(w)->text(); };
    modal.thenDo(readNote);
    // Answering No shows the note and asks the question, but changes neither the flag, the notice
    // nor the list.
    answerNextBox(Answer::No);
    form()->noticelabel_Click();
    EXPECT_TRUE(shownText.startsWith("NOTE: Some weapon conflicts were found where one of the weapons conflicting was "
                                     "an orphaned weapon (no units used it)."));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Show All");
    EXPECT_EQ(dialogs.last().request.text, "Show ALL weapon conflicts?");
    EXPECT_EQ(dialogs.last().request.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Question);
    EXPECT_FALSE(ShowAllWeaponConflicts);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(listLines("List2"), QStringList{"GUN_B & GUN_A (7)"});

    modal.thenDo(readNote);
    // Answering Yes sets the flag, hides the notice and relists the pairs, with the orphan pair
    // (ID 5) ahead of ID 7.
    answerNextBox(Answer::Yes);
    form()->noticelabel_Click();
    EXPECT_TRUE(ShowAllWeaponConflicts);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(listLines("List2"), (QStringList{"ORPH_B & ORPH_A (5)", "GUN_B & GUN_A (7)"}));
    selectListLine("List2", 0);
    EXPECT_EQ(ConflictWeaponDialog::instance()->Frame1()->title(), "ORPH_B");
}

TEST_F(ConflictListsTest, SharedSectionNameReportListsTheClashingWeapons)
{
    // Weapon Wi gets record i and ID i, so a slot's value names both.
    for (int i = 1; i <= 9; ++i)
        addWeapon(QStringLiteral("W%1").arg(i), i, "guns.ufo");
    Weapons[4].SourceUFO = "four.ufo";
    // The slots are read in order until the first 0. The slot after the 0 is never reached, so W2
    // is absent from the report.
    TdfNameClashes.slot(1) = 4;
    TdfNameClashes.slot(2) = 9;
    TdfNameClashes.slot(3) = 0;
    TdfNameClashes.slot(4) = 2; // after the end: not listed

    QString shownText;
    modal.thenDo([&shownText](QWidget* w) { shownText = static_cast<GenericForm*>(w)->text(); });
    form()->tdf_Click();
    const QString intro =
        "TDF Conflicts were detected. This means that although two weapons have unique IDs, the names by which the "
        "game refers to them are identical. This means that there are two different weapons with the same name, so "
        "TA doesn't know which one to choose. And because they have the same name, Varnholt is unable to determine "
        "which one is the correct entry. The following is a list of the weapons with TDF conflicts for your editing "
        "pleasure.\r\n\r\n";
    // Each clash gives a block of name, ID, source archive, file and game name. W4's four.ufo
    // shows that the archive comes from the record itself.
    EXPECT_EQ(shownText, intro + "Name: \t\tW4 name\r\nID: \t\t4\r\nFilename: \tfour.ufo\r\n.TDF Name: \tW4.tdf\r\n"
                                 "Game name: \tW4\r\n\r\n"
                                 "Name: \t\tW9 name\r\nID: \t\t9\r\nFilename: \tguns.ufo\r\n.TDF Name: \tW9.tdf\r\n"
                                 "Game name: \tW9\r\n\r\n");
    EXPECT_EQ(modal.shownNames(), QStringList{"GenericForm"});
}

TEST_F(ConflictListsTest, UnitNoteOpensOnMouseUpAndTheButtonNeverKeepsTheFocus)
{
    QString shownText;
    modal.thenDo([&shownText](QWidget* w) { shownText = static_cast<GenericForm*>(w)->text(); });
    auto* notice = control<QPushButton>("Command9");
    // A right-button release with no press before it is enough to open the note.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(notice, &release);
    EXPECT_TRUE(shownText.startsWith("Although technically when two units are using the same unit number it is a "
                                     "conflict"));
    EXPECT_TRUE(shownText.endsWith("For tidiness sake, you can fix them if you want."));
    EXPECT_EQ(sound.names(), QStringList{"button.wav"}); // also while the main window is hidden

    // The window must be active before focus requests take effect.
    form()->show();
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    notice->setFocus();
    // Focusing the note button passes the focus on to the dummy control.
    EXPECT_EQ(QApplication::focusWidget(), control("dummy"));
}

// ---- the archive list and the status line ---------------------------------------------------------------------

TEST_F(ConflictListsTest, ArchiveListHintAndExternalViewer)
{
    fixtures::writeFile(gameFolder() / "Some Pack.ufo", "x");
    // The viewer only needs to exist as a file. The launcher fake records the call instead of
    // running anything.
    fixtures::writeFile(programFolder() / "viewer", "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString((programFolder() / "viewer").string());
    windows::FileListBox* File1 = form()->File1();
    File1->setPath(TADir);
    File1->setPattern("*.UFO");
    // A count of 1 under the pattern "*.UFO" shows that matching ignores case.
    ASSERT_EQ(File1->count(), 1);

    form()->File1_Click();
    EXPECT_EQ(form()->statusText(),
              "This is a listing of all the HAPI data archives that are installed. Double click one to view it.");

    // With no line selected, a double click launches nothing.
    File1->setCurrentRow(-1);
    form()->File1_DblClick();
    EXPECT_TRUE(launcher.programs.empty());

    File1->setCurrentRow(0);
    form()->File1_DblClick();
    ASSERT_EQ(launcher.programs.size(), 1u);
    // The path is passed as one argument, with its space kept inside it.
    EXPECT_EQ(launcher.programs[0].arguments, QStringList{TADir + "Some Pack.ufo"});
}

TEST_F(ConflictListsTest, StatusLineIsCopiedIntoTheSplashWhileItIsOpen)
{
    Splash* splash = Splash::instance();
    // While the splash is loaded, each status text is copied into its Label1.
    form()->setStatus("Loading palette...");
    EXPECT_EQ(splash->Label1()->text(), "Loading palette...");
    Splash::unload();
    // Processing the deferred deletion destroys the splash, so the next setStatus runs with no
    // splash present and only the main window's status changes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form()->setStatus("Ready");
    EXPECT_FALSE(Splash::isLoaded());
    EXPECT_EQ(form()->statusText(), "Ready");
}

} // namespace
