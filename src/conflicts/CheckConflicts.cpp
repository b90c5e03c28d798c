/*
 * Runs the conflict check from its progress window. Begin calls check, which resets the state and
 * runs runCheck through three phases: units, weapons and build menus, each parse followed by its
 * conflict scan. The parsers call back through CheckHooks to advance the bars, yield to the event
 * loop and show the unit being read. A failure, whether returned or thrown, ends the run: a
 * work-folder change stops it, and anything else goes to ErrorReport. ReloadInPlace is a shorter
 * path for already-digested data; when it is allowed, it leaves the window as a finished check
 * would.
 */
#include "conflicts/CheckConflicts.h"

#include "conflicts/ConflictScans.h"
#include "conflicts/UnitParser.h"

#include "files/WorkFolderChanges.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <new>

namespace conflicts {

using namespace conflicts;
using windows::ControlKind;

namespace {

const QString BeginCaption = QStringLiteral("Begin");
const QString ProceedCaption = QStringLiteral("Proceed");

// Marks the check as running for as long as it runs, also when the error report unwinds.
class Running {
public:
    explicit Running(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~Running() { m_flag = false; }

private:
    bool& m_flag;
};

void setBar(windows::ProgressBar* bar, int value)
{
    bar->setValue(value);
    // Without yields nothing else would paint it.
    if (gamedata::AutoFixing == 1)
        bar->refresh();
}

} // namespace

CheckConflicts* CheckConflicts::instance()
{
    // Form_Load runs only when this call creates the window, so a window that is already loaded is
    // never loaded twice.
    const bool fresh = !isLoaded();
    CheckConflicts* window = windows::SharedWindow<CheckConflicts>::instance();
    if (fresh)
        window->Form_Load();
    return window;
}

CheckConflicts::CheckConflicts()
{
    setObjectName(QStringLiteral("CheckConflicts"));
    setWindowTitle(QStringLiteral("Parsing Extracted Data"));
    windows::buildControls(
        this,
        {
            {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("Parsing extracted HAPI Data"), 600, 720, 4575,
             3375},
            {"Frame2", ControlKind::Frame, "Frame1", QStringLiteral("Current File"), 120, 240, 4335, 3015},
            {"Frame4", ControlKind::Frame, "Frame2", QStringLiteral("Current operation"), 120, 240, 4095, 615},
            {"Label2", ControlKind::Label, "Frame4", QStringLiteral("Waiting for user input..."), 120, 240, 3855, 255},
            {"Frame3", ControlKind::Frame, "Frame2", QStringLiteral("Name"), 120, 960, 4095, 615},
            {"Label1", ControlKind::Label, "Frame3", {}, 120, 240, 3855, 255},
            {"Frame5", ControlKind::Frame, "Frame2", QStringLiteral("ID"), 120, 1680, 4095, 615},
            {"Label3", ControlKind::Label, "Frame5", {}, 120, 240, 3855, 255},
            {"statusmeter1", ControlKind::Bar, "Frame2", {}, 120, 2400, 4095, 495},
            {"Command1", ControlKind::Button, nullptr, BeginCaption, 2280, 4200, 1215, 495},
        });
    setFixedSize(windows::twips(5775), windows::twips(5160));
    m_Label1 = windows::control<QLabel>(this, "Label1");
    m_Label2 = windows::control<QLabel>(this, "Label2");
    m_Label3 = windows::control<QLabel>(this, "Label3");
    m_statusmeter1 = windows::control<windows::ProgressBar>(this, "statusmeter1");
    m_statusmeter1->setMaximum(100);
    m_statusmeter1->setShowPercent(true);
    m_Command1 = windows::control<QPushButton>(this, "Command1");
    connect(m_Command1, &QPushButton::clicked, this, &CheckConflicts::Command1_Click);
}

void CheckConflicts::Form_Load() { yieldToLoop(); }

void CheckConflicts::AddNonCCtoDatabase() { conflicts::AddNonCCtoDatabase(); }
void CheckConflicts::AddOfficalToDataBase() { conflicts::AddOfficalToDataBase(); }

void CheckConflicts::Command1_Click()
{
    // Clicks do nothing while windows::commandsBusy reports a command in progress.
    if (windows::commandsBusy())
        return;
    // The caption holds the state. Begin starts the check and turns the button into a disabled
    // Proceed, which a finished check enables again; Proceed then unloads the window.
    const QString caption = m_Command1->text();
    if (caption == BeginCaption) {
        if (isVisible())
            windows::PlaySound(QStringLiteral("button.wav"));
        m_Command1->setEnabled(false);
        m_Command1->setText(ProceedCaption);
        windows::BusyCursorOn();
        CheckUnits();
    } else if (caption == ProceedCaption) {
        unload();
    }
}

// Esc is ignored while m_checking is set, as the close box is below.
void CheckConflicts::reject()
{
    // Escape: closes like the close box, never while the check runs.
    if (!m_checking)
        unload();
}

void CheckConflicts::closeEvent(QCloseEvent* event)
{
    // m_checking is set by Running for the whole of a check or reload, so the close box is refused
    // until it ends.
    if (m_checking) {
        event->ignore();
        return;
    }
    event->accept();
    unload();
}

void CheckConflicts::yieldToLoop()
{
    // With AutoFixing at 1, this returns before restarting m_sinceYield. yieldWhenDue then calls
    // here for every file once the timer has lapsed or was never started, and each call returns at
    // once.
    if (gamedata::AutoFixing == 1)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.start();
}

// A file takes microseconds: letting the loop run after each one cost the main thread more
// than the file itself. Often enough for the window to stay live is enough.
void CheckConflicts::yieldWhenDue()
{
    constexpr qint64 everyMs = 10;
    if (!m_sinceYield.isValid() || m_sinceYield.elapsed() >= everyMs)
        yieldToLoop();
}

void CheckConflicts::fileStarted(CheckPhase phase)
{
    // The counter runs across all three phases, so part is the share of all files seen so far. For
    // example, 150 of 300 files gives 0.5: that is 50 on a 100 scale and 58 on the mini bar's
    // 84-plus-16 scale.
    const int i = ++m_state.fileCounter;
    if (m_total <= 0)
        return;
    const double part = std::min(1.0, static_cast<double>(i) / m_total);
    const auto percent = [&](double scale, double offset) {
        return static_cast<int>(platform::roundHalfEven(part * scale + offset));
    };
    // Weapon files move bars only on a first parse, with DataDigested at 0. The window's bar moves
    // every tenth unit file and every third weapon file, and on each build-menu file but scaled to
    // 98, which leaves the last two percent to the scan after the phase.
    const bool parsing = DataDigested == 0;
    const bool shown = isVisible();
    // The automatic chain's bar moves every tenth file, counted across all phases.
    const bool autoBar = gamedata::Automatic == 1 && i % 10 == 0;
    int miniEvery = 30;
    switch (phase) {
    case CheckPhase::Units:
        if (shown && i % 10 == 0)
            setBar(m_statusmeter1, percent(100, 0));
        if (autoBar)
            setBar(windows::AutoCheckProgress::instance()->ccrpProgressBar2(), percent(100, 0));
        break;
    case CheckPhase::Weapons:
        if (shown && parsing && i % 3 == 0)
            setBar(m_statusmeter1, percent(100, 0));
        if (autoBar && parsing)
            setBar(windows::AutoCheckProgress::instance()->ccrpProgressBar2(), percent(100, 0));
        break;
    case CheckPhase::BuildMenus:
        if (shown)
            setBar(m_statusmeter1, percent(98, 0));
        if (autoBar)
            setBar(windows::AutoCheckProgress::instance()->ccrpProgressBar2(), percent(100, 0));
        miniEvery = 40;
        break;
    case CheckPhase::None: return;
    }
    // The mini window's bar runs from 16 to 100 and moves every 30th file, or every 40th in the
    // build-menu phase.
    if (i % miniEvery == 0 && windows::MiniMe::isLoaded() && windows::MiniMe::instance()->isVisible())
        setBar(windows::MiniMe::instance()->bar1(), percent(84, 16));
}

void CheckConflicts::unitRead(int record)
{
    // The name and number labels follow each unit only while the window is shown; the build-menu
    // phase later overwrites both with N/A.
    if (!isVisible())
        return;
    const gamedata::UnitRecord& unit = gamedata::Units[record];
    m_Label1->setText(QStringLiteral("Unit: ") + unit.Name);
    m_Label3->setText(platform::generalForm(unit.UnitNumber));
}

// The bars a whole check of these files moves leave as it leaves them: the automatic chain's
// at the last tenth file of the unit and build-menu phases (digests are read). The other
// bars are this hidden window's and the mini window's, which the reload sets itself.
void CheckConflicts::barsAsAfterCheck(const PhaseFileCounts& files)
{
    m_statusmeter1->setValue(100);
    const int total = files.units + files.weapons + files.buildMenus;
    if (gamedata::Automatic != 1 || total <= 0)
        return;
    // last is the last multiple of ten among all files. When it falls in the weapon phase, which
    // moves no bar on digested data, the last tenth unit file is used instead. For example, with
    // 25 units, 40 weapons and 3 build menus, total is 68 and last 60 falls in the weapon phase,
    // so last becomes 20 and the bar is set to round(20 / 68 * 100) = 29.
    int last = total / 10 * 10;
    if (last > files.units && last <= files.units + files.weapons)
        last = files.units / 10 * 10;
    // With fewer than ten unit files and the last tenth in the weapon phase, no bar is set.
    if (last <= 0)
        return;
    setBar(windows::AutoCheckProgress::instance()->ccrpProgressBar2(),
           static_cast<int>(platform::roundHalfEven(static_cast<double>(last) / total * 100)));
}

bool CheckConflicts::mayReloadInPlace(const QStringList& changedSinceLastReload)
{
    // The debug log and a shown window follow each file a whole check reads.
    return DataDigested == 1 && !gamedata::DebugMode && !(isLoaded() && instance()->isVisible()) &&
           MayReloadUnitsInPlace(changedSinceLastReload);
}

bool CheckConflicts::ReloadInPlace(const QStringList& changedSinceLastReload)
{
    if (!mayReloadInPlace(changedSinceLastReload))
        return false;
    // The reload holds the same guard and running flag as a whole check, so Esc and the close box
    // are refused while it runs.
    const windows::LongCommandGuard guard(this);
    const Running running(m_checking);
    std::optional<PhaseFileCounts> files;
    try {
        files = ReloadUnitsInPlace(changedSinceLastReload);
    } catch (const std::exception& e) {
        // The whole reload that follows finds it again and reports it.
        windows::DebugLog(QStringLiteral("reload in place stopped: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    // An empty result returns false, as a refused reload does.
    if (!files)
        return false;
    m_stoppedOnWorkFolder = false;
    // As a whole check ends.
    m_Label1->setText(QStringLiteral("N/A for build menu"));
    m_Label3->setText(QStringLiteral("N/A for build menu"));
    m_Label2->setText(QStringLiteral("Finished parsing data."));
    barsAsAfterCheck(*files);
    windows::BusyCursorOff();
    m_Command1->setEnabled(true);
    DataDigested = 1;
    return true;
}

bool CheckConflicts::CheckUnits() { return check(nullptr); }

bool CheckConflicts::CheckUnitsInRun(const std::optional<QStringList>& changedSinceLastReload)
{
    return check(&changedSinceLastReload);
}

bool CheckConflicts::check(const std::optional<QStringList>* inRun)
{
    // The state, the stop flag and the scan counts start fresh for each check, so an error report
    // tells only about this run.
    const windows::LongCommandGuard guard(this);
    const Running running(m_checking);
    m_state = CheckState{};
    m_stoppedOnWorkFolder = false;
    resetScanCounts();

    std::optional<CheckFailure> failure;
    try {
        // Thrown errors become the same CheckFailure that a phase returns, in three kinds: table
        // index, out of memory and any other exception.
        failure = runCheck(inRun);
    } catch (const gamedata::TableIndexError& e) {
        failure = CheckFailure{CheckFailureTableIndex, QString::fromLocal8Bit(e.what())};
    } catch (const std::bad_alloc&) {
        failure = CheckFailure{CheckFailureOutOfMemory, QStringLiteral("Out of memory")};
    } catch (const std::exception& e) {
        failure = CheckFailure{CheckFailureUnexpected, QString::fromLocal8Bit(e.what())};
    }
    // Only a failure that names changed work-folder files makes check return false, and it is not
    // reported as an error. Any other failure is reported, and check still returns true.
    if (failure && !failure->workFolderChanged.isEmpty()) {
        stopOnWorkFolder(*failure);
        return false;
    }
    if (failure) {
        // The report gets the operation label's text at the moment of failure and the scan counts
        // so far.
        m_state.operation = m_Label2->text();
        m_state.pairs = scanCounts();
        ErrorReport(*failure, m_state);
    }
    return true;
}

// Another program's change to the work folder is no fault of this one to report; what was
// read no longer stands, so the check ends, told as files removed during the reading are.
void CheckConflicts::stopOnWorkFolder(const CheckFailure& failure)
{
    m_stoppedOnWorkFolder = true;
    windows::DebugLog(QStringLiteral("check stopped: the work folder was changed by something else (") +
                      failure.description + QLatin1Char(')'));
    windows::BusyCursorOff();
    // In a command that tells it at its end (a run of edits, a fix and its reload), it is told
    // once there, by what stands in the work folder.
    const QString stands = files::WhatStandsInWorkFolder();
    // gather is handed what stands in the work folder or, when that is empty, the failure's own
    // list. When it accepts them, the message is left to the enclosing command and the window only
    // hides.
    if (files::WorkFolderChanges::gather(stands.isEmpty() ? failure.workFolderChanged : stands)) {
        hide();
        return;
    }
    const QString CR = QStringLiteral("\r");
    windows::showCritical(
        isVisible() ? this : nullptr,
        QStringLiteral("Files were removed from the work folder ") +
            QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir)) +
            QStringLiteral(" while Varnholt checked the data: ") + failure.workFolderChanged + QStringLiteral(".") +
            CR + CR +
            QStringLiteral("The check was stopped, so no conflicts are listed. Make sure nothing else removes files "
                           "from the work folder, then exit and start Varnholt again, which makes the work folder "
                           "anew, and read all data again."),
        QStringLiteral("Work files removed"));
    hide();
}

std::optional<CheckFailure> CheckConflicts::runCheck(const std::optional<QStringList>* inRun)
{
    CheckTrace& trace = m_state.trace;
    CheckHooks hooks;
    hooks.fileStarted = [this](CheckPhase phase) { fileStarted(phase); };
    hooks.yield = [this] { yieldWhenDue(); };
    hooks.unitRead = [this](int record) { unitRead(record); };

    for (ConflictKind kind : {ConflictKind::Units, ConflictKind::Weapons, ConflictKind::BuildMenus})
        ShowNoConflicts(kind);
    m_Label2->setText(QStringLiteral("Collating..."));
    yieldToLoop();

    // Count pass: the progress shares. The phases use the same listings.
    CheckRun run;
    // Only digests are kept: a first check rewrites the files it reads.
    if (inRun && DataDigested == 1)
        run.keepResults(*inRun);
    else
        DropKeptResults();
    // listAll lists every phase's files up front, so m_total is known before the first file starts
    // and the bars can show shares of the whole.
    run.listAll(hooks.yield);
    // NumberOfUnits is set from the listing at once, while the weapon and build-menu counts are
    // left at 0 here.
    gamedata::NumberOfUnits = 0;
    gamedata::NumberOfWeapons = 0;
    gamedata::NumberOfBM = 0;
    const int unitCount = static_cast<int>(run.files(CheckPhase::Units).size());
    gamedata::NumberOfUnits = unitCount;
    m_total = unitCount + static_cast<int>(run.files(CheckPhase::Weapons).size()) +
              static_cast<int>(run.files(CheckPhase::BuildMenus).size());
    m_state.fileCounter = 0;

    const bool digested = DataDigested == 1;
    m_Label2->setText(QStringLiteral("Parsing unit data..."));
    trace.currentFile.clear();
    // A phase that fails returns at once. trace.phase is set back to None only after a phase
    // completes, so a failure keeps the phase it stopped in.
    if (auto failure = ParseUnitFiles(digested, hooks, trace, &run))
        return failure;
    trace.phase = CheckPhase::None;
    run.startWeaponFiles(digested);
    // The unit scan runs before any weapon file is read. gatherUnitNames and ScanWeaponConflicts
    // get the same flag, the inverse of ShowAllWeaponConflicts.
    ScanUnitConflicts();
    run.gatherUnitNames(!gamedata::ShowAllWeaponConflicts);

    m_Label2->setText(QStringLiteral("Parsing weapon data..."));
    yieldToLoop();
    trace.currentFile.clear();
    if (auto failure = ParseWeaponFiles(digested, hooks, trace, &run))
        return failure;
    trace.phase = CheckPhase::None;
    m_Label2->setText(QStringLiteral("Collating..."));
    run.startBuildMenuFiles();
    ScanWeaponConflicts(!gamedata::ShowAllWeaponConflicts, run.takeUsedWeapons());
    ScanNameClashes();

    m_Label1->setText(QStringLiteral("N/A for build menu"));
    m_Label3->setText(QStringLiteral("N/A for build menu"));
    m_Label2->setText(QStringLiteral("Parsing download data..."));
    yieldToLoop();
    trace.currentFile.clear();
    if (auto failure = ParseBuildMenuFiles(hooks, trace, &run))
        return failure;
    trace.phase = CheckPhase::None;
    // 98 matches the build-menu phase's scaling of the bar; the scan is left the last two percent.
    m_statusmeter1->setValue(98);
    ScanBuildMenuConflicts();

    m_Label2->setText(QStringLiteral("Finished parsing data."));
    m_statusmeter1->setValue(100);
    windows::BusyCursorOff();
    m_Command1->setEnabled(true);
    windows::DebugLog(QStringLiteral("numofunits=") + QString::number(gamedata::NumberOfUnits));
    windows::DebugLog(QStringLiteral("numofwep=") + QString::number(gamedata::NumberOfWeapons));
    windows::DebugLog(QStringLiteral("numofbms=") + QString::number(gamedata::NumberOfBM));
    // DataDigested becomes 1 and the kept results are stored only after a complete run. A failed
    // phase returns before both, so the next check parses again.
    DataDigested = 1;
    run.storeKept();
    return std::nullopt;
}

} // namespace conflicts
