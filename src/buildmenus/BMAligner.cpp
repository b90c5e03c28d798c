#include "buildmenus/BMAligner.h"

#include "archive/ArchiveEdit.h"
#include "archive/EditRun.h"
#include "archive/GameReadingCheck.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "buildmenus/Lookups.h"
#include "buildmenus/PagePictures.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "gamedata/GameData.h"
#include "platform/Text1252.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"
#include "windows/Settings.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

#include <chrono>
#include <optional>

namespace buildmenus {

using namespace windows;

namespace {

std::function<void(double)> s_reloadInfoProbe;

// Reports the time from its making to its end to the probe, when there is one.
class ProbeTimer {
public:
    ProbeTimer()
    {
        if (s_reloadInfoProbe)
            m_start = std::chrono::steady_clock::now();
    }
    ~ProbeTimer()
    {
        if (s_reloadInfoProbe)
            s_reloadInfoProbe(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// The main window takes no input while the aligner is up.
void setMainEnabled(bool on)
{
    if (MainWindowLink* link = mainWindowLink())
        link->setWindowEnabled(on);
}

// True when the main window's build-menu list holds a line other than its sentinels.
bool conflictsListed()
{
    MainWindowLink* link = mainWindowLink();
    if (!link)
        return false;
    const QList<ConflictLine> lines = link->conflictLines(ConflictKind::BuildMenus);
    for (const ConflictLine& line : lines)
        if (line.text != QLatin1String("No conflicts found.") && line.text != QLatin1String("[Data not checked yet]"))
            return true;
    return false;
}

// A Menu text that is a whole number from 0 to 255; nothing for any other text.
std::optional<int> wholeMenu(const QString& menu)
{
    const double m = buildmenus::menuNumber(menu);
    if (!(m >= 0 && m <= 255) || m != double(int(m)))
        return std::nullopt;
    return int(m);
}

} // namespace

BMAligner::BMAligner()
{
    setObjectName(QStringLiteral("BMAligner"));
    setWindowTitle(QStringLiteral("Build Menu Aligner"));
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Frame1", K::Frame, nullptr, QStringLiteral("Build Menu WHAT?"), 120, 120, 5775, 2055},
            {"Label10", K::Label, "Frame1",
             QStringLiteral("WARNING: Make sure you have no menu conflicts before proceeding."), 120, 255, 5535, 435},
            {"Label1", K::Label, "Frame1",
             QStringLiteral(
                 "Quite simply, this will move all build menus into empty spaces, eliminating gaps on a page or "
                 "even gaps between pages. This process WILL take a long time. The process is critical, once "
                 "you click Begin do not attempt to close the program or bad things happen :)"),
             120, 720, 5535, 1215},
            {"Frame3", K::Frame, nullptr, QStringLiteral("Status"), 120, 2280, 5775, 1335},
            {"Label2", K::Label, "Frame3", QStringLiteral("Aligning the menus of the:"), 120, 255, 5535, 255},
            {"Label3", K::Label, "Frame3", QStringLiteral("Unit being aligned:"), 120, 525, 5535, 255},
            {"Label5", K::Label, "Frame3", QStringLiteral("Menu and button:"), 120, 795, 5535, 255},
            {"Label4", K::Label, "Frame3", QStringLiteral("HPI Filename:"), 120, 1065, 5535, 255},
            {"Frame2", K::Frame, nullptr, QStringLiteral("Alignment Progress-O-Meter\u2122"), 120, 3720, 5775, 615},
            {"ccrpProgressBar1", K::Bar, "Frame2", {}, 120, 255, 5535, 255},
            {"Command1", K::Button, nullptr, QStringLiteral("Begin"), 120, 4440, 2775, 495},
            {"Command2", K::Button, nullptr, QStringLiteral("Cancel"), 3120, 4440, 2775, 495},
        });
    QFont bold = Label10()->font();
    bold.setBold(true);
    Label10()->setFont(bold);
    Label10()->setWordWrap(true);
    Label1()->setWordWrap(true);
    ccrpProgressBar1()->setMaximum(0);
    connect(Command1(), &QPushButton::clicked, this, &BMAligner::AlignBuildMenus);
    connect(Command2(), &QPushButton::clicked, this, &BMAligner::CancelAligner);
    setFixedSize(twips(6015), twips(5055));
}

QLabel* BMAligner::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* BMAligner::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* BMAligner::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* BMAligner::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* BMAligner::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* BMAligner::Label10() const { return control<QLabel>(this, "Label10"); }
ProgressBar* BMAligner::ccrpProgressBar1() const { return control<ProgressBar>(this, "ccrpProgressBar1"); }
QPushButton* BMAligner::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* BMAligner::Command2() const { return control<QPushButton>(this, "Command2"); }

void BMAligner::setReloadInfoProbe(std::function<void(double)> probe) { s_reloadInfoProbe = std::move(probe); }

void BMAligner::ReloadInfo(const QString& thebuildername)
{
    const ProbeTimer timer;
    // A run asks for a grid at every entry of every pass: the grids of all builders are made
    // in one walk over the tables after each reload. Outside a run the tables may have
    // changed since any call, so they are made afresh.
    if (!m_running || m_reloaded)
        makeGrids();
    const auto grid = m_grids.constFind(platform::lower1252(thebuildername));
    if (grid == m_grids.constEnd())
        MenuOccupied.fill(0);
    else
        MenuOccupied = *grid;
}

void BMAligner::makeGrids()
{
    m_grids.clear();
    for (int k = 1; k <= gamedata::NumberOfBM; ++k) {
        const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[k];
        const std::optional<int> m = wholeMenu(entry.Menu);
        if (!m || *m < 2 || *m > 8 || entry.Button > 5)
            continue;
        auto grid = m_grids.find(platform::lower1252(entry.UnitMenu));
        if (grid == m_grids.end())
            grid = m_grids.insert(platform::lower1252(entry.UnitMenu), std::array<std::uint8_t, 42>{});
        (*grid)[std::size_t((*m - 2) * 6 + entry.Button)] = 1;
    }
}

void BMAligner::ModifyMenu(int& BuildID, archive::EditRun* run)
{
    if (!gamedata::BuildMenus.has(BuildID) || BuildID < 1 || BuildID > gamedata::NumberOfBM)
        return;
    const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[BuildID];
    // Entries the program may not rewrite keep their places, and so does an entry whose
    // page is no whole number it could compare.
    if (archive::IsProtectedArchive(entry.SourceUFO) || buildmenus::isBuiltIn(entry) || !entry.SourceVerified)
        return;
    const std::optional<int> M = wholeMenu(entry.Menu);
    if (!M)
        return;
    std::size_t free = 0;
    while (free < MenuOccupied.size() && MenuOccupied[free] != 0)
        ++free;
    if (free == MenuOccupied.size())
        return;
    const int m = int(free / 6) + 2;
    const int b = int(free % 6);
    const int B = entry.Button;
    if (!(*M > m || (*M == m && b < B)))
        return;
    QCoreApplication::processEvents();
    if (fixing::SetMenuPosition(BuildID, m, b, run).done) {
        fixing::EraseAndReload(run);
        m_reloaded = true;
    }
}

void BMAligner::AlignBuildMenus()
{
    if (m_running)
        return;
    if (Command1()->text() == QLatin1String("Done")) {
        setMainEnabled(true);
        unload();
        return;
    }
    setMainEnabled(false);
    if (conflictsListed()) {
        ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("Conficts Detected"),
                     QStringLiteral("It appears you have some build menu conflicts, please resolve these before using "
                                    "the menu aligner."));
        return;
    }
    // Fixing switched off refuses the whole run with its one box, not once per entry.
    if (!fixing::FixAllowed(QString(), true, this))
        return;
    run();
}

void BMAligner::run()
{
    const LongCommandGuard guard(nullptr, this);
    const QScopedValueRollback<bool> running(m_running, true);
    // The run shows its own progress: the reload after each move keeps its mini progress
    // window away, as in the editor, and the stored choice comes back at the end.
    Preferences::instance()->noMiniProg()->setChecked(true);
    Command1()->setEnabled(false);
    Command2()->setEnabled(false);
    BusyCursorOn();

    int c = 0;
    for (int k = 1; k <= gamedata::NumberOfBM; ++k)
        if (gamedata::BuildMenus[k].SourceUFO != buildmenus::BuiltInArchive)
            ++c;
    ccrpProgressBar1()->setMaximum(5 * c);
    ccrpProgressBar1()->setValue(0);

    // The status lines name units by their unit names: looked up in a table made afresh
    // after every reload, not by a scan of all units per entry.
    QHash<QString, int> unitsByName;
    m_reloaded = true;
    // Work files that the moves could not bring up to date are told once, at the end, and so
    // are the moves the game's reading refused.
    // Each archive is written once, with all its moves, when the passes are done; its backup is
    // the archive as it was before the run. A write that fails has said so in its box. A move
    // whose new archive stands without being done ends the run at its box: the tables no longer
    // say what that archive holds.
    const QString command = QStringLiteral("The Build Menu Aligner");
    archive::EditRun editRun;
    const archive::WorkCopyReport report(command, editRun);
    const archive::GameReadingRefusals& refusals = editRun.refusals();
    for (int pass = 1; pass <= 5 && !editRun.mustStop(); ++pass) {
        const int n = gamedata::NumberOfBM;
        for (int k = 1; k <= n; ++k) {
            // Record numbers name the tables as they are now, after every reload.
            if (k > gamedata::NumberOfBM || !isLoaded() || editRun.mustStop())
                break;
            if (gamedata::BuildMenus[k].SourceUFO == buildmenus::BuiltInArchive)
                continue;
            const QString builder = gamedata::BuildMenus[k].UnitMenu;
            ReloadInfo(builder);
            QCoreApplication::processEvents();
            const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[k];
            if (m_reloaded) {
                unitsByName.clear();
                for (int i = gamedata::NumberOfUnits; i >= 1; --i)
                    unitsByName.insert(platform::lower1252(gamedata::Units[i].UnitName), i);
                m_reloaded = false;
            }
            const int u = unitsByName.value(platform::lower1252(entry.UnitMenu), 0);
            const int unit = unitsByName.value(platform::lower1252(entry.UnitName), 0);
            Label2()->setText(QStringLiteral("Aligning the menus of the: ") + buildmenus::sideAndName(u));
            Label3()->setText(QStringLiteral("Unit being aligned: ") + buildmenus::sideAndName(unit));
            Label5()->setText(QStringLiteral("Menu and button: ") + entry.Menu + QLatin1Char(',') +
                              QString::number(entry.Button));
            Label4()->setText(QStringLiteral("HPI Filename: ") + entry.SourceUFO);
            int record = k;
            ModifyMenu(record, &editRun);
            QCoreApplication::processEvents();
            ccrpProgressBar1()->setValue(ccrpProgressBar1()->value() + 1);
        }
    }
    editRun.finish();
    LoadSetting(settings::NoMiniProgressBar);
    if (!isLoaded()) {
        report.tell(nullptr);
        refusals.tell(nullptr, command);
        return;
    }
    Command1()->setText(QStringLiteral("Done"));
    Command1()->setEnabled(true);
    BusyCursorOff();
    report.tell(this);
    refusals.tell(this, command);
}

void BMAligner::CancelAligner()
{
    if (m_running)
        return;
    setMainEnabled(true);
    unload();
}

void BMAligner::reject()
{
    // Esc and the close box act as Cancel while no run is under way; after a run, as Done.
    if (m_running)
        return;
    setMainEnabled(true);
    unload();
}

void BMAligner::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    event->accept();
    setMainEnabled(true);
    unload();
}

} // namespace buildmenus
