/*
 * Holds the steps every conflict fix shares. FixAllowed runs its refusals before anything is
 * written. ShowFixedBox fills the shared ConflictResolved box and shows it only when the
 * preference asks for it. EraseAndReload empties the record and conflict tables and runs the
 * conflict check again; inside an Auto Fixer run it may instead rebuild only the changed records
 * in place, and it falls back to a full reload when that fails. KeptFixWindows keeps a file-level
 * count of live objects, so the first one keeps the progress windows up and the last one takes
 * them and the conflict dialogs down; endMiniProgress reads the same count.
 */
#include "fixing/FixPipeline.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"

#include "archive/ArchiveEdit.h"
#include "archive/ProtectedArchives.h"
#include "conflicts/CheckConflicts.h"
#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace fixing {

using namespace windows;

bool FixAllowed(const QString& archiveName, bool sourceVerified, QWidget* parent)
{
    // The refusals are checked in a fixed order (fixing disabled, protected archive, unverified
    // source), and the first one that applies shows its box and returns, so a refused fix never
    // shows more than one box.
    if (!Preferences::instance()->enablefixing()->isChecked()) {
        showWarning(parent, QStringLiteral("Fixing is disabled. See the preferences to enable it."),
                    QStringLiteral("Fixing Disabled"));
        return false;
    }
    if (archive::IsProtectedArchive(archiveName)) {
        ShowErrorBox(QStringLiteral("Notice"), QStringLiteral("Warning"),
                     QStringLiteral("Editing of Cavedog archives has been disabled in the preferences. Use Edit... "
                                    "Preferences on the Varnholt main screen to change this option."));
        return false;
    }
    if (!sourceVerified) {
        // Only an archive that the program's own tag named and found in the game folder
        // is ever rewritten.
        showWarning(parent,
                    QStringLiteral("The archive \"") + archiveName +
                        QStringLiteral("\" is not one that Varnholt read from the game folder, so it is not changed. "
                                       "Read all data again and retry."),
                    QStringLiteral("Fix refused"));
        return false;
    }
    return true;
}

// Read from the preferences at each call, so a change of the "Ver 3.0+" option applies to the next
// fix.
int PackMethod() { return Preferences::instance()->ver30plus()->isChecked() ? 2 : 1; }

// ---- ConflictResolved -----------------------------------------------------------------------------

ConflictResolved::ConflictResolved()
{
    setObjectName(QStringLiteral("ConflictResolved"));
    setWindowTitle(QStringLiteral("Conflict Resolved!"));
    using K = ControlKind;
    // The last four numbers of each control share the units of the twips() call below: Label1's
    // left 120 plus width 4335, plus another 120 of margin, gives the box's fixed width of 4575.
    buildControls(this, {
                            {"Label1", K::Label, nullptr, QStringLiteral("Completed!"), 120, 120, 4335, 375},
                            {"Label2", K::Label, nullptr,
                             QStringLiteral("The conflicting item was successfully edited!"), 120, 540, 4335, 255},
                            {"Label3", K::Label, nullptr, QStringLiteral("Item Edited"), 120, 960, 1335, 255},
                            {"Text1", K::Text, nullptr, QStringLiteral("side & name"), 1560, 915, 2895, 315},
                            {"Label4", K::Label, nullptr, QStringLiteral("Old ID"), 120, 1395, 1335, 255},
                            {"Text2", K::Text, nullptr, QStringLiteral("oldid"), 1560, 1350, 2895, 315},
                            {"Label5", K::Label, nullptr, QStringLiteral("New ID"), 120, 1830, 1335, 255},
                            {"Text3", K::Text, nullptr, QStringLiteral("NewID"), 1560, 1785, 2895, 315},
                            {"Command1", K::Button, nullptr, QStringLiteral("COOOL!!"), 1560, 2280, 1455, 375},
                        });
    // The heading is 1.5 times the default font; an 8-point default becomes 12 points.
    QFont heading = Label1()->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    Label1()->setFont(heading);
    // The three fields only report the fix, so they are read-only.
    for (QLineEdit* text : {Text1(), Text2(), Text3()})
        text->setReadOnly(true);
    Command1()->setDefault(true);
    connect(Command1(), &QPushButton::clicked, this, &ConflictResolved::Command1_Click);
    setFixedSize(twips(4575), twips(2775));
}

QLabel* ConflictResolved::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* ConflictResolved::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* ConflictResolved::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* ConflictResolved::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ConflictResolved::Label5() const { return control<QLabel>(this, "Label5"); }
QLineEdit* ConflictResolved::Text1() const { return control<QLineEdit>(this, "Text1"); }
QLineEdit* ConflictResolved::Text2() const { return control<QLineEdit>(this, "Text2"); }
QLineEdit* ConflictResolved::Text3() const { return control<QLineEdit>(this, "Text3"); }
QPushButton* ConflictResolved::Command1() const { return control<QPushButton>(this, "Command1"); }

void ConflictResolved::Command1_Click()
{
    // No sound is played when the box is not showing.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unload();
}

// Escape and the close button unload the box just as the button does, but without the sound.
void ConflictResolved::reject() { unload(); }

void ShowFixedBox(const QString& item, const QString& oldValue, const QString& newValue)
{
    // The texts and the log line are set whether or not the box is shown, so with the preference
    // off the fix is confirmed only in the log.
    ConflictResolved* box = ConflictResolved::instance();
    box->Text1()->setText(item);
    box->Text2()->setText(oldValue);
    box->Text3()->setText(newValue);
    DebugLog(QStringLiteral("fixbox (shiny) showing"));
    if (Preferences::instance()->newidyes()->isChecked())
        platform::modal().showModal(box);
}

