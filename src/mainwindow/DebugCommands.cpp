// The debug submenu of the main window: the corrupt-archive scan, the change of the work
// folder, the repaint, the table views, the clearing of the debug log, the clock check and
// debug mode. The handlers are MainForm's own.

#include "mainwindow/DebugCommands.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/DBugger.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Reports.h"
#include "mainwindow/Startup.h"
#include "mainwindow/UnitNumberListing.h"
#include "mainwindow/WorkFolder.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
#include "platform/FileNames.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Pickers.h"
#include "windows/ProgressWindows.h"
#include "windows/Settings.h"
#include "windows/Sounds.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include <limits>

namespace mainwindow {

namespace {

// The line separator for the texts built in this file.
const QString CRLF = QStringLiteral("\r\n");

// Repaints without accepting user input, so that a click cannot start another command during a
// loop.
void yield() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

} // namespace

namespace debugcommands {

// A name that isSafeName rejects, or one that does not resolve inside TADir, gets a fixed reason
// and is never opened. Otherwise the archive is opened, and an empty result means it opened.
QString openFailure(const QString& name)
{
    const std::optional<QString> path =
        platform::isSafeName(name) ? platform::resolveInside(gamedata::TADir, name) : std::nullopt;
    if (!path)
        return QStringLiteral("its name cannot be used");
    hpi::Reader reader;
    const hpi::Result opened = reader.open(platform::nativePath(*path).toStdString());
    if (!opened)
        return QString::fromStdString(opened.reason.empty() ? opened.message() : opened.reason);
    return {};
}

QString millenniumAnswer(const QDateTime& now)
{
    // An invalid clock value gets its own answer instead of a verdict.
    if (!now.isValid())
        return QStringLiteral("The year 2000 test could not be run: the computer's date cannot be read.");
    // The clock is never set: what can be tested is that the date it gives lies in this
    // century, and that the computer's calendar takes 1 January 2000 there and back.
    const QDateTime newYear(QDate(2000, 1, 1), QTime(12, 0));
    // The noon moment goes to epoch seconds and back through local time. Noon leaves half a day on
    // either side, so a shift of a few hours still lands on the same day.
    const QDateTime back = QDateTime::fromSecsSinceEpoch(newYear.toSecsSinceEpoch());
    // The round trip passes only when the formatted date comes back unchanged.
    const bool calendarOk = back.date().toString(QStringLiteral("MM-dd-yyyy")) == QLatin1String("01-01-2000");
    if (now.date().year() < 2000 || !calendarOk)
        return QStringLiteral("This computer has a year 2000 problem");
    return QStringLiteral("This computer is year 2000 bug free");
}

} // namespace debugcommands

// ---- the corrupt-archive scan ----------------------------------------------------------------

void MainForm::corruptfiles_Click()
{
    // Every handler here first asks chain::mayStart and returns with no effect when it says no.
    if (!chain::mayStart())
        return;
    // File1 is pointed at the game folder with the archive pattern, so fileNames() yields the
    // archives found there.
    m_File1->setPath(gamedata::TADir);
    m_File1->setPattern(chain::ArchivePattern);
    m_File1->setEnabled(true);
    // The frame and the label show the scan while it runs; after the loop they go back to the game
    // folder.
    m_Frame6->setTitle(QStringLiteral("Scanning HPI File"));
    m_Label1->setText(QStringLiteral("Current HPI File"));
    // The box comes before the scan because a crash inside open leaves the last name in the label.
    windows::showInformation(
        this,
        QStringLiteral("Look carefully at the 'Scanning File' box to see which HPI the program is about to attempt "
                       "to open. If the program crashes, the corrupt filename should be in the 'Scanning File' "
                       "box."),
        QStringLiteral("Scan for Corrupt HPIs"));

    QStringList failed;
    {
        // Nothing else may start while the list is walked.
        const windows::LongCommandGuard guard;
        windows::BusyCursorOn();
        // The name is shown and repainted before its archive is opened, so the label already names
        // the file should the open crash.
        for (const QString& name : m_File1->fileNames()) {
            m_Label1->setText(name);
            yield();
            m_Label1->repaint();
            const QString why = debugcommands::openFailure(name);
            if (!why.isEmpty())
                failed << name + QStringLiteral(": ") + why;
            yield();
        }
        // The cursor is restored inside the block, and the guard ends with the block, before any
        // result box is shown.
        windows::BusyCursorOff();
    }
    m_Frame6->setTitle(QStringLiteral("TA is installed to"));
    m_Label1->setText(gamedata::TADir);

    if (failed.isEmpty()) {
        windows::showMessage(this, QStringLiteral("No corrupt files were found."));
        return;
    }
    // The failures are shown one per line under a heading.
    windows::GenericForm::showText(
        QStringLiteral("These HPI files could not be opened, so they are probably corrupt:") + CRLF + CRLF +
        failed.join(CRLF) + CRLF);
}

// ---- the work folder -----------------------------------------------------------------------------

void MainForm::changetempdir_Click()
{
    if (!chain::mayStart())
        return;
    const QString chosen =
        windows::BrowseForFolder(QStringLiteral("Please select your temporary directory (not saved on exit)"), this);
    // An empty choice means the picker was cancelled, and nothing changes.
    if (chosen.isEmpty())
        return;
    QString why;
    // On failure the folder is not held, and why is filled with the reason for the warning.
    platform::HeldFolder work = MakeWorkFolderIn(chosen, &why);
    if (!work.held()) {
        windows::showWarning(this,
                             QStringLiteral("Varnholt cannot keep its temporary files in ") + chosen +
                                 QStringLiteral(" because ") + why + QStringLiteral(". Please choose another folder."),
                             QStringLiteral("Change TEMP Dir"));
        return;
    }
    // The new folder is held before anything goes into it; the one left is emptied and
    // removed as at the end, and what was read into it counts as unread.
    gamedata::TempDir = work.path() + QLatin1Char('/');
    platform::HeldFolder left = files::HoldWorkFolder(std::move(work));
    files::DisposeOfWorkFolder(left);
    // The data loaded so far is dropped, so that the next check reads it again through the new
    // folder.
    chain::forgetData(this);
    windows::DebugLog(QStringLiteral("Temp. Dir changed to ") + gamedata::TempDir);
}

// ---- repaint and the table views -------------------------------------------------------------------

void MainForm::refresh_Click()
{
    if (!chain::mayStart())
        return;
    // The window is repainted now, then pending paint events are run.
    repaint();
    yield();
}

void MainForm::viewuids_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The table viewer is shown modally, and the handler waits until it closes.
    platform::modal().showModal(DBugger::instance());
}

