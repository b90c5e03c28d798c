// Every menu item and every button of the main window, from the state in which the check
// chain offers it: each one is offered there and does something the user can see.
#include "support/CommandWalk.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

using chain_tests::State;

// One command to check: the widget to trigger, the state the window is put in first, and the
// observation that proves it had an effect.
struct Row {
    const char* name; // menu item, or button of the main window
    // Passed to freshWindow before the command is checked, so it names the point in the check
    // chain where the command must already be enabled.
    State state;
    // Matched as a prefix of each observed string, so "modal:GenericForm" passes whenever any
    // observation begins with that text, whatever follows it.
    const char* effect; // what the user sees: an observation's start (see observe())
};

// Names may repeat with different states, but the coverage check below only needs each widget name
// to appear at least once.
const Row kCommands[] = {
    // Ops menu
    {"la", State::Fresh, "status:Now select the Ops menu and Read all data"},
    {"readdata", State::Listed, "modal:ReadHAPIData"},
    {"conf", State::Read, "modal:CheckConflicts"},
    {"auto", State::Fresh, "status:Look in the \"Conflicts Today\" area"},
    {"adaf", State::Fresh, "window:AutoFixer"},
    {"takenuids", State::Checked, "modal:FreeUnitIDs"},
    {"takenwep", State::Checked, "modal:FreeWepIDs"},
    {"checkbm", State::Checked, "modal:FreeBuildIDs"},
    {"menumodifier", State::Checked, "modal:MoveMenu"},
    {"orphandetect2000", State::Checked, "modal:OrphanChecker"},
    {"bmalignerbutton", State::Checked, "modal:BMAligner"},
    {"advhpifunctions", State::Fresh, "modal:AdvHPITools"},
    {"backupmanager", State::Fresh, "modal:BackupMan"},
    {"tainfobutton", State::Checked, "modal:TAInfo"},
    {"qit", State::Fresh, "ends"},
    // Edit menu
    {"copyhapi", State::Listed, "clipboard:Detected HAPI Archives"},
    {"copyunitconflicts", State::Checked, "clipboard:Unit ID Conflicts"},
    {"copyweaponconflicts", State::Checked, "clipboard:Weapon ID Conflicts"},
    {"copybmconflicts", State::Checked, "clipboard:Build Menu ID Conflicts"},
    {"copyallconflicts", State::Checked, "clipboard:Build Menu ID Conflicts"},
    {"printwarning", State::Fresh, "box:Printing Support"},
    {"printhapis", State::Listed, "printer:Installed TA HAPI Archives"},
    {"printunitconflicts", State::Checked, "printer:Unit ID Conflicts"},
    {"printwepconflicts", State::Checked, "printer:Weapon ID Conflicts"},
    {"printbmconflicts", State::Checked, "printer:Build Menu ID Conflicts"},
    {"printallconflicts", State::Checked, "printer:Build Menu ID Conflicts"},
    {"prefs", State::Fresh, "modal:Preferences"},
    // Help menu
    {"vrnhnewslinkage", State::Fresh, "address:http"},
    {"howdoifixconflicts", State::Fresh, "modal:GenericForm"},
    {"findconflicts", State::Fresh, "modal:GenericForm"},
    {"useorphandetector", State::Fresh, "modal:GenericForm"},
    {"getdev", State::Fresh, "modal:GenericForm"},
    {"restorefilefrombackup", State::Fresh, "modal:GenericForm"},
    {"whatsthis", State::Fresh, "modal:WhatISVRNH"},
    {"mailvrnh", State::Fresh, "address:mailto:"},
    {"gildfernweb", State::Fresh, "address:http"},
    {"vrnhforums", State::Fresh, "address:http"},
    {"myhp", State::Fresh, "address:http"},
    {"newslink", State::Fresh, "address:http"},
    {"devlink", State::Fresh, "address:http"},
    {"corruptfiles", State::Fresh, "box:No corrupt files were found."},
    {"changetempdir", State::Fresh, "picker:Please select your temporary directory"},
    {"refresh", State::Fresh, "paint"},
    {"viewuids", State::Fresh, "modal:DBugger"},
    {"viewwids", State::Checked, "window:UnitNumberListing"},
    {"viewbids", State::Fresh, "box:done it"},
    {"cleardebug", State::Fresh, "debuglog:cleared"},
    {"testmilbug", State::Fresh, "box:This computer is year 2000 bug free"},
    {"debugmode", State::Fresh, "box:Only enable this option"},
    {"activeupdate", State::Fresh, "modal:ActiveUpdateFrm"},
    {"abbot", State::Fresh, "modal:About"},
    // The buttons repeat menu commands; "Notice" explains unit-number conflicts.
    {"Command1", State::Checked, "modal:MoveMenu"},
    {"Command2", State::Checked, "modal:FreeWepIDs"},
    {"Command3", State::Checked, "modal:FreeUnitIDs"},
    {"Command4", State::Checked, "printer:Weapon ID Conflicts"},
    {"Command5", State::Checked, "modal:BMAligner"},
    {"Command6", State::Checked, "modal:OrphanChecker"},
    {"Command7", State::Listed, "clipboard:Detected HAPI Archives"},
    {"Command8", State::Fresh, "modal:BackupMan"},
    {"Command9", State::Fresh, "modal:GenericForm"},
};

// Empty fixture; freshWindow, isEnabled, runAndObserve and form come from the shared base class.
class CommandTableTest : public chain_tests::CommandWalkTest {};

TEST_F(CommandTableTest, EveryCommandIsOfferedAndDoesSomething)
{
    // Collects every name the loop has exercised, so the second half can find widgets that no row
    // covers.
    QSet<QString> covered;
    for (const Row& row : kCommands) {
        const QString name = QString::fromLatin1(row.name);
        // Tags every failure inside this iteration with the row's name, so a failed expectation
        // says which command it came from.
        SCOPED_TRACE(row.name);
        covered.insert(name);
        // Called for every row with that row's own state, so each command starts from the state
        // its row names.
        freshWindow(row.state);

        // ASSERT rather than EXPECT: a disabled command ends the whole test here, and the rows
        // after it are not run.
        ASSERT_TRUE(isEnabled(name)) << "it must be offered";
        const QStringList seen = runAndObserve(name);
        // One matching observation is enough; any other observations from the same command are
        // ignored.
        const bool found = std::any_of(seen.begin(), seen.end(),
                                       [&](const QString& s) { return s.startsWith(QString::fromUtf8(row.effect)); });
        EXPECT_TRUE(found) << "expected " << row.effect << ", saw: " << seen.join(" | ").toStdString();
    }

    // The table holds every menu item that is not a submenu, and every button.
    const QList<QAction*> actions = form()->findChildren<QAction*>();
    // Only named, non-separator actions that do not open a submenu must appear in the table; a
    // submenu's own items are found separately by findChildren.
    for (QAction* a : actions) {
        if (a->objectName().isEmpty() || a->isSeparator() || a->menu())
            continue;
        EXPECT_TRUE(covered.contains(a->objectName())) << "missing from the table: " << a->objectName().toStdString();
    }
    // Every push button except "dummy" must have a row, whether or not it repeats a menu command.
    for (QPushButton* b : form()->findChildren<QPushButton*>()) {
        if (b->objectName() == QLatin1String("dummy"))
            continue; // the default button has no action
        EXPECT_TRUE(covered.contains(b->objectName())) << "missing from the table: " << b->objectName().toStdString();
    }
}

} // namespace
