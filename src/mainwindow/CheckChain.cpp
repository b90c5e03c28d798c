#include "mainwindow/CheckChain.h"

#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "files/TaggedFiles.h"
#include "fixing/AutoFixer.h"
#include "gamedata/GameData.h"
#include "mainwindow/MainForm.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>

namespace mainwindow {

namespace chain {

namespace {

int g_running = 0;

} // namespace

Running::Running() { ++g_running; }
Running::~Running() { --g_running; }

bool mayStart() { return g_running == 0 && !windows::commandsBusy() && !archive::ReadHAPIData::isReading(); }

bool dataRead()
{
    // The reading window ends every completed reading with "Proceed"; it stays loaded.
    return archive::ReadHAPIData::isLoaded() &&
           archive::ReadHAPIData::instance()->Command1()->text() == QLatin1String("Proceed");
}

bool conflictsChecked()
{
    // The first completed check of a run sets it, and only the third step runs a check
    // before that.
    return conflicts::CheckConflicts::DataDigested == 1;
}

} // namespace chain

namespace {

// The menu items and buttons that a completed conflict check switches on.
const char* const CheckedItems[] = {
    "menumodifier",       "bmalignerbutton",  "orphandetect2000",  "tainfobutton",      "takenuids",
    "takenwep",           "checkbm",          "printallconflicts", "printbmconflicts",  "printwepconflicts",
    "printunitconflicts", "copyallconflicts", "copybmconflicts",   "copyunitconflicts", "copyweaponconflicts"};
const char* const CheckedButtons[] = {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"};

const QString NoArchiveTitle = QStringLiteral("Grevious Error");
const QString NoArchiveText =
    QStringLiteral("WARNING: No units were detected!! Make sure you specified the right TA directory");

// Clicks arriving meanwhile wait for the message loop after the command.
void yieldOnce() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void setItemEnabled(MainForm* form, const char* name, bool on)
{
    form->setCommandEnabled(QString::fromLatin1(name), on);
}

void setControlEnabled(MainForm* form, const char* name, bool on)
{
    form->setCommandEnabled(QString::fromLatin1(name), on);
}

// A box raised while the chain has the main window disabled gets no parent: a child of a
// disabled window would take no input.
QWidget* boxParent(MainForm* form) { return form->isEnabled() ? form : nullptr; }

void showNoArchiveBox(MainForm* form) { windows::showCritical(boxParent(form), NoArchiveText, NoArchiveTitle); }

bool firstLineIsNoConflicts(const QListWidget* list)
{
    return list->count() > 0 && list->item(0)->text() == conflicts::noConflictsLine();
}

// The lists wait for a check: what they held is no result of the data as they stand.
void showDataNotChecked(MainForm* form)
{
    for (QListWidget* list : {form->List1(), form->List2(), form->List3()}) {
        list->clear();
        list->addItem(QStringLiteral("[Data not checked yet]"));
        list->setEnabled(false);
    }
}

// What the last check found and digested no longer stands: the lists wait for a new check,
// and the commands that act on its result wait with them.
void forgetCheck(MainForm* form)
{
    conflicts::CheckConflicts::unload();
    conflicts::CheckConflicts::DataDigested = 0;
    showDataNotChecked(form);
    for (const char* item : CheckedItems)
        setItemEnabled(form, item, false);
    for (const char* button : CheckedButtons)
        setControlEnabled(form, button, false);
}

void listArchives(MainForm* form);
void readAllData(MainForm* form);
void listConflicts(MainForm* form);
void autoCheck(MainForm* form);

void listArchives(MainForm* form)
{
    windows::DebugLog(QStringLiteral("la_click inititated"));
    if (gamedata::Automatic == 0) {
        form->setStatus(QStringLiteral("Now select the Ops menu and Read all data to load the HAPI data."));
        windows::PlaySound(QStringLiteral("button.wav"));
    }

    windows::FileListBox* File1 = form->File1();
    File1->setPath(gamedata::TADir);
    File1->setPattern(chain::ArchivePattern);
    File1->setEnabled(true);

    if (File1->count() == 0) {
        form->setStatus(QStringLiteral("ERROR: Unable to find any ") + File1->pattern() +
                        QStringLiteral(" type files!"));
        showNoArchiveBox(form);
        if (gamedata::Automatic == 1) {
            if (windows::AutoCheckProgress::isLoaded())
                windows::AutoCheckProgress::instance()->hide();
            form->setEnabled(true);
            setItemEnabled(form, "auto", true);
        }
        return;
    }

    if (!windows::Preferences::instance()->SkipBY()->isChecked()) {
        for (const QString& name : File1->fileNames()) {
            if (platform::lower1252(name) == QLatin1String("by.ccx"))
                windows::ShowErrorBox(
                    QStringLiteral("Warning"), QStringLiteral("Boneyards"),
                    QStringLiteral("Boneyards was detected on your installation. This has big problems with "
                                   "3rd party units, so you may wish to set up two installations of TA if "
                                   "you want to use Boneyards."),
                    windows::ErrorBoxPicture::Notice);
        }
    }

    setItemEnabled(form, "auto", false);
    windows::DebugLog(QStringLiteral("Filelist1 filled"));
    setItemEnabled(form, "adaf", false);
    setItemEnabled(form, "la", false);
    setItemEnabled(form, "readdata", true);
    setItemEnabled(form, "backupmanager", false);
    setControlEnabled(form, "Command8", false);
    setControlEnabled(form, "Command7", true);
    setItemEnabled(form, "copyhapi", true);
    setItemEnabled(form, "printhapis", true);
    windows::DebugLog(QStringLiteral("hapi_print functions enabled"));

    yieldOnce();
    windows::DebugLog(QStringLiteral("About to auto if 1"));
    if (gamedata::Automatic == 1)
        readAllData(form);
}

void readAllData(MainForm* form)
{
    const QString before = form->statusText();
    windows::DebugLog(QStringLiteral("readdata started"));
    form->setStatus(QStringLiteral("Reading data, please wait..."));
    yieldOnce();

    if (gamedata::Automatic != 1) {
        windows::PlaySound(QStringLiteral("button.wav"));
        platform::modal().showModal(archive::ReadHAPIData::instance());
    } else {
        archive::ReadHAPIData::instance()->ReadALLData();
    }

    if (!chain::dataRead()) {
        // The window was closed before Begin: nothing was read, so the step stays where it was.
        windows::DebugLog(QStringLiteral("readdata closed before reading"));
        form->setStatus(before);
        if (gamedata::Automatic == 1) {
            if (windows::AutoCheckProgress::isLoaded())
                windows::AutoCheckProgress::instance()->hide();
            form->setEnabled(true);
        }
        return;
    }

    // Read again after a check: the work files were made anew, so what the check found and
    // digested no longer stands, and the check after the reading parses them as read.
    if (chain::conflictsChecked()) {
        files::ReleaseAllWorkFiles();
        forgetCheck(form);
    }
    setItemEnabled(form, "readdata", false);
    setItemEnabled(form, "conf", true);
    windows::DebugLog(QStringLiteral("confclicking if necessary"));
    if (gamedata::Automatic == 1)
        listConflicts(form);
    else
        form->setStatus(QStringLiteral("Now select to find the conflicts from the Ops menu"));
}

// The check stopped because something else changed the work folder under it (its box said
// so): the files read no longer stand, so the chain goes back to the reading, which makes
// them anew, and the check after it parses them as read.
void backToReading(MainForm* form)
{
    archive::ReadHAPIData::unload();
    forgetCheck(form);
    setItemEnabled(form, "conf", false);
    setItemEnabled(form, "readdata", true);
    form->setStatus(QStringLiteral("Now select the Ops menu and Read all data to load the HAPI data."));
    if (gamedata::Automatic == 1) {
        windows::AutoCheckProgress::unload();
        form->setEnabled(true);
    }
}

void listConflicts(MainForm* form)
{
    const QString before = form->statusText();
    form->setStatus(QStringLiteral("Checking for conflicts, please wait..."));

    if (gamedata::Automatic != 1) {
        windows::PlaySound(QStringLiteral("button.wav"));
        platform::modal().showModal(conflicts::CheckConflicts::instance());
    } else {
        conflicts::CheckConflicts::instance()->CheckUnits();
    }

    if (conflicts::CheckConflicts::isLoaded() && conflicts::CheckConflicts::instance()->stoppedOnWorkFolder()) {
        windows::DebugLog(QStringLiteral("conf stopped: the work folder was changed"));
        backToReading(form);
        return;
    }
    if (!chain::conflictsChecked()) {
        // Closed before Begin: the lists hold no result, so nothing is switched on.
        windows::DebugLog(QStringLiteral("conf closed before checking"));
        form->setStatus(before);
        if (gamedata::Automatic == 1) {
            windows::AutoCheckProgress::unload();
            form->setEnabled(true);
        }
        return;
    }

    form->List1()->setEnabled(true);
    form->List2()->setEnabled(true);
    form->List3()->setEnabled(true);
    setItemEnabled(form, "conf", false);
    for (const char* item : CheckedItems)
        setItemEnabled(form, item, true);
    for (const char* button : CheckedButtons)
        setControlEnabled(form, button, true);

    if (gamedata::Automatic == 1) {
        windows::AutoCheckProgress::unload();
        form->setEnabled(true);
    }
    form->setStatus(QStringLiteral("Look in the \"Conflicts Today\" area for conflict information"));

    if (gamedata::NumberOfUnits > 512)
        windows::ShowErrorBox(
            QStringLiteral("CRITICAL ERROR"), QStringLiteral("Fatal TA Error"),
            QStringLiteral("You have more than 512 units installed! TA does not like it when there are "
                           "more than 512 units and will crash and become unstable. Consider removing some "
                           "3rd party units."));
}

void autoCheck(MainForm* form)
{
    windows::PlaySound(QStringLiteral("button.wav"));
    windows::DebugLog(QStringLiteral("automatic=1"));
    form->setEnabled(false);
    windows::AutoCheckProgress::instance()->show();
    gamedata::Automatic = 1;
    listArchives(form);
    setItemEnabled(form, "auto", false);
}

void autoCheckAndFix(MainForm* form)
{
    windows::PlaySound(QStringLiteral("button.wav"));
    windows::DebugLog(QStringLiteral("autocaf selected"));
    if (!windows::Preferences::instance()->enablefixing()->isChecked()) {
        windows::showMessage(form, QStringLiteral("Fixing is disabled. Look in the preferences to enable it."));
        return;
    }

    listArchives(form);
    if (form->File1()->count() == 0) {
        form->setStatus(QStringLiteral("ERROR: Unable to find any HAPI type files!"));
        showNoArchiveBox(form);
        return;
    }

    windows::BusyCursorOn();
    windows::DebugLog(QStringLiteral("auto-checking (phase1)"));
    autoCheck(form);
    if (!chain::conflictsChecked()) {
        windows::BusyCursorOff();
        return;
    }

    if (firstLineIsNoConflicts(form->List1()) && firstLineIsNoConflicts(form->List2()) &&
        firstLineIsNoConflicts(form->List3())) {
        form->setStatus(QStringLiteral("There are no conflicts to auto fix!! :)"));
        windows::DebugLog(QStringLiteral("no conf found, abort"));
        windows::BusyCursorOff();
        return;
    }

    yieldOnce();
    form->setStatus(QStringLiteral("Now auto-fixing, please wait... (this may take a while)"));
    windows::DebugLog(QStringLiteral("disbling main window"));
    form->setEnabled(false);
    windows::BusyCursorOff();
    // The fixer's window is its own top-level window: it takes input while the main
    // window is disabled, and enables it again when the run is closed.
    fixing::AutoFixer::instance()->showFor(form, form->List1(), form->List2(), form->List3());
    windows::DebugLog(QStringLiteral("autofix dialog up"));
    gamedata::AutoFixing = 1;
}

} // namespace

void chain::forgetData(MainForm* form)
{
    // The step windows start at Begin again, and the check parses the files as read, not as
    // the digests the last check left.
    archive::ReadHAPIData::unload();
    forgetCheck(form);
    for (const char* item : {"readdata", "conf", "copyhapi", "printhapis"})
        setItemEnabled(form, item, false);
    for (const char* control : {"File1", "Command7"})
        setControlEnabled(form, control, false);
    for (const char* item : {"la", "auto", "adaf", "backupmanager"})
        setItemEnabled(form, item, true);
    setControlEnabled(form, "Command8", true);
}

void chain::offerReadingAgain(MainForm* form)
{
    // The reading window starts at Begin again.
    archive::ReadHAPIData::unload();
    setItemEnabled(form, "readdata", true);
    setItemEnabled(form, "auto", true);
}

// ---- the handlers ---------------------------------------------------------------------------

void MainForm::la_Click()
{
    if (!chain::mayStart())
        return;
    const chain::Running running;
    listArchives(this);
}

void MainForm::readdata_Click()
{
    if (!chain::mayStart())
        return;
    const chain::Running running;
    readAllData(this);
}

void MainForm::conf_Click()
{
    if (!chain::mayStart())
        return;
    const chain::Running running;
    listConflicts(this);
}

void MainForm::auto_Click()
{
    if (!chain::mayStart())
        return;
    const chain::Running running;
    autoCheck(this);
}

void MainForm::adaf_Click()
{
    if (!chain::mayStart())
        return;
    const chain::Running running;
    autoCheckAndFix(this);
}

} // namespace mainwindow