QString UnitNumberListing::listing()
{
    // A header line, then one line per unit in record order; for example, unit 3 with number 17
    // gives "3. 17".
    QString text = QStringLiteral("wids stand @ ") + CRLF;
    for (int i = 1; i <= gamedata::NumberOfUnits; ++i)
        text += QString::number(i) + QStringLiteral(". ") + platform::generalForm(gamedata::Units[i].UnitNumber) + CRLF;
    return text;
}

void MainForm::viewwids_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Its own viewer, shown without waiting: the shared one stays free for modal texts.
    UnitNumberListing* viewer = UnitNumberListing::instance();
    viewer->setText(UnitNumberListing::listing());
    viewer->show();
    viewer->raise();
}

void MainForm::viewbids_Click()
{
    if (!chain::mayStart())
        return;
    // The generated temporary name is shown before the export starts.
    windows::showMessage(this, files::MakeTempName());
    const QString anims =
        platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), QStringLiteral("anims"));
    const QString bmpics =
        platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), QStringLiteral("bmpics"));
    // Only the .gaf files in the work folder's anims folder are exported, into bmpics.
    const QStringList gafs = platform::listFolder(anims, QStringLiteral("*.gaf"));
    {
        const windows::LongCommandGuard guard;
        int done = 0;
        pictures::PictureBudget budget; // what add-on pictures may write, as for the precache
        for (const QString& name : gafs) {
            // A reader per file: what one file held is written before the next is read.
            pictures::classGAF gaf;
            gaf.Load(anims + QLatin1Char('/') + name);
            pictures::ExportPictures(gaf, bmpics + QLatin1Char('/'), QStringLiteral("*.*"), &budget);
            ++done;
            // Progress is a rounded percentage; with 8 files, file 1 gives 12.5, rounded to 12,
            // and file 3 gives 37.5, rounded to 38. With no files the loop never runs, so there is
            // no division by zero.
            windows::MiniProgress(static_cast<int>(platform::roundHalfEven(done * 100.0 / gafs.size())));
            yield();
        }
    }
    // The progress window is closed only if it was opened.
    if (windows::MiniMe::isLoaded())
        windows::MiniMe::unload();
    windows::showMessage(this, QStringLiteral("done it"));
}

// ---- the debug log, the clock and debug mode ---------------------------------------------------------

void MainForm::cleardebug_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The log window is cleared only when it is already loaded, so clearing does not create it.
    // The log line below then becomes its first entry.
    if (windows::Debugger::isLoaded())
        windows::Debugger::instance()->List1()->clear();
    windows::DebugLog(QStringLiteral("debug output cleared on ") + GeneralDateTime(platform::system().now()));
}

void MainForm::testmilbug_Click()
{
    if (!chain::mayStart())
        return;
    windows::showMessage(this, debugcommands::millenniumAnswer(platform::system().now()));
}

void MainForm::debugmode_Click()
{
    if (!chain::mayStart())
        return;
    // The item must exist under "debugmode" in m_menuItems; it is used unchecked.
    QAction* item = m_menuItems.value(QStringLiteral("debugmode"));
    if (isVisible())
        windows::PlaySound(QStringLiteral("select.wav"));
    // The check mark flips first, and the branch then reads the new state.
    item->setChecked(!item->isChecked());
    if (item->isChecked()) {
        if (!windows::askYesNo(
                this,
                QStringLiteral("Only enable this option if you have been instructed to by Tobrel, or you "
                               "may encounter anomalies whilst using the program. Are you sure you want "
                               "to enable debug mode?"),
                QStringLiteral("Warning"))) {
            // Refusing leaves debug mode off with the item unchecked, and returns without saving
            // or restarting.
            gamedata::DebugMode = false;
            item->setChecked(false);
            return;
        }
        gamedata::DebugMode = true;
    } else {
        gamedata::DebugMode = false;
    }
    // Settings are saved before the restart, so the new mode holds from the next start.
    windows::SaveSettings();
    startup::restartProgram();
}

} // namespace mainwindow