// ---- EraseAndReload ------------------------------------------------------------------------------

namespace {

// The number of live KeptFixWindows objects. Nested objects share one set of kept windows.
int s_keptFixWindows = 0;

// The end of the reload's small progress window: unloaded, or kept up at its end for the next
// fix of a run (a window shown anew waits for the display twice, every fix), until the run ends.
void endMiniProgress()
{
    // Outside a run, or when the small window was never loaded, MiniProgress(100) ends it the
    // normal way. In a run, the bar is only set to full, so the window stays up.
    if (!KeptFixWindows::active() || !MiniMe::isLoaded()) {
        MiniProgress(100);
        return;
    }
    MiniMe::instance()->bar1()->setValue(100);
}

void setListsEnabled(bool enabled)
{
    if (MainWindowLink* main = mainWindowLink())
        main->setConflictListsEnabled(enabled);
}

void setStatus(const QString& text)
{
    if (MainWindowLink* main = mainWindowLink())
        main->setStatus(text);
}

void emptyUnits()
{
    // Each table is reset together with its count, so loops bounded by NumberOfUnits see no stale
    // count.
    gamedata::Units.reset();
    gamedata::NumberOfUnits = 0;
}
void emptyWeapons()
{
    gamedata::Weapons.reset();
    gamedata::NumberOfWeapons = 0;
}
void emptyBuildMenus()
{
    gamedata::BuildMenus.reset();
    gamedata::NumberOfBM = 0;
}
void emptyConflicts()
{
    gamedata::BuildMenuConflicts.reset();
    gamedata::UnitConflicts.reset();
    gamedata::WeaponConflicts.reset();
}

} // namespace

void EraseAndReload()
{
    DebugLog(QStringLiteral("erasememory started (not your RAM)"));
    // In a run of edits only the work files its edits wrote are read again; where they are
    // unit files whose fixes changed unit numbers alone, the tables are kept and only those
    // records and their pairs change (CheckConflicts::ReloadInPlace).
    const std::optional<archive::RunReload> inRun = archive::TakeRunReload();
    // A list of changed files exists only inside a run. The in-place path also needs
    // CheckConflicts to accept that list.
    const std::optional<QStringList> changed = inRun ? inRun->changedSinceLastReload : std::nullopt;
    const bool inPlace = changed && conflicts::CheckConflicts::mayReloadInPlace(*changed);
    // When reloading in place, the tables are kept. The progress steps 3, 6, 9, 10 and 12 are
    // shown either way, so the bar moves the same.
    if (!inPlace)
        emptyUnits();
    MiniProgress(3);
    DebugLog(QStringLiteral("units erased"));
    if (!inPlace)
        emptyWeapons();
    MiniProgress(6);
    DebugLog(QStringLiteral("weps. ersed"));
    if (!inPlace)
        emptyBuildMenus();
    MiniProgress(9);
    DebugLog(QStringLiteral("bm erased"));
    if (!inPlace)
        emptyConflicts();
    DebugLog(QStringLiteral("lookup arrays killed"));
    MiniProgress(10);
    setListsEnabled(false);
    DebugLog(QStringLiteral("reset all."));
    MiniProgress(12);

    BusyCursorOn();
    setStatus(QStringLiteral("Reloading data for conflicts, please wait..."));
    conflicts::CheckConflicts* check = conflicts::CheckConflicts::instance();
    // If ReloadInPlace fails, the tables it kept are emptied here, as the other path already did
    // above, before the full check runs.
    bool checked = inPlace && check->ReloadInPlace(*changed);
    if (!checked) {
        if (inPlace) {
            emptyUnits();
            emptyWeapons();
            emptyBuildMenus();
            emptyConflicts();
        }
        // In a run, the run-aware check gets the changed list, which can be empty when the run's
        // reload named no files.
        checked = inRun ? check->CheckUnitsInRun(changed) : check->CheckUnits();
    }
    if (!checked) {
        // Something else changed the work folder (its box said so): the lists hold nothing
        // that stands, a run of edits stops, and the next check reads everything anew.
        DebugLog(QStringLiteral("reload stopped: the work folder was changed"));
        // After the run stops and the main window drops its data, the cursor and the progress
        // window are still ended, so neither is left up.
        archive::EditRunWatch::stopAll();
        if (MainWindowLink* main = mainWindowLink())
            main->forgetData();
        BusyCursorOff();
        endMiniProgress();
        return;
    }
    MiniProgress(96);
    DebugLog(QStringLiteral("reloaded all."));

    setListsEnabled(true);
    setStatus(QStringLiteral("Data has been reloaded!"));
    BusyCursorOff();
    DebugLog(QStringLiteral("reload complete"));
    endMiniProgress();
}

KeptFixWindows::KeptFixWindows()
{
    // The post-increment compares the old count, so only the first of nested objects turns keepUp
    // on: a count going from 0 to 1 calls it, and one going from 1 to 2 does not.
    if (s_keptFixWindows++ == 0)
        ProgressOMeter::keepUp(true);
}

KeptFixWindows::~KeptFixWindows()
{
    // Only the object that brings the count back to 0 ends the kept state. It turns keepUp off,
    // then unloads both conflict dialogs and the reload's small window.
    if (--s_keptFixWindows > 0)
        return;
    ProgressOMeter::keepUp(false);
    ConflictUnitDialog::unload();
    ConflictWeaponDialog::unload();
    MiniMe::unload();
}

bool KeptFixWindows::active() { return s_keptFixWindows > 0; }

} // namespace fixing
